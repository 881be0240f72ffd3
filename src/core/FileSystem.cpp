/*
 * Implements IFileSystem directly on POSIX calls. DefaultFileSystem hands out one shared instance.
 * Each failure becomes an Exception whose text names a path and, through WithReason, the system's
 * message for errno.
 */
#include "core/FileSystem.h"

#include "core/Exceptions.h"
#include "core/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel {
namespace {

const char* const kProgramLink = "/proc/self/exe";

// Reads errno when called, so it belongs right after the failing call.
std::string WithReason(const std::string& text) {
    return text + ": " + std::strerror(errno);
}

class TSystemFileSystem : public IFileSystem {
public:
    std::filesystem::path ProgramFile() override {
        std::error_code error;
        // The link the kernel keeps for this process, so the path is the one the program was
        // started from.
        std::filesystem::path file = std::filesystem::read_symlink(kProgramLink, error);
        if (error)
            throw Exception(CannotOpenFileText(kProgramLink) + ": " + error.message());
        return file;
    }

    int CreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix,
                         std::filesystem::path& created) override {
        // mkostemp and mkdtemp overwrite the trailing six X's in place, hence a writable
        // std::string copy.
        std::string name = (folder / (prefix + "XXXXXX")).string();
        // O_CLOEXEC is added to the flags mkostemp opens the file with.
        const int descriptor = mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0)
            throw Exception(WithReason(CannotCreateFileText(folder / prefix)));
        // Set only on success; on failure `created` keeps its previous value.
        created = name;
        return descriptor;
    }

    std::filesystem::path CreatePrivateFolder(const std::filesystem::path& folder,
                                              const std::string& prefix) override {
        std::string name = (folder / (prefix + "XXXXXX")).string();
        if (mkdtemp(name.data()) == nullptr)
            throw Exception(WithReason(CannotCreateFileText(folder / prefix)));
        return name;
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw Exception(WithReason(CannotCreateFileText(to)));
    }

    void ChangeOwner(const std::filesystem::path& path, uid_t owner, gid_t group) override {
        // lchown changes a symbolic link itself rather than the file it points to.
        if (::lchown(path.c_str(), owner, group) != 0)
            throw Exception(WithReason(CannotCreateFileText(path)));
    }
};

} // namespace

IFileSystem& DefaultFileSystem() {
    // A function-local static, created on first call and shared by every caller until exit.
    static TSystemFileSystem system;
    return system;
}

} // namespace tarvel
