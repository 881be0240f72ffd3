#pragma once

#include <filesystem>

namespace tarvel {

class IDiskSpace;
class IHostName;
class IOpenFileScan;
class IProcessRunner;
class IServiceControl;

// The operating-system seams the backup engine works through (none owned). Tests replace any
// of them with one that fails on demand.
struct TBackupPorts {
    IServiceControl* Services = nullptr;
    IDiskSpace* Disk = nullptr;
    IOpenFileScan* OpenFiles = nullptr;
    IHostName* Host = nullptr;
    IProcessRunner* Processes = nullptr;
    // The machine configuration naming the server folder.
    std::filesystem::path MachineConfigFile;
};

} // namespace tarvel
