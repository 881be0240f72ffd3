#pragma once

#include "backup/ServerProfile.h"

namespace tarvel {

// Oracle Database XE: its data files, online logs and the parameter and password files.
class TOracleXeProfile : public TServerProfile {
public:
    TDbEngine Engine() const override { return TDbEngine::Oracle; }
    std::string ServiceName() const override { return "oracle-xe"; }
    std::vector<TArchiveListItem>
    InfillNeedArchveFileList(const std::filesystem::path& serverFolder) const override;
    std::vector<std::filesystem::path>
    StrayFileFolders(const std::filesystem::path& serverFolder) const override;
    std::uint64_t GetDatabaseSize(const std::filesystem::path& serverFolder) const override;
    std::filesystem::path WholeFolder(const std::filesystem::path&) const override { return {}; }
};

} // namespace tarvel
