/*
 * Wraps a silent TDbBackup for the patch window: the engine logs through a lambda into the host's
 * log, draws on the host's progress bars and writes its archive to UpdateBackup.bkp in the working
 * folder unless PrepareBackup moves it. Backup and Restore run the engine unless in fast mode. The
 * destructor deletes whatever archive name is current at that point.
 */
#include "backup/SilentBackupHelper.h"

#include "backup/DbBackup.h"
#include "db/ManageBaseConnect.h"
#include "ui/FileDialog.h"
#include "ui/MsgDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace fs = std::filesystem;

namespace {

const std::string kFilter = "Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*";
const std::string kWrongExtension = "Операцію перервано. Розширення файла має бути .bkp";
const std::string kDefaultArchive = "UpdateBackup.bkp";
const std::string kFast = "/fast";

} // namespace

TSilentBackupHelper::TSilentBackupHelper(TOracleSessionEx& session, IPatchExecutorHost& host,
                                         const fs::path& workingFolder, IFileDialogPort& fileDialog,
                                         const TBackupPorts& ports,
                                         std::vector<std::string> arguments)
    : Connection(std::make_unique<TManageBaseConnect>(&session)), FileDialog(fileDialog),
      Arguments(std::move(arguments)) {
    // The lambda captures a plain pointer to the host, so the host must outlive the engine.
    // Connection is declared before BackupEngine, so it already exists when the engine is given
    // its raw pointer here and is destroyed only after the engine.
    IPatchExecutorHost* log = &host;
    BackupEngine = std::make_unique<TDbBackup>(
        TServerProfile::ForEngine(session.Engine()), ports, host.ProgressWindow(), nullptr,
        [log](const std::string& line) { log->AddLogLine(line); }, Connection.get());
    BackupEngine->ArchiveFileName = workingFolder / kDefaultArchive;
}

TSilentBackupHelper::~TSilentBackupHelper() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when the archive was never
    // written or is already gone.
    fs::remove(BackupEngine->ArchiveFileName, error);
}

const fs::path& TSilentBackupHelper::ArchiveFileName() const {
    return BackupEngine->ArchiveFileName;
}

bool TSilentBackupHelper::IsFast() const {
    // The size check guards the index: {"prog", "/fast"} gives true, while {"prog"} or {"prog",
    // "/FAST"} gives false.
    return Arguments.size() > 1 && Arguments[1] == kFast;
}

bool TSilentBackupHelper::PrepareBackup() {
    bool result = true;
    // Each failed prepare offers the dialog. A chosen .bkp name sets result back to true and the
    // loop retries with it, so the final value is that of the last attempt or false on cancel or a
    // wrong extension. Example: fails, the user picks "/tmp/a.bkp", the retry succeeds, true.
    while (!BackupEngine->PrepareBackUpDatabase("")) {
        result = false;
        TSaveDialogRequest request;
        request.Filter = kFilter;
        request.FilterIndex = 1;
        request.DefaultExt = "bkp";
        request.InitialDir = BackupEngine->ArchiveFileName.parent_path().string();
        request.FileName = BackupEngine->ArchiveFileName.filename().string();
        const std::optional<std::string> chosen = FileDialog.SaveFileName(request);
        if (!chosen)
            break;
        if (fs::path(*chosen).extension() != ".bkp") {
            MsgDlg(kWrongExtension, TMsgKind::mkError, MsgButtons({btOk}));
            break;
        }
        BackupEngine->ArchiveFileName = *chosen;
        result = true;
    }
    return result;
}

bool TSilentBackupHelper::Backup() {
    if (IsFast())
        return true;
    const bool result = BackupEngine->BackUpDatabase();
    // The session is reopened only when BackUpDatabase returns, whether its result is true or
    // false.
    Connection->Connect();
    return result;
}

bool TSilentBackupHelper::Restore() {
    if (IsFast())
        return true;
    // The && short-circuits, so RestoreDatabase runs only after PrepareRestoreDatabase returns
    // true.
    return BackupEngine->PrepareRestoreDatabase() && BackupEngine->RestoreDatabase();
}

void TSilentBackupHelper::CopyBackupTo(const fs::path& destination) {
    std::error_code error;
    // A fresh private file first: the copy holds the whole database.
    fs::remove(destination, error);
    // O_EXCL with O_NOFOLLOW creates a new file and refuses an existing file or link at the path.
    // It starts with mode 0600, so the data is never written into a file with wider permissions;
    // if creation fails nothing is copied.
    const int descriptor =
        open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    close(descriptor);
    fs::copy_file(BackupEngine->ArchiveFileName, destination, fs::copy_options::overwrite_existing,
                  error);
    // Sets 0600 again, whatever mode the copy left on the file.
    chmod(destination.c_str(), 0600);
}

} // namespace tarvel
