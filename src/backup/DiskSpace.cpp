/*
 * Measures through statvfs the bytes a caller may still write on a path's filesystem; 0 on
 * failure.
 */
#include "backup/DiskSpace.h"

#include <sys/statvfs.h>

namespace tarvel {

std::uint64_t TStatvfsDiskSpace::AvailableBytes(const std::filesystem::path& path) {
    struct statvfs info {};
    if (path.empty() || statvfs(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

} // namespace tarvel
