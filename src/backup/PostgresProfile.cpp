/*
 * Archives the PostgreSQL cluster as one folder mask over the folder WholeFolder derives, and
 * measures the same folder.
 */
#include "backup/PostgresProfile.h"

#include "backup/FileHelpers.h"

namespace tarvel {

std::vector<TArchiveListItem>
TPostgresProfile::InfillNeedArchveFileList(const std::filesystem::path& serverFolder) const {
    return {{WholeFolder(serverFolder) / "*", TArchiveListItem::akFolderMask}};
}

std::uint64_t TPostgresProfile::GetDatabaseSize(const std::filesystem::path& serverFolder) const {
    return DirectorySize(WholeFolder(serverFolder));
}

std::filesystem::path
TPostgresProfile::WholeFolder(const std::filesystem::path& serverFolder) const {
    // For "/var/lib/pg/data/" this gives "/var/lib/pg/data"; without the trailing '/' it would
    // give "/var/lib/pg".
    return serverFolder.parent_path(); // the server folder ends in '/'
}

} // namespace tarvel
