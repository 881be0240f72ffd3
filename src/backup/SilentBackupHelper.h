#pragma once

#include "backup/BackupPorts.h"
#include "backup/PatchExecutorHost.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

class IFileDialogPort;
class TDbBackup;
class TManageBaseConnect;
class TOracleSessionEx;

// The patch window's handle on the backup engine: a silent engine bound to the window's
// progress bars and log, with the archive UpdateBackup.bkp in the working folder. When the
// program's first argument is exactly "/fast", Backup and Restore do nothing and return true.
class TSilentBackupHelper {
public:
    // The session, host, dialog port and ports are not owned and must outlive the helper; the
    // engine's server profile follows the session's engine. `arguments` is the program's command
    // line ([0] the program).
    TSilentBackupHelper(TOracleSessionEx& session, IPatchExecutorHost& host,
                        const std::filesystem::path& workingFolder, IFileDialogPort& fileDialog,
                        const TBackupPorts& ports, std::vector<std::string> arguments);
    // Deletes the archive file, wherever the user put it.
    ~TSilentBackupHelper();
    TSilentBackupHelper(const TSilentBackupHelper&) = delete;
    TSilentBackupHelper& operator=(const TSilentBackupHelper&) = delete;

    // True when a backup can be written to ArchiveFileName now; while it cannot, offers the
    // file-save dialog for another name (".bkp" only). False when the user cancels or picks
    // another extension.
    bool PrepareBackup();
    // The backup's result; reopens the session afterwards. Exceptions of the engine
    // (ENotStartServer among them) pass on, and the session then stays closed.
    bool Backup();
    // True when the restore's preparation and its run both succeed. Exceptions pass on.
    bool Restore();
    // Copies the archive, replacing the destination, mode 0600; a failure is not reported.
    void CopyBackupTo(const std::filesystem::path& destination);

    const std::filesystem::path& ArchiveFileName() const;
    TDbBackup& Engine() { return *BackupEngine; }

private:
    bool IsFast() const;

    std::unique_ptr<TManageBaseConnect> Connection;
    std::unique_ptr<TDbBackup> BackupEngine;
    IFileDialogPort& FileDialog;
    std::vector<std::string> Arguments;
};

} // namespace tarvel
