#pragma once

#include "backup/ServerProfile.h"

namespace tarvel {

// PostgreSQL: the server folder is the cluster's data directory, archived whole. No file of it
// is ever deleted as stray.
class TPostgresProfile : public TServerProfile {
public:
    TDbEngine Engine() const override { return TDbEngine::PostgreSQL; }
    std::string ServiceName() const override { return "postgresql"; }
    std::vector<TArchiveListItem>
    InfillNeedArchveFileList(const std::filesystem::path& serverFolder) const override;
    std::vector<std::filesystem::path>
    StrayFileFolders(const std::filesystem::path&) const override {
        return {};
    }
    std::uint64_t GetDatabaseSize(const std::filesystem::path& serverFolder) const override;
    std::filesystem::path WholeFolder(const std::filesystem::path& serverFolder) const override;
};

} // namespace tarvel
