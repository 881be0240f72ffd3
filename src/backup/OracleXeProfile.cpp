/*
 * Builds, for Oracle XE, the archive list, the stray-file folders and the database size from three
 * folders relative to the server folder. The data and online-log folders are archived whole by
 * mask, while only three named files are taken from the dbs folder.
 */
#include "backup/OracleXeProfile.h"

#include "backup/FileHelpers.h"

namespace tarvel {

namespace {

const char* const kDataFolder = "oradata/XE";
const char* const kOnlineLogFolder = "app/oracle/flash_recovery_area/XE/onlinelog";
const char* const kDbsFolder = "app/oracle/product/10.2.0/server/dbs";

} // namespace

std::vector<TArchiveListItem>
TOracleXeProfile::InfillNeedArchveFileList(const std::filesystem::path& serverFolder) const {
    const std::filesystem::path dbs = serverFolder / kDbsFolder;
    return {{serverFolder / kDataFolder / "*", TArchiveListItem::akFolderMask},
            {serverFolder / kOnlineLogFolder / "*", TArchiveListItem::akFolderMask},
            {dbs / "orapwXE", TArchiveListItem::akFile},
            {dbs / "initXE.ora", TArchiveListItem::akFile},
            {dbs / "spfileXE.ora", TArchiveListItem::akFile}};
}

std::vector<std::filesystem::path>
TOracleXeProfile::StrayFileFolders(const std::filesystem::path& serverFolder) const {
    // The dbs folder is not listed here, so none of its files is ever treated as stray.
    return {serverFolder / kDataFolder, serverFolder / kOnlineLogFolder};
}

std::uint64_t TOracleXeProfile::GetDatabaseSize(const std::filesystem::path& serverFolder) const {
    // The sum counts every file in the dbs folder, not only the three that are archived.
    return DirectorySize(serverFolder / kDataFolder) +
           DirectorySize(serverFolder / kOnlineLogFolder) +
           DirectorySize(serverFolder / kDbsFolder);
}

} // namespace tarvel
