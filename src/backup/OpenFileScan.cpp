/*
 * Collects the (device, inode) pairs of the regular files that other processes hold open, by
 * walking /proc/<pid>/fd, and answers whether a path is one of them. Matching by identity rather
 * than by name means a second hard link or a path through a symlink counts as the same file.
 */
#include "backup/OpenFileScan.h"

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

bool TOpenFiles::Contains(const std::filesystem::path& file) const {
    struct stat info {};
    // A path that cannot be stat'ed, for example a missing file, is reported as not held open.
    if (stat(file.c_str(), &info) != 0)
        return false;
    return Files.count({static_cast<unsigned long long>(info.st_dev),
                        static_cast<unsigned long long>(info.st_ino)}) != 0;
}

namespace {

// Closes the DIR on every return and continue; copying is deleted so one handle is never closed
// twice.
class TDir {
public:
    explicit TDir(const std::string& path) : Handle(opendir(path.c_str())) {}
    ~TDir() {
        if (Handle != nullptr)
            closedir(Handle);
    }
    TDir(const TDir&) = delete;
    TDir& operator=(const TDir&) = delete;
    DIR* Get() const { return Handle; }

private:
    DIR* Handle;
};

// Empty gives false and any non-digit gives false: "123" passes while ".", ".." and "self" do not.
bool IsNumber(const char* name) {
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

} // namespace

TOpenFiles TProcOpenFileScan::HeldOpenByOthers() {
    TOpenFiles result;
    const std::string self = std::to_string(getpid());
    TDir proc("/proc");
    if (proc.Get() == nullptr)
        return result;
    while (const dirent* process = readdir(proc.Get())) {
        // Skipping this process keeps its own open files out of the result.
        if (!IsNumber(process->d_name) || self == process->d_name)
            continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        TDir fds(fdFolder);
        // A process that exited, or whose fd folder the caller may not read, is skipped.
        if (fds.Get() == nullptr)
            continue;
        while (const dirent* fd = readdir(fds.Get())) {
            if (!IsNumber(fd->d_name))
                continue;
            // stat follows the descriptor's magic link to the open file itself, deleted or not.
            struct stat info {};
            // S_ISREG keeps only regular files, leaving out sockets, pipes and devices.
            if (stat((fdFolder + "/" + fd->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
                result.Add(info.st_dev, info.st_ino);
        }
    }
    return result;
}

} // namespace tarvel
