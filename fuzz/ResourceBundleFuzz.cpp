// A program file's resource bundle, its string table and its version resource.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "core/ResourceBundle.h"
#include "core/StringTableResource.h"
#include "core/VersionInfo.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The bundle reader takes a file: the input goes into an anonymous memory file.
class TMemoryFile {
public:
    // memfd_create gives an anonymous file. A failed create or short write traps, since the
    // readers could not then see the input.
    explicit TMemoryFile(std::string_view bytes) : Descriptor(memfd_create("bundle", 0)) {
        if (Descriptor < 0 ||
            write(Descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            __builtin_trap();
    }
    ~TMemoryFile() { close(Descriptor); }
    // The path through /proc/self/fd lets readers that open files by name reach the descriptor.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(Descriptor); }

private:
    int Descriptor;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const std::string_view input = fuzz::AsText(data, size);
    // Made outside the handlers, so all three readers work on the same file.
    const TMemoryFile file(input);
    try {
        const TResourceBundle bundle(file.Path());
        for (const std::string& name : bundle.Names()) {
            try {
                // Entries declaring more than 1 MiB (1 << 20 = 1048576 bytes) are only sized, not
                // read.
                if (bundle.Size(name) <= 1 << 20)
                    (void)bundle.Read(name);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    // Each reader has its own handler, so one reader's error does not keep the next from running.
    try {
        TFileVersionInfo info;
        (void)ReadVersionInfo(info, file.Path());
    } catch (const Exception&) {
    }
    try {
        (void)DecodeStringTable(input);
    } catch (const Exception&) {
    }
    return 0;
}
