#pragma once

#include "db/DbTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

// One item of the archive list: a file, or a folder mask taken recursively.
struct TArchiveListItem {
    enum TKind : int { akFile = 0, akFolderMask = 1 };
    std::filesystem::path Path;
    int Kind = akFile;
};

// What the backup needs to know about one database engine's files.
class TServerProfile {
public:
    virtual ~TServerProfile() = default;

    virtual TDbEngine Engine() const = 0;
    virtual std::string ServiceName() const = 0;
    // The files and folder masks to archive, below the server folder (with its trailing '/').
    virtual std::vector<TArchiveListItem>
    InfillNeedArchveFileList(const std::filesystem::path& serverFolder) const = 0;
    // Folders whose files the running server does not hold open are stray and may be deleted;
    // empty for an engine whose files must never be deleted.
    virtual std::vector<std::filesystem::path>
    StrayFileFolders(const std::filesystem::path& serverFolder) const = 0;
    // Bytes of the current database files.
    virtual std::uint64_t GetDatabaseSize(const std::filesystem::path& serverFolder) const = 0;
    // The one folder that holds every archived file, when there is one: a restore then builds
    // it anew beside the old one and swaps the two. Empty: files are unpacked in place.
    virtual std::filesystem::path WholeFolder(const std::filesystem::path& serverFolder) const = 0;

    static std::unique_ptr<TServerProfile> ForEngine(TDbEngine engine);
};

} // namespace tarvel
