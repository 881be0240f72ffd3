/*
 * Asks the system for the computer's name.
 */
#include "backup/HostName.h"

#include <array>
#include <unistd.h>

namespace tarvel {

std::string TSystemHostName::GetLocalHostName() {
    std::array<char, 256> name{};
    // Passing one byte less keeps the zeroed last byte as the terminator.
    if (gethostname(name.data(), name.size() - 1) != 0)
        return "";
    return name.data();
}

} // namespace tarvel
