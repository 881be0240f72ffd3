#pragma once

#include <filesystem>
#include <set>
#include <utility>

namespace tarvel {

// Identities (device, inode) of the regular files that other processes hold open.
class TOpenFiles {
public:
    void Add(unsigned long long device, unsigned long long inode) { Files.insert({device, inode}); }
    // Whether the file the path names (links followed) is one of them.
    bool Contains(const std::filesystem::path& file) const;
    bool Empty() const { return Files.empty(); }

private:
    std::set<std::pair<unsigned long long, unsigned long long>> Files;
};

// Finds the files held open by processes other than this one.
class IOpenFileScan {
public:
    virtual ~IOpenFileScan() = default;
    // A snapshot; processes whose descriptors cannot be read are passed over.
    virtual TOpenFiles HeldOpenByOthers() = 0;
};

// Reads /proc/*/fd.
class TProcOpenFileScan : public IOpenFileScan {
public:
    TOpenFiles HeldOpenByOthers() override;
};

} // namespace tarvel
