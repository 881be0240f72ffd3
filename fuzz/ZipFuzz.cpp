// ZIP reading from memory: the directory, every entry, the test pass and unpacking into a folder.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "core/ZipReader.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One unpacking folder per process, emptied after every input.
const fs::path& UnpackFolder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("tarvel-zip-fuzz-" + std::to_string(getpid()));
        fs::create_directories(path / "dest");
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const fs::path dest = UnpackFolder() / "dest";
    try {
        TZipReader reader;
        reader.Password = "fuzz";
        reader.OnSkippingFile = [](TSkipReason, const std::string&) {};
        reader.OnBadPassword = [](std::size_t) {};
        reader.OnBadCRC = [](std::uint32_t, std::uint32_t, std::size_t) {};
        reader.OpenFromMemory(std::string(fuzz::AsText(data, size)));
        for (std::size_t i = 0; i < reader.Count(); ++i) {
            try {
                if (reader.Entry(i).UncompressedSize <= 1 << 20)
                    (void)reader.ExtractToMemory(i);
            } catch (const Exception&) {
            }
        }
        (void)reader.Test();
        (void)reader.ExtractAll(dest);
    } catch (const Exception&) {
    }
    // Nothing may land outside the destination folder.
    for (const auto& item : fs::directory_iterator(UnpackFolder()))
        if (item.path().filename() != "dest")
            __builtin_trap();
    fs::remove_all(dest);
    fs::create_directories(dest);
    return 0;
}
