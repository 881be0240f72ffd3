/*
 * Gathers this machine's disk, open-file, host-name, process and service implementations into one
 * TBackupPorts.
 */
#include "backup/SystemBackupPorts.h"

#include "backup/MachineConfig.h"
#include "core/Process.h"

namespace tarvel {

// The temporary TMachineConfig only needs to live through this call, since the controller copies
// its command lines.
TSystemBackupPorts::TSystemBackupPorts(const std::filesystem::path& machineConfig)
    : ConfigFile(machineConfig), Services(std::make_unique<TSystemServiceControl>(
                                     TMachineConfig(machineConfig), DefaultProcessRunner())) {}

TBackupPorts TSystemBackupPorts::Ports() {
    // The pointers refer to members of this object, so they stay valid only while it lives;
    // copying is deleted for that reason.
    return {Services.get(), &Disk, &OpenFiles, &Host, &DefaultProcessRunner(), ConfigFile};
}

} // namespace tarvel
