/*
 * Backs up the database server's files into a ZIP archive and restores them, stopping the service
 * around each pass. PrepareBackUpDatabase then BackUpDatabase: the old archive is moved aside, the
 * files are packed into a new private archive and tested, then backup.inf is added or the old
 * archive is put back. PrepareRestoreDatabase then RestoreDatabase: the archive is tested first,
 * then unpacked into a staging folder swapped in by one rename, or over the live files. ZIP event
 * handlers fill Skipped, NotFound, BadCrc and Incomplete and set ErrorSeen, which ends the pass at
 * the next progress event; ShowOperationReport reports them after the restart.
 */
#include "backup/DbBackup.h"

#include "backup/DiskSpace.h"
#include "backup/FileHelpers.h"
#include "backup/HostName.h"
#include "backup/MachineConfig.h"
#include "backup/OpenFileScan.h"
#include "backup/ServiceControl.h"
#include "core/Exceptions.h"
#include "core/FileSystem.h"
#include "core/FileUtils.h"
#include "core/StringUtils.h"
#include "core/VersionInfo.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"
#include "db/ManageBaseConnect.h"
#include "db/OracleHelpers.h"
#include "ui/MessagePump.h"
#include "ui/Progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace tarvel {

namespace fs = std::filesystem;

namespace {

const std::string kNoServer = "Операцію перервано. На даному комп'ютері не встановлено сервер БД";
const std::string kNoSpaceBackup =
    "Операцію перервано. Не вистачає місця на диску для створення файлу копії\r\nНеобхідно: ";
const std::string kNoSpaceRestore =
    "Операцію перервано. Не вистачає місця на диску для відновлення бази даних\rНеобхідно: ";
const std::string kAvailable = "Доступно: ";
const std::string kTotalBackup = "Створення резервної копії; сумарно";
const std::string kTotalRestore = "Відновлення з резервної копії; сумарно";
const std::string kInit = "Ініціалізація";
const std::string kStopping = "Зупинка сервера";
const std::string kArchiving = "Архівація";
const std::string kChecking = "Перевірка валідності";
const std::string kUnpacking = "Розархівування";
const std::string kResuming = "Відновлення роботи сервера";
const std::string kCancelled = "Операцію відмінено";
const std::string kWaitServer = "Дочекайтесь відновлення роботи сервера.";
const std::string kNotStart = "Невдалий запуск серверу Оракл";
const std::string kOpBackup = "Резервне копіювання БД";
const std::string kOpRestore = "Відновлення БД з резервної копії";
const std::string kStopQuestion1 = "Операція \"";
const std::string kStopQuestion2 =
    "\" призведе до зупинки сервера БД. \r"
    "Проведіть відключення всіх клієнтів від бази даних. Продовжити?";
const std::string kNotStopped = "Операцію перервано. Сервер не вдалося зупинити";
const std::string kNotStarted = "Не вдалося запустити сервер БД";
const std::string kUserAborted = "Операцію перервано користувачем";
const std::string kInvalidArchive = "Не вдалося створити валідний архів";
const std::string kSkippedOpen = " - помилка при спробі відкрити.";
const std::string kSkippedCreate = " - помилка при створенні.";
const std::string kSkippedOther = " - інша помилка.";
const std::string kHeadSkipped = "Наступні файли були пропущені: ";
const std::string kHeadNotFound = "Наступні файли не знайдені: ";
const std::string kHeadBadCrc = "У наступних файлів не співпадають контрольні суми:";
const std::string kHeadIncomplete = "Наступні файли не є цілісними архівами:";
const std::string kBackupDone = "Резервну копію бази даних створено";
const std::string kBackupFailed = "Під час виконання резервного копіювання виникли помилки. "
                                  "Операцію скасовано.\r\nСпробуйте повторно виконати операцію.";
const std::string kRestoreDone = "Базу даних відновлено з резервної копії";
const std::string kRestoreFailed = "Під час виконання відновлення з резервної копії виникли "
                                   "помилки.\r\nОперацію скасовано. Спробуйте повторно виконати "
                                   "операцію.";
const std::string kIncompleteMulti = "Не знайдено всіх файлів архіву";
const std::string kIncompleteBad = "Файл архіву неповний";
const std::string kIncompleteNotZip = "Файл архіву має не zip-формат";
const std::string kNoArchive = "Операцію перервано. Вказаного файлу не існує";
const std::string kNoInfFound = "Операцію перервано. Не можу знайти *.inf файлу.";
const std::string kNoInfLines = "Операцію перервано. Неможливо знайти *.inf файл.";
const std::string kWrongDrive1 = "Операцію перервано.  Неможливо відновити базу для диску ";
const std::string kWrongDrive2 = " резервне копіювання виконувалось, коли сервер був встановлений "
                                 "на диску ";
const std::string kWrongDrive3 = " Необхідно встановити сервер на диск ";
const std::string kWrongDrive4 = " або зверніться до служби тех.підтримки.";
const std::string kNotReady =
    "Базу відновлено, але підключитися до неї не вдається. Найпоширеніші причини:\r\n"
    " - використано непридатну для відновлення резервну копію;\r\n"
    " - некоректна робота сервера Оракл (імовірно, потрібне перевстановлення).\r\n"
    "Можливі подальші дії:\r\n"
    " - спробувати відновити базу з цієї резервної копії ще раз;\r\n"
    " - взяти іншу резервну копію;\r\n"
    " - звернутися до служби підтримки.";
const std::string kInPlace = "Для проміжної копії бази на диску не вистачає місця: файли "
                             "відновлюються поверх поточних.";
const std::string kInfoName = "backup.inf";
// An information file is a few hundred bytes; anything much larger is not one.
constexpr std::uint64_t kMaxInfoSize = 65536;
// Room that must stay free on the server's filesystem after a restore.
constexpr std::int64_t kRestoreReserveMBytes = 400;

// Passes the source file and line along with the message, so a failed check says where it was
// raised.
#define TARVEL_ASSERT(condition, message) Assert((condition), (message), __FILE__, __LINE__)

// Raised from a progress event to end a pass soon after its first problem.
class EStopPass : public Exception {
public:
    EStopPass() : Exception("pass stopped") {}
};

// Formats the current local time. localtime_r fills a local struct, and the 32-byte buffer holds
// the short formats used here.
std::string TimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string DateText() {
    return TimeText("%d.%m.%Y");
}

std::string LongTimeText() {
    std::string text = TimeText("%H:%M:%S");
    // Drops one leading zero of the hour only: "09:05:03" gives "9:05:03", while "10:05:03" stays
    // as it is.
    return text.front() == '0' ? text.substr(1) : text; // H:mm:ss
}

// The mount point of the filesystem that holds the path, the stand-in for a drive.
std::string MountPointOf(const fs::path& path) {
    // Resolves the path as far as it exists, walks up to the nearest ancestor that exists, then
    // climbs while the parent is on the same device (st_dev). Example: /var/lib/db/ on a
    // filesystem mounted at /var gives /var. A path that cannot be resolved gives an empty text.
    std::error_code error;
    fs::path current = fs::weakly_canonical(path, error);
    if (error)
        return "";
    struct stat info {};
    while (!current.empty() && stat(current.c_str(), &info) != 0)
        current = current.parent_path();
    while (current.has_relative_path()) {
        struct stat parent {};
        if (stat(current.parent_path().c_str(), &parent) != 0 || parent.st_dev != info.st_dev)
            break;
        current = current.parent_path();
    }
    return current.string();
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void MakePrivate(const fs::path& file) {
    chmod(file.c_str(), 0600);
}

// A new private file holding `data`; an existing file or link of that name is an error.
void CreatePrivateFile(const fs::path& file, std::string_view data = {}) {
    // O_EXCL with O_NOFOLLOW makes the call fail when anything of that name exists, a symbolic
    // link included, so no existing file is written through. The 0600 mode is set as the file is
    // created.
    const int descriptor =
        open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw Exception(CannotCreateFileText(file));
    // A short write counts as a failure. The descriptor is closed before either outcome is
    // reported.
    const bool written =
        write(descriptor, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(descriptor);
    if (!written)
        throw Exception(CannotCreateFileText(file));
}

// The archive starts as an empty, private ZIP (its end record alone) before anything is packed
// into it: the ZIP layer keeps the mode of the archive it extends, so the database never sits
// readable by others, not even for a moment.
void CreatePrivateArchive(const fs::path& file) {
    static const char kEmptyZip[22] = {'P', 'K', 5, 6};
    CreatePrivateFile(file, std::string_view(kEmptyZip, sizeof kEmptyZip));
}

// The relative path of `inner` below `outer`, or empty when it is not below it.
fs::path RelativeBelow(const fs::path& inner, const fs::path& outer) {
    // Purely lexical, with no filesystem access. Examples: /a/b/c below /a gives b/c; /x below /a
    // gives ../x and so empty; /a below /a gives ".", which is kept and counts as below.
    const fs::path relative = inner.lexically_relative(outer);
    if (relative.empty() || *relative.begin() == "..")
        return {};
    return relative;
}

} // namespace

TDbBackup::TDbBackup(std::unique_ptr<TServerProfile> profile, const TBackupPorts& ports,
                     IManageBaseConnect* connection)
    : Profile(std::move(profile)), Ports(ports), Connection(connection) {
    // Init runs here, so the machine configuration is read and the server path found during
    // construction.
    Init();
}

TDbBackup::TDbBackup(std::unique_ptr<TServerProfile> profile, const TBackupPorts& ports,
                     const TProgressWindowControls& controls, ICancelControl* cancelControl,
                     std::function<void(const std::string&)> messageList,
                     IManageBaseConnect* connection)
    : Profile(std::move(profile)), Ports(ports), Connection(connection) {
    // Silent is set after Init. The later operations then send their messages to messageList
    // instead of dialogs, and progress is drawn in the given controls.
    Init();
    Controls = controls;
    CancelControl = cancelControl;
    MessageList = std::move(messageList);
    Silent = true;
}

TDbBackup::~TDbBackup() = default;

void TDbBackup::Init() {
    const TMachineConfig config(Ports.MachineConfigFile);
    // A service name in the machine configuration overrides the profile's default; without a
    // server path the file list stays empty.
    Service = config.ServiceName().empty() ? Profile->ServiceName() : config.ServiceName();
    ServerPath = GetServerPath();
    if (!ServerPath.empty())
        NeedArchveFileList = Profile->InfillNeedArchveFileList(ServerPath);
}

void TDbBackup::ReportMessage(const std::string& text, TMsgKind kind) {
    // In Silent mode without a MessageList the text is dropped; otherwise it is shown as a dialog
    // with one OK button.
    if (Silent) {
        if (MessageList)
            MessageList(text);
    } else {
        MsgDlg(text, kind, MsgButtons({btOk}));
    }
}

fs::path TDbBackup::GetServerPath() {
    // The path is read afresh from the configuration on each call, and a trailing slash is added,
    // so "/opt/db" becomes "/opt/db/". An empty path shows its error through MsgDlg directly, not
    // through ReportMessage.
    std::string path = TMachineConfig(Ports.MachineConfigFile).ServerPath();
    if (!path.empty() && path.back() != '/')
        path += '/';
    if (path.empty())
        MsgDlg(kNoServer, TMsgKind::mkError, MsgButtons({btOk}));
    return path;
}

// Maps the percent of the current stage onto the total bar. Backup: packing 5–75, check 75–95.
// Restore: check 5–25, unpacking 25–95. Example: a backup packing at 50 gives 50*70/100+5 = 40.
// Any other mode or stage fails the assertion and gives 0.
std::int32_t TDbBackup::ProgressWeight(std::int32_t mode, std::int32_t stage,
                                       std::int32_t percent) {
    if (mode == bmBackup || mode == bmRestore) {
        switch (stage) {
        case bsInit:
            return 0;
        case bsPacking:
            return percent * 70 / 100 + (mode == bmBackup ? 5 : 25);
        case bsCheck:
            return percent * 20 / 100 + (mode == bmBackup ? 75 : 5);
        case bsRestart:
            return 95;
        default:
            break;
        }
    }
    TARVEL_ASSERT(false, "Розробнику, не могли потрапити в case-else");
    return 0;
}

// ---- backup ----

TDbBackup::TProgressRun::TProgressRun(TDbBackup& engine, const std::string& totalTitle) {
    AttachProgress(engine.Controls.prgbTotal, engine.Controls.prgbDetail, engine.Controls.lblTotal,
                   "", totalTitle, engine.CancelControl, engine.Controls.lblDetail);
    engine.Stage = bsInit;
    SetTotalProgress(0, 100, 0);
    SetDetailTitle(kInit);
    SetDetailProgress(0, 100, 50);
    // A constructor that throws gets no destructor call, so the progress is released here before
    // the exception goes on.
    try {
        engine.DisconnectDatabase();
    } catch (...) {
        ReleaseProgress();
        throw;
    }
}

TDbBackup::TProgressRun::~TProgressRun() {
    ReleaseProgress();
}

// Must run before BackUpDatabase, with ArchiveFileName already chosen; it fills Information. Gives
// false when no server is installed, when the stored path is blank, or when there is too little
// room.
bool TDbBackup::PrepareBackUpDatabase(const std::string& comment) {
    if (GetServerPath().empty())
        return false;
    TARVEL_ASSERT(!ArchiveFileName.empty(),
                  "Розробнику, файл повинен був бути вибраний ще до виклику PrepareBackUpDatabase");
    CurrentMode = bmBackup;
    if (IsBlank(ServerPath.string()))
        return false;
    std::int32_t size = 0;
    if (!CheckNeedFreeSpace(ArchiveFileName, size))
        return false;
    Information.Date = DateText();
    Information.Time = LongTimeText();
    Information.Comment = comment;
    Information.SizeMBytes = size;
    Information.Localhost = Ports.Host->GetLocalHostName();
    TFileVersionInfo version;
    Information.Version = ReadAppVersionInfo(version) ? version.FileVersion : "";
    return true;
}

// Sums the bytes of every listed file, and for a folder mask the bytes of the whole folder holding
// it. Free space must exceed one sixth of that total in mebibytes: 600 MB of data needs more than
// 100 free, and the message asks for 101.
bool TDbBackup::CheckNeedFreeSpace(const fs::path& fileName, std::int32_t& sizeMBytes) {
    std::uint64_t total = 0;
    for (const TArchiveListItem& item : NeedArchveFileList) {
        if (item.Kind == TArchiveListItem::akFile)
            total += FileSizeOf(item.Path);
        else if (item.Kind == TArchiveListItem::akFolderMask)
            total += DirectorySize(item.Path.parent_path());
        else
            TARVEL_ASSERT(false, "TDbBackup.CheckNeedFreeSpace: нет такого режима файла\r\n");
    }
    sizeMBytes = BytesToMBytes(total);
    const std::uint64_t free = DiskFreeSpace(*Ports.Disk, fileName.parent_path(), 20);
    if (free > static_cast<std::uint64_t>(sizeMBytes / 6))
        return true;
    MsgDlg(kNoSpaceBackup + std::to_string(sizeMBytes / 6 + 1) + "Mb\r\n" + kAvailable +
               std::to_string(free) + "Mb",
           TMsgKind::mkError, MsgButtons({btOk}));
    return false;
}

bool TDbBackup::BackUpDatabase() {
    const TProgressRun progress(*this, kTotalBackup);

    // A stopped or paused service is started first. If it will not start, ENotStartServer is
    // raised before anything is touched.
    const int state = Ports.Services->GetServiceState(Service);
    if ((state == ssStopped || state == ssPaused) && !Ports.Services->NetStartService(Service))
        throw ENotStartServer(kNotStart);

    const std::vector<fs::path> strayFolders = Profile->StrayFileFolders(ServerPath);
    // Garbage stays true only when no stray folder has a file held open by another process.
    // Otherwise the stray files that are not held open are deleted before the backup.
    Information.Garbage = true;
    for (const fs::path& folder : strayFolders)
        if (Information.Garbage && !ListLockedFiles(folder, {"*.*"}, *Ports.OpenFiles).empty())
            Information.Garbage = false;
    if (!Information.Garbage)
        CleanGarbage();

    SetDetailTitle(kStopping);
    SetDetailProgress(0, 100, 50);
    // After a refusal or a failed stop, the method returns before anything is written and without
    // ReconnectDatabase.
    if (!StopServer(kOpBackup))
        return false;

    // The information file is written while the server is stopped, with the size measured by
    // PrepareBackUpDatabase.
    SaveArchivInformation(Information.SizeMBytes);
    // Example: /backups/db.zip is kept aside as /backups/db.zip2. Whether that file exists is
    // checked only after PrepareZip has renamed the current archive.
    const fs::path safetyCopy = ArchiveFileName.string() + "2";
    PrepareZip();
    const bool hadSafetyCopy = fs::exists(safetyCopy);

    bool result = true;
    SetTotalProgress(0, 100, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessMessages();
    SetDetailTitle(kArchiving);
    Stage = bsPacking;
    SetDetailProgress(0, 100, 0);

    // Its return value is not used. Only Cancelled and ErrorSeen decide, so a pass that packed
    // nothing without an error still goes on to the test.
    IncrementingZip_UnZip();
    if (!Cancelled && !ErrorSeen) {
        SetTotalProgress(0, 100, 75);
        SetDetailTitle(kChecking);
        Stage = bsCheck;
        SetDetailProgress(0, 100, 0);
        if (!FinishArchive(VerifyArchive(), hadSafetyCopy ? safetyCopy : fs::path()))
            result = false;
        SetTotalProgress(0, 100, 95);
        SetDetailTitle(kResuming);
        SetDetailProgress(0, 100, 50);
    } else {
        result = false;
        RemoveInfoWorkingFile();
        SetTotalTitle(kCancelled);
        SetDetailTitle(kWaitServer);
    }
    Stage = bsRestart;
    if (!StartServer())
        result = false;
    ShowOperationReport();
    ReconnectDatabase();
    return result;
}

// Writes backup.inf into a new private folder inside the temporary folder, replacing any earlier
// one. Drive is the one read from an archive when set, else the mount point of the server path.
// The file is created empty and exclusive before WriteFileBytes fills it.
void TDbBackup::SaveArchivInformation(std::int32_t sizeMBytes) {
    TARVEL_ASSERT(!ServerPath.empty(),
                  "procedure TDbBackup.SaveArchivInformation: не указан путь к серверу\r\n");
    // The temporary folder is shared by every program on the machine: each backup writes its
    // information file into a private folder of its own.
    RemoveInfoWorkingFile();
    InfoWorkingPath =
        DefaultFileSystem().CreatePrivateFolder(GetTempFolder(true), "tarvel-backup-") / kInfoName;
    TBackupInfo info = Information;
    info.Drive = ArchiveDrive.empty() ? MountPointOf(ServerPath) : ArchiveDrive;
    info.SizeMBytes = sizeMBytes;
    CreatePrivateFile(InfoWorkingPath);
    WriteFileBytes(InfoWorkingPath, FormatBackupInfo(info));
}

// Reuses one writer between runs and sets it to keep paths and recurse into folders. The four
// report lists are emptied here for a backup.
void TDbBackup::PrepareZip() {
    TARVEL_ASSERT(!ArchiveFileName.empty(), "TDbBackup.InitZipObject: AFileName = ''\r\n");
    if (!Zip)
        Zip = std::make_unique<TZipWriter>();
    Zip->ZipName = ArchiveFileName;
    Zip->PackLevel = 6;
    Zip->Recurse = true;
    Zip->StorePaths = true;
    Zip->FilesList.clear();
    for (const TArchiveListItem& item : NeedArchveFileList)
        Zip->FilesList.push_back(item.Path.string());
    Zip->OnTotalPercentDone = [this](int percent) { DoTotalPercentDone(percent); };
    Zip->OnSkippingFile = [this](TSkipReason reason, const std::string& name) {
        DoSkippingFile(static_cast<int>(reason), name);
    };
    Zip->OnNoSuchFile = [this](const std::string& name) { DoNoSuchFile(name); };
    Skipped.clear();
    NotFound.clear();
    BadCrc.clear();
    Incomplete.clear();
    std::error_code error;
    // symlink_status sees a link itself, so a link with the archive's name is moved aside too.
    // This rename must come before CreatePrivateArchive, which fails on an existing name.
    if (fs::exists(fs::symlink_status(ArchiveFileName, error))) {
        const fs::path safetyCopy = ArchiveFileName.string() + "2";
        fs::rename(ArchiveFileName, safetyCopy, error);
        MakePrivate(safetyCopy);
    }
}

// One pass: a backup packs into a freshly created private archive, and a restore unpacks UnZip.
// Cancelled, ErrorSeen and PassResult are reset here and read by the caller afterwards. Other
// exceptions, such as a failed archive creation, reach the caller.
bool TDbBackup::IncrementingZip_UnZip() {
    Cancelled = false;
    ErrorSeen = false;
    PassResult = false;
    try {
        if (CurrentMode == bmBackup) {
            // One snapshot of the files that other processes hold open, copied into the callback
            // so it lives as long as the writer keeps it; the writer asks about each file.
            const TOpenFiles heldOpen = Ports.OpenFiles->HeldOpenByOthers();
            Zip->IsFileHeldOpen = [heldOpen](const fs::path& file) {
                return heldOpen.Contains(file);
            };
            CreatePrivateArchive(ArchiveFileName);
            PassResult = Zip->Zip() > 0;
            MakePrivate(ArchiveFileName);
        } else if (CurrentMode == bmRestore) {
            PassResult = UnpackArchive();
        } else {
            TARVEL_ASSERT(false, "No such mode in TDbBackup.IncrementingZip_UnZip\r\n");
        }
    } catch (const EUserCanceled&) {
        Cancelled = true;
        ReportMessage(kUserAborted, TMsgKind::mkInformation);
    } catch (const EStopPass&) {
        PassResult = false;
    }
    return PassResult;
}

// For a backup, a new reader opens the written archive and tests it, and its CRC handler reads
// entry names from that local reader. For a restore, UnZip is tested if it opened. Failed
// assertions pass through; any other Exception gives false.
bool TDbBackup::VerifyArchive() {
    PassResult = false;
    try {
        if (CurrentMode == bmBackup) {
            TZipReader reader;
            reader.OnTotalPercentDone = [this](int percent) { DoTotalPercentDone(percent); };
            reader.OnBadCRC = [this, &reader](std::uint32_t, std::uint32_t, std::size_t index) {
                BadCrc.push_back(reader.Entry(index).FullName());
                ErrorSeen = true;
            };
            reader.OnInCompleteZip = [this](TIncompleteZipMode mode) {
                DoInCompleteZip(static_cast<int>(mode));
            };
            reader.Open(ArchiveFileName);
            PassResult = reader.Test();
        } else {
            PassResult = UnZip && UnZip->IsOpen() && UnZip->Test();
        }
    } catch (const EUserCanceled&) {
        PassResult = false;
        ReportMessage(kUserAborted + ".", TMsgKind::mkInformation);
    } catch (const EStopPass&) {
        PassResult = false;
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const Exception&) {
        // An archive that cannot even be opened fails its test; its findings are in the lists.
        PassResult = false;
    }
    return PassResult;
}

// A valid archive loses the safety copy and gets the information file added alone, at its root,
// without recursion or the held-open check. An invalid archive is deleted, and the safety copy, if
// any, takes its name back.
bool TDbBackup::FinishArchive(bool valid, const fs::path& safetyCopy) {
    std::error_code error;
    if (valid) {
        if (!safetyCopy.empty())
            fs::remove(safetyCopy, error);
        Zip->FilesList = {InfoWorkingPath.string()};
        Zip->StorePaths = false;
        Zip->Recurse = false;
        Zip->IsFileHeldOpen = nullptr;
        const std::size_t added = Zip->Zip();
        MakePrivate(ArchiveFileName);
        TARVEL_ASSERT(added > 0, InfoWorkingPath.string() + " не добавлен в архив" + "\r\n");
    } else {
        ReportMessage(kInvalidArchive, TMsgKind::mkWarning);
        fs::remove(ArchiveFileName, error);
        if (!safetyCopy.empty() && fs::exists(safetyCopy, error))
            fs::rename(safetyCopy, ArchiveFileName, error);
    }
    RemoveInfoWorkingFile();
    return valid;
}

// Removes the file, then its private folder, which goes only if empty. Clearing the path makes
// later calls do nothing.
void TDbBackup::RemoveInfoWorkingFile() {
    if (InfoWorkingPath.empty())
        return;
    std::error_code error;
    fs::remove(InfoWorkingPath, error);
    fs::remove(InfoWorkingPath.parent_path(), error);
    InfoWorkingPath.clear();
}

void TDbBackup::DisconnectDatabase() {
    // EAbort from Disconnect is swallowed. Reconnect then holds IsConnected as seen after the
    // attempt, and ReconnectDatabase acts on that value.
    if (Connection == nullptr)
        return;
    try {
        Connection->Disconnect();
    } catch (const EAbort&) {
    }
    Reconnect = Connection->IsConnected();
}

void TDbBackup::ReconnectDatabase() {
    if (Reconnect && Connection != nullptr)
        Connection->Connect();
    Reconnect = false;
}

void TDbBackup::CleanGarbage() {
    // Every file in the profile's stray folders is deleted except those held open by other
    // processes, judged from a snapshot taken once.
    const std::vector<fs::path> folders = Profile->StrayFileFolders(ServerPath);
    if (folders.empty())
        return;
    // Unlike the system this was first written for, Linux deletes files that are held open;
    // the server's own files are therefore passed over explicitly.
    const TOpenFiles heldOpen = Ports.OpenFiles->HeldOpenByOthers();
    for (const fs::path& folder : folders)
        DeleteFilesByMask(folder, {"*.*"}, &heldOpen);
}

bool TDbBackup::StopServer(const std::string& operationName) {
    // A service that cannot be stopped is not taken for a stopped one: copying the files of a
    // running server would give a damaged backup.
    if (!Ports.Services->CanOpenService(Service, kServiceStop)) {
        ReportMessage(kNotStopped, TMsgKind::mkError);
        return false;
    }
    if (!Silent && MsgDlg(kStopQuestion1 + operationName + kStopQuestion2, TMsgKind::mkConfirmation,
                          MsgButtons({btYes, btNo})) == mrNo)
        return false;
    Ports.Services->NetStopService(Service);
    if (Ports.Services->GetServiceState(Service) != ssStopped) {
        ReportMessage(kNotStopped, TMsgKind::mkError);
        return false;
    }
    return true;
}

bool TDbBackup::StartServer() {
    // Lacking the start right gives false without a message; a failed start is reported.
    if (!Ports.Services->CanOpenService(Service, kServiceStart))
        return false;
    if (Ports.Services->NetStartService(Service))
        return true;
    ReportMessage(kNotStarted, TMsgKind::mkError);
    return false;
}

void TDbBackup::ShowOperationReport() {
    // Shows one error message per non-empty list: its header, then one entry per CR LF line. The
    // closing message is left out after a cancel or an error.
    const std::pair<const TStringList*, const std::string*> lists[] = {
        {&Skipped, &kHeadSkipped},
        {&NotFound, &kHeadNotFound},
        {&BadCrc, &kHeadBadCrc},
        {&Incomplete, &kHeadIncomplete}};
    bool any = false;
    for (const auto& [list, header] : lists) {
        if (list->empty())
            continue;
        any = true;
        std::string text = *header;
        for (const std::string& entry : *list)
            text += "\r\n" + entry;
        ReportMessage(text, TMsgKind::mkError);
    }
    if (Cancelled || ErrorSeen)
        return;
    const bool backup = CurrentMode == bmBackup;
    if (!any)
        ReportMessage(backup ? kBackupDone : kRestoreDone, TMsgKind::mkInformation);
    else
        ReportMessage(backup ? kBackupFailed : kRestoreFailed, TMsgKind::mkError);
}

// ---- ZIP events ----

void TDbBackup::DoTotalPercentDone(int percent) {
    // Called by the ZIP layer as work goes on. A cancel is checked first and raises EUserCanceled.
    // An earlier problem raises EStopPass, so a pass ends at the first progress event after it.
    // Otherwise both bars move.
    if (IsProgressCancelled()) {
        Cancelled = true;
        throw EUserCanceled(kCancelled);
    }
    if (ErrorSeen)
        throw EStopPass();
    SetDetailPercent(percent);
    SetTotalPercent(ProgressWeight(CurrentMode, Stage, percent));
    ProcessMessages();
}

void TDbBackup::DoSkippingFile(int reason, const std::string& name) {
    // The entry is the file name followed by the text for the reason: open error, create error, or
    // anything else.
    const std::string& why = reason == static_cast<int>(TSkipReason::srFileOpenError) ? kSkippedOpen
                             : reason == static_cast<int>(TSkipReason::srCreateError)
                                 ? kSkippedCreate
                                 : kSkippedOther;
    Skipped.push_back(name + why);
    ErrorSeen = true;
}

void TDbBackup::DoNoSuchFile(const std::string& name) {
    NotFound.push_back(name);
    ErrorSeen = true;
}

void TDbBackup::DoBadCRC(std::size_t index) {
    // Used only by the restore reader; the backup test installs its own CRC handler in
    // VerifyArchive.
    TARVEL_ASSERT(CurrentMode == bmRestore && UnZip,
                  "No such operation in procedure TDbBackup.DoBadCRC");
    BadCrc.push_back(UnZip->Entry(index).FullName());
    ErrorSeen = true;
}

void TDbBackup::DoInCompleteZip(int mode) {
    // Each known mode adds its fixed text to Incomplete and then sets ErrorSeen.
    switch (mode) {
    case static_cast<int>(TIncompleteZipMode::izAssumeMulti):
        Incomplete.push_back(kIncompleteMulti);
        break;
    case static_cast<int>(TIncompleteZipMode::izAssumeBad):
        Incomplete.push_back(kIncompleteBad);
        break;
    case static_cast<int>(TIncompleteZipMode::izAssumeNotAZip):
        Incomplete.push_back(kIncompleteNotZip);
        break;
    default:
        TARVEL_ASSERT(false, "No such IncopleteZipMode in procedure TDbBackup.DoInCompleteZip");
    }
    ErrorSeen = true;
}

// ---- restore ----

bool TDbBackup::ReadArchivInformation() {
    TARVEL_ASSERT(!ArchiveFileName.empty(), "Розробнику, не визначено ім'я файлу бекапу");
    TZipReader reader;
    reader.Open(ArchiveFileName);
    // Looks first for an entry named backup.inf, then for the first entry whose extension is .inf
    // in any letter case.
    std::optional<std::size_t> index = reader.IndexOf(kInfoName);
    if (!index) {
        for (std::size_t i = 0; i < reader.Count() && !index; ++i) {
            const fs::path name(reader.Entry(i).FileName);
            if (SameText(name.extension().string(), ".inf"))
                index = i;
        }
    }
    // An entry over 64 KiB is refused before it is extracted into memory. A missing entry shows a
    // dialog and raises EAbort instead of returning false.
    if (!index || reader.Entry(*index).UncompressedSize > kMaxInfoSize) {
        MsgDlg(kNoInfFound, TMsgKind::mkError, MsgButtons({btOk}));
        throw EAbort();
    }
    TBackupInfo info;
    if (!ParseBackupInfo(reader.ExtractToMemory(*index), info)) {
        MsgDlg(kNoInfLines, TMsgKind::mkError, MsgButtons({btOk}));
        return false;
    }
    // ParseBackupInfo leaves Drive empty when the key is absent, and that fails this check.
    TARVEL_ASSERT(!info.Drive.empty(), "Assertion failure");
    // Garbage is not read from the file, so the current flag is kept.
    info.Garbage = Information.Garbage;
    Information = info;
    ArchiveDrive = info.Drive;
    return true;
}

bool TDbBackup::CheckArchiveFile() {
    std::error_code error;
    if (fs::is_regular_file(ArchiveFileName, error))
        return true;
    MsgDlg(kNoArchive, TMsgKind::mkError, MsgButtons({btOk}));
    return false;
}

bool TDbBackup::CheckServerDrive() {
    // Restores only onto the same mount point: a backup recorded at /srv is refused while the
    // server now sits on /.
    const std::string current = MountPointOf(ServerPath);
    if (current == ArchiveDrive)
        return true;
    MsgDlg(kWrongDrive1 + current + "\r\n" + kWrongDrive2 + ArchiveDrive + "\r\n" + kWrongDrive3 +
               ArchiveDrive + kWrongDrive4,
           TMsgKind::mkError, MsgButtons({btOk}));
    return false;
}

bool TDbBackup::CheckFreeSpaceForRestore() {
    const std::int64_t recorded = Information.SizeMBytes;
    const std::uint64_t freeMBytes = DiskFreeSpace(*Ports.Disk, MountPointOf(ServerPath), 20);
    // Free space is capped at INT32_MAX mebibytes, and the current database size is subtracted
    // because it is replaced. Example: recorded 5000, current 3000 and reserve 400 mean free must
    // exceed 2400.
    const auto free = static_cast<std::int64_t>(std::min<std::uint64_t>(freeMBytes, INT32_MAX));
    const std::int64_t current = BytesToMBytes(Profile->GetDatabaseSize(ServerPath));
    if (recorded - current + kRestoreReserveMBytes < free)
        return true;
    MsgDlg(kNoSpaceRestore + std::to_string(recorded) + "Mb\r" + kAvailable + std::to_string(free) +
               "Mb",
           TMsgKind::mkError, MsgButtons({btOk}));
    return false;
}

bool TDbBackup::PrepareRestoreDatabase() {
    // The checks run in this order; an absent backup.inf raises EAbort instead of giving false.
    CurrentMode = bmRestore;
    if (!CheckArchiveFile())
        return false;
    if (IsBlank(ServerPath.string()))
        return false;
    if (!ReadArchivInformation())
        return false;
    return CheckServerDrive() && CheckFreeSpaceForRestore();
}

void TDbBackup::Prepared2UnpackProcess() {
    TARVEL_ASSERT(!ArchiveFileName.empty(),
                  "TDbBackup.Prepared2UnpackProcess: Name of archive not exists\r\n");
    Skipped.clear();
    NotFound.clear();
    BadCrc.clear();
    Incomplete.clear();
    // The error handlers are attached before Open, so problems found while opening reach the
    // lists. The progress handler is attached after Open, so opening never runs
    // DoTotalPercentDone.
    UnZip = std::make_unique<TZipReader>();
    UnZip->OnSkippingFile = [this](TSkipReason reason, const std::string& name) {
        DoSkippingFile(static_cast<int>(reason), name);
    };
    UnZip->OnBadCRC = [this](std::uint32_t, std::uint32_t, std::size_t index) { DoBadCRC(index); };
    UnZip->OnInCompleteZip = [this](TIncompleteZipMode mode) {
        DoInCompleteZip(static_cast<int>(mode));
    };
    try {
        UnZip->Open(ArchiveFileName);
    } catch (const Exception&) {
        // Reported through OnInCompleteZip, or unreadable: the archive test then fails.
    }
    UnZip->OnTotalPercentDone = [this](int percent) { DoTotalPercentDone(percent); };
}

bool TDbBackup::UnpackArchive() {
    // Totals the uncompressed sizes for the space check. Staging is chosen when every entry with a
    // path lies below the whole folder and free space exceeds the restore size plus the reserve.
    // Otherwise the files go in place, with a warning when only room was lacking.
    RestoreBytes = 0;
    for (const TZipEntry& entry : UnZip->Directory())
        RestoreBytes += entry.UncompressedSize;
    const fs::path whole = Profile->WholeFolder(ServerPath);
    if (whole.empty())
        return UnpackInPlace();
    // Archive names carry no leading slash, so the folder is made relative to /: /var/lib/pg/data
    // becomes var/lib/pg/data, and an entry such as etc/x is not below it.
    const fs::path relative = RelativeBelow(whole, "/");
    bool allBelow = !relative.empty();
    for (const TZipEntry& entry : UnZip->Directory()) {
        if (entry.PathName.empty())
            continue; // backup.inf at the root
        std::string name = entry.FullName();
        std::replace(name.begin(), name.end(), '\\', '/');
        allBelow = allBelow && !RelativeBelow(fs::path(name), relative).empty();
    }
    const std::uint64_t free = DiskFreeSpace(*Ports.Disk, MountPointOf(whole), 20);
    const bool room = free > static_cast<std::uint64_t>(BytesToMBytes(RestoreBytes)) +
                                 static_cast<std::uint64_t>(kRestoreReserveMBytes);
    if (allBelow && room)
        return UnpackStaged(whole);
    if (allBelow)
        ReportMessage(kInPlace, TMsgKind::mkWarning);
    return UnpackInPlace();
}

namespace {

// Where a restore builds the new folder; a fixed name, so that what a killed restore left
// behind is found and removed by the next one.
fs::path StagingRootFor(const fs::path& folder) {
    // Example: /var/lib/pg/data gives /var/lib/pg/.data.restore, beside the folder in the same
    // parent, because the exchange rename cannot cross filesystems.
    return folder.parent_path() / ("." + folder.filename().string() + ".restore");
}

bool ExchangePaths(const fs::path& a, const fs::path& b) {
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void SyncFilesystemOf(const fs::path& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        syncfs(descriptor);
        close(descriptor);
    }
}

} // namespace

bool TDbBackup::UnpackStaged(const fs::path& folder) {
    const fs::path staging = StagingRootFor(folder);
    std::error_code error;
    // Leftovers of an earlier restore are removed first. If the folder cannot be made, the restore
    // falls back to unpacking in place.
    fs::remove_all(staging, error);
    if (mkdir(staging.c_str(), 0700) != 0)
        return UnpackInPlace();
    struct stat owner {};
    if (geteuid() == 0 && stat(folder.c_str(), &owner) == 0) {
        // Folders and files made below take the owner of the folder they are made in.
        [[maybe_unused]] const int ignored = chown(staging.c_str(), owner.st_uid, owner.st_gid);
    }
    // Removes the staging tree on every return. After the exchange the old folder sits at the
    // built path inside it, so the old data goes with it.
    struct TCleanup {
        fs::path Folder;
        ~TCleanup() {
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    } cleanup{staging};

    // Entries keep their full paths under staging, so the restored folder appears at staging plus
    // the folder path without its leading slash.
    const std::size_t written = UnZip->ExtractAll(staging);
    const fs::path built = staging / RelativeBelow(folder, "/");
    // No files written, an error event, or a missing folder leaves the live folder untouched;
    // TCleanup then discards the staging tree.
    if (written == 0 || ErrorSeen || !fs::is_directory(built, error))
        return false;
    // The archive holds what is inside the folder; the folder itself keeps its mode and owner
    // (a PostgreSQL server refuses a data directory open to others).
    struct stat current {};
    if (stat(folder.c_str(), &current) != 0 || chmod(built.c_str(), current.st_mode & 07777) != 0)
        return false;
    if (geteuid() == 0 && chown(built.c_str(), current.st_uid, current.st_gid) != 0)
        return false;
    // The new tree is flushed before it takes the live name, and the filesystem is flushed again
    // after the swap, so the swap itself is on disk.
    SyncFilesystemOf(staging);
    // One rename swaps the old folder for the restored one: whoever looks, before or after,
    // sees one of the two whole.
    if (!ExchangePaths(built, folder))
        return false;
    SyncFilesystemOf(folder);
    return true;
}

bool TDbBackup::UnpackInPlace() {
    // Extracts over the live files at their stored paths from the root. UnpackedInPlace lets
    // AfterRestoreCleanup remove the /backup.inf that this also writes.
    const std::size_t written = UnZip->ExtractAll("/");
    UnpackedInPlace = written > 0;
    const fs::path whole = Profile->WholeFolder(ServerPath);
    if (written > 0 && !ErrorSeen && !whole.empty()) {
        // The folder must hold the archived files only: whatever came after the backup goes.
        std::unordered_set<std::string> archived;
        for (const TZipEntry& entry : UnZip->Directory()) {
            // Entries are relative and may use backslashes, so they are made absolute with slashes
            // to match the iterator's paths.
            std::string name = "/" + entry.FullName();
            std::replace(name.begin(), name.end(), '\\', '/');
            archived.insert(name);
        }
        std::error_code error;
        std::vector<fs::path> extra;
        // Iteration stops at the first error. Files are collected first and removed afterwards, so
        // removal never changes the tree being walked; folders are kept.
        for (fs::recursive_directory_iterator it(whole, error), end; !error && it != end;
             it.increment(error))
            if (!it->is_directory(error) && archived.count(it->path().string()) == 0)
                extra.push_back(it->path());
        for (const fs::path& file : extra)
            fs::remove(file, error);
    }
    return written > 0;
}

void TDbBackup::AfterRestoreCleanup() {
    // Staged unpacking left its backup.inf inside the staging tree, which is removed along with
    // it, so only in-place unpacking leaves one at the root.
    CleanGarbage();
    if (UnpackedInPlace) {
        std::error_code error;
        fs::remove(fs::path("/") / kInfoName, error);
    }
}

// Unlike a backup, the archive is tested before anything is unpacked, so a damaged archive never
// reaches the live files.
bool TDbBackup::RestoreDatabase() {
    TARVEL_ASSERT(!ArchiveFileName.empty(),
                  "Розробнику, при відновленні бази не визначено файл, звідки відновлюватися");
    const TProgressRun progress(*this, kTotalRestore);
    CleanGarbage();
    SetDetailTitle(kStopping);
    SetDetailProgress(0, 100, 50);
    if (!StopServer(kOpRestore))
        return false;
    Prepared2UnpackProcess();
    // Reset before each pass, so only an in-place unpacking in this run makes AfterRestoreCleanup
    // remove /backup.inf.
    UnpackedInPlace = false;

    bool result = true;
    SetTotalProgress(0, 100, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessMessages();
    SetDetailTitle(kChecking);
    Stage = bsCheck;
    SetDetailProgress(0, 100, 0);
    if (VerifyArchive()) {
        SetTotalProgress(0, 100, 25);
        SetDetailTitle(kUnpacking);
        Stage = bsPacking;
        SetDetailProgress(0, 100, 0);
        if (!IncrementingZip_UnZip())
            result = false;
        SetTotalProgress(0, 100, 95);
        SetDetailTitle(kResuming);
        SetDetailProgress(0, 100, 50);
    } else {
        result = false;
        SetTotalTitle(kCancelled);
        SetDetailTitle(kWaitServer);
    }
    Stage = bsRestart;
    if (!StartServer())
        result = false;
    // If the server does not answer, the report, the cleanup and the reconnect are left out, and
    // kNotReady is shown in their place.
    if (IsOracleServerReady(Profile->Engine())) {
        ShowOperationReport();
        AfterRestoreCleanup();
        ReconnectDatabase();
    } else {
        result = false;
        ReportMessage(kNotReady, TMsgKind::mkError);
    }
    return result;
}

} // namespace tarvel
