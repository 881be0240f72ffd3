#pragma once

#include "backup/SilentBackupHelper.h"
#include "backup/SystemBackupPorts.h"
#include "runner/PatchBackup.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel {

class IFileDialogPort;
class TfrmPatchExecutor;

// The silent backup helper of the patch window over this machine's seams (services, disk, open
// files) as the machine configuration sets them up.
class TSilentPatchBackup : public IPatchBackup {
public:
    // The window and the dialog port must outlive this object. Raises when the machine
    // configuration exists but cannot be read.
    TSilentPatchBackup(TfrmPatchExecutor& window, IFileDialogPort& fileDialog,
                       const std::filesystem::path& machineConfig,
                       std::vector<std::string> arguments);

    bool PrepareBackup() override { return Helper.PrepareBackup(); }
    bool Backup() override { return Helper.Backup(); }
    bool Restore() override { return Helper.Restore(); }
    void CopyBackupTo(const std::filesystem::path& destination) override {
        Helper.CopyBackupTo(destination);
    }

private:
    TSystemBackupPorts Ports;
    TSilentBackupHelper Helper;
};

} // namespace tarvel
