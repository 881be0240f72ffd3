#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace tarvel {

// The file operations whose failure a test may need on demand (a full disk, a rename refused,
// an owner that cannot be set). Wrap `DefaultFileSystem()` in a `TFileSystemWrapper` and
// override the call that should fail.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // The path of the running program's file as the system keeps it (a program whose file was
    // replaced or deleted still gets the old path). Raises Exception when it cannot be read.
    virtual std::filesystem::path ProgramFile() = 0;

    // Creates a new file in `folder`, named `prefix` and random characters, readable and
    // writable by the user only; never opens a file that was there before. Returns a descriptor
    // open for writing (closed on exec) and the file's path in `created`. Raises Exception
    // naming the folder.
    virtual int CreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix,
                                 std::filesystem::path& created) = 0;

    // Creates a new folder in `folder`, named `prefix` and random characters, open to the user
    // only (0700). Raises Exception naming the folder.
    virtual std::filesystem::path CreatePrivateFolder(const std::filesystem::path& folder,
                                                      const std::string& prefix) = 0;

    // Puts `from` in the place of `to` in one step (on one file system). Raises Exception
    // naming `to`.
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    // Gives `path` (not a link it may be) to `owner` and `group`. Raises Exception naming it.
    virtual void ChangeOwner(const std::filesystem::path& path, uid_t owner, gid_t group) = 0;
};

// The calls of this system.
IFileSystem& DefaultFileSystem();

// Passes every call on to `target`; tests derive from it and override the calls to fail.
class TFileSystemWrapper : public IFileSystem {
public:
    explicit TFileSystemWrapper(IFileSystem& target) : Target(target) {}

    std::filesystem::path ProgramFile() override { return Target.ProgramFile(); }
    int CreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix,
                         std::filesystem::path& created) override {
        return Target.CreateUniqueFile(folder, prefix, created);
    }
    std::filesystem::path CreatePrivateFolder(const std::filesystem::path& folder,
                                              const std::string& prefix) override {
        return Target.CreatePrivateFolder(folder, prefix);
    }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        Target.Rename(from, to);
    }
    void ChangeOwner(const std::filesystem::path& path, uid_t owner, gid_t group) override {
        Target.ChangeOwner(path, owner, group);
    }

private:
    IFileSystem& Target;
};

} // namespace tarvel
