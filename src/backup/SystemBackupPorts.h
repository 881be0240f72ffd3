#pragma once

#include "backup/BackupPorts.h"
#include "backup/DiskSpace.h"
#include "backup/HostName.h"
#include "backup/OpenFileScan.h"
#include "backup/SystemServiceControl.h"

#include <filesystem>
#include <memory>

namespace tarvel {

// The real seams of this machine, configured by the machine configuration file.
class TSystemBackupPorts {
public:
    // Raises Exception when the configuration exists but cannot be read.
    explicit TSystemBackupPorts(const std::filesystem::path& machineConfig);
    TSystemBackupPorts(const TSystemBackupPorts&) = delete;
    TSystemBackupPorts& operator=(const TSystemBackupPorts&) = delete;

    TBackupPorts Ports();

private:
    std::filesystem::path ConfigFile;
    TStatvfsDiskSpace Disk;
    TProcOpenFileScan OpenFiles;
    TSystemHostName Host;
    std::unique_ptr<TSystemServiceControl> Services;
};

} // namespace tarvel
