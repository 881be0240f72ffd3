/*
 * Assembles the start-up parts of the release program from the program's own resources, its
 * arguments and the machine configuration. The patch window's parts wire in the silent backup, the
 * verification over the shared resources, a save-target check against real disk space, the program
 * folder and today's date. The lambdas capture their data by value; only the dialog port is
 * captured by reference.
 */
#include "runner/ProgramParts.h"

#include "backup/DiskSpace.h"
#include "backup/FileHelpers.h"
#include "backup/MachineConfig.h"
#include "core/ProgramArguments.h"
#include "db/OracleSessionEx.h"
#include "runner/SilentPatchBackup.h"
#include "runner/Verification.h"

#include <cstdio>

namespace tarvel {

std::string ShortDateText(const std::tm& local) {
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, so both are shifted. A tm_mday of 7 with a
    // tm_mon of 0 gives a date that starts "07.01.".
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return text;
}

TWindowStartupParts
ProgramStartupParts(IFileDialogPort& fileDialog,
                    std::function<std::unique_ptr<IPatchWindowView>()> makeView) {
    const std::vector<std::string> arguments = ProgramArguments();
    // The bundle is shared because both Resources and the verification lambda keep it.
    auto resources = std::make_shared<const TResourceBundle>(TResourceBundle::OfProgram());

    TWindowStartupParts parts;
    parts.IsServerInstalled = [] { return TMachineConfig().IsServerInstalled(); };
    parts.MakeView = std::move(makeView);

    TPatchExecutorParts& window = parts.Executor;
    window.Resources = resources;
    // The arguments are copied into the lambda, so it does not depend on this function's locals
    // once it returns.
    window.MakeBackup = [&fileDialog, arguments](TfrmPatchExecutor& executor) {
        return std::make_unique<TSilentPatchBackup>(executor, fileDialog,
                                                    TMachineConfig::DefaultFile(), arguments);
    };
    window.RunVerification = [resources](TfrmPatchExecutor& executor, std::string& errorText) {
        return RunVerification(executor.Params().IsNeedVerify, executor.Session(),
                               executor.WorkingFolder(), *resources, errorText);
    };
    window.FileDialog = &fileDialog;
    window.CheckSaveFileName = [](const std::filesystem::path& file) {
        TStatvfsDiskSpace disk;
        return CheckSaveFileName(file.string(), disk);
    };
    // The folder comes from the first argument; at() raises std::out_of_range when there are no
    // arguments.
    window.ProgramFolder = std::filesystem::path(arguments.at(0)).parent_path();
    window.Today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // localtime_r fills the caller's `local` instead of a shared static buffer.
        localtime_r(&now, &local);
        return ShortDateText(local);
    };
    return parts;
}

} // namespace tarvel
