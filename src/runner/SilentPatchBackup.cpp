/*
 * Builds the patch window's silent backup helper over system ports made from the machine
 * configuration; Ports is declared first so it exists before Helper takes Ports.Ports().
 */
#include "runner/SilentPatchBackup.h"

#include "runner/PatchExecutor.h"

namespace tarvel {

TSilentPatchBackup::TSilentPatchBackup(TfrmPatchExecutor& window, IFileDialogPort& fileDialog,
                                       const std::filesystem::path& machineConfig,
                                       std::vector<std::string> arguments)
    : Ports(machineConfig), Helper(window.Session(), window, window.WorkingFolder(), fileDialog,
                                   Ports.Ports(), std::move(arguments)) {}

} // namespace tarvel
