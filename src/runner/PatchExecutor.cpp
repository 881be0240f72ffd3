/*
 * Runs one release update behind a window face. The constructor unpacks the patch archive and its
 * parameters into a working folder, fills the archive engine's inputs and the session's logon
 * values, and makes the backup helper; the destructor removes those files again. ConnectAndPrepare
 * connects the session and checks versions, which decides whether "Виконати" is enabled. RunUpdate
 * prepares the backup, verifies, waits out other sessions, backs up and runs the update under the
 * progress display, then takes one of two endings. The engine's progress calls, the face's events
 * and the endings share HasErrors, BackupMade and ErrorFileSavedFlag; a failed run can close only
 * after the user saves the error file or chooses to exit.
 */
#include "runner/PatchExecutor.h"

#include "core/FileUtils.h"
#include "core/StringUtils.h"
#include "core/UpdatePatchHelpers.h"
#include "db/DmMain.h"
#include "runner/Verification.h"
#include "ui/FileDialog.h"
#include "ui/MessagePump.h"
#include "ui/MsgDlg.h"
#include "ui/Progress.h"
#include "ui/ProgressHelper.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace tarvel {
namespace fs = std::filesystem;

namespace {

const char* const kPatchFileName = "patch.pdt";
const char* const kReportFileName = "patch.pdt.out";

const char* const kReadyText = "Все готово для оновлення %PROG_NAME% до версії %NEXT_VERSION%";
const char* const kAlreadyInstalledText =
    "На сервері БД вже встановлено %PROG_NAME% %NEXT_VERSION%.";
const char* const kOtherSessionsText =
    "До сервера існує з'єднання з іншої програми.\r\nЗакрийте усі програми, що під'єднані до "
    "даного сервера";
const char* const kBackupMadeText = "Підготовано резервну копію БД.";
const char* const kBackupNotMadeText = "Резервне копіювання не виконано.";
const char* const kRunningText = "Оновлення триває";
const char* const kSucceededText = "Модифікація успішно виконана";
const char* const kFailedText = "При модифікації виникли помилки.";
const char* const kFailedRestoredText =
    "При модифікації виникли помилки!\r\nБазу данних успішно відновленно з резервної копії.";
const char* const kSendReportText =
    "Для подолання проблеми передайте файл %LOG_FILE% до технічної підтримки.";
const char* const kCloseQuestionText =
    "Увага!\r\nПри модифікації виникли помилки.\r\nПісля виходу з програми журнал виконання "
    "модифікації буде видалено, тому\r\nрекомендується зберегти файл помилки зараз.";
const char* const kSavingBackupCaption = "Збереження архівної копії...";
const char* const kSavingErrorFileCaption = "Збереження файлу помилки...";
const char* const kErrorFileSavedText = "Файл помилки збережено в %s";
const char* const kBackupCopySavedText = "Резервна копія БД збережена в %s";
const char* const kErrorFileNotSavedText =
    "Помилка збереження файлу помилки!\r\nФайл помилки %s не збережено.";
const char* const kSaveErrorFileTitle = "Збереження файлу помилку";
const char* const kTotalProgressLabel = "Прогрес загалом";
const char* const kDetailProgressLabel = "Підготування до модифікації";

// The values the two custom buttons return, compared in FormClose; any other answer keeps the
// window open.
constexpr std::int32_t kSaveResult = 91;
constexpr std::int32_t kExitResult = 92;
// Dots cycles 0 to 4, so the running status carries from zero to four trailing dots.
constexpr std::int32_t kBusyDotStates = 5;
// Up to 30 checks with a 100 ms pause between consecutive ones: 29 pauses, about 2.9 seconds plus
// the checks' own time.
constexpr int kSessionChecks = 30;
constexpr std::chrono::milliseconds kSessionCheckPause{100};

// A session whose client has just closed it (the Verifier's, a moment ago) stays in the server's
// list until its server process has gone, which takes a moment; only a session still there after
// a few seconds belongs to another program.
bool NoOtherSessionsOnceEndingOnesLeft(TOracleSession& session, const std::string& userName) {
    // The check comes before the pause, so when check 30 fails it returns false without a final
    // sleep.
    for (int check = 1;; ++check) {
        if (CheckOtherSessions(session, userName))
            return true;
        if (check == kSessionChecks)
            return false;
        std::this_thread::sleep_for(kSessionCheckPause);
    }
}

} // namespace

TfrmPatchExecutor::TfrmPatchExecutor(TOracleSessionEx& session, IPatchWindowView& view,
                                     TPatchExecutorParts parts)
    : TfrmUtilitesUpdateExecute(session), Face(view), Parts(std::move(parts)),
      PatchParams(std::make_unique<TPatchExecutorParams>()) {
    Face.ShowPage(TPatchPage::tsInfo);
    // Folder is set before the try, so the cleanup in the catch knows what to remove; if making
    // the folder raises, there is nothing to clean.
    Folder = TUpdateUtils::CreateWorkingFolder();
    try {
        // The archive file must exist here before Archive is pointed at it below.
        Parts.Resources->SaveToFile(kResPatch, Folder / kPatchFileName);
        LoadPatchParams(*PatchParams, Folder, *Parts.Resources);

        SetApplicationTitle(PatchParams->FormCaption);
        Face.SetTexts(PatchParams->FormCaption,
                      TUpdateUtils::DecodeLineBreaks(PatchParams->VersionCaption),
                      TUpdateUtils::DecodeLineBreaks(PatchParams->VersionDetail));
        Archive.SetArchiveFile((Folder / kPatchFileName).string());
        Archive.ReportFile = (Folder / kReportFileName).string();
        Archive.ArchivePassword = PatchParams->PackagePassword;
        // ServiceScripts is filled only when the release carries a string table; otherwise it
        // keeps its previous value.
        if (Parts.Resources->Contains(kResStringTable))
            ServiceScripts = DecodeStringTable(Parts.Resources->Read(kResStringTable));
        session.LogonUsername = PatchParams->SchemeLogin;
        session.LogonPassword = PatchParams->SchemePassword;
        session.LogonDatabase.clear();

        const TPatchProgressControls controls = Face.ProgressControls();
        // The face may hand out null labels, so each one is tested before use.
        if (controls.TotalLabel)
            controls.TotalLabel->SetText(kTotalProgressLabel);
        if (controls.DetailLabel)
            controls.DetailLabel->SetText(kDetailProgressLabel);

        Preference.ModuleUserName = session.LogonUsername;
        ModuleUserName = Preference.ModuleUserName;
        // The backup helper is made only after the session, parameters and folder are filled,
        // because it is built over this window. SetEvents comes last, so no user action reaches a
        // half-built object.
        BackupHelper = Parts.MakeBackup(*this);
        Face.SetEvents(this);
    } catch (...) {
        RemoveWorkingFolder();
        throw;
    }
}

// Events are disconnected first, so the face routes nothing to an object being torn down. The
// helper is freed before the folder is removed, since its archive lives there.
TfrmPatchExecutor::~TfrmPatchExecutor() {
    Face.SetEvents(nullptr);
    ReleaseProgress();
    BackupHelper.reset();
    RemoveWorkingFolder();
}

void TfrmPatchExecutor::RemoveWorkingFolder() {
    // Only the three known files are deleted by name.
    for (const char* name : {kPatchFileName, kPatchParamsFileName.data(), kReportFileName})
        DeleteFileForce(Folder / name);
    // Only an empty folder goes: whatever else is left there is not ours to delete.
    std::error_code ignored;
    // This overload reports through `ignored` instead of raising, so a folder that is missing or
    // still holds files stays where it is, and the destructor does not raise.
    fs::remove(Folder, ignored);
}

bool TfrmPatchExecutor::ConnectAndPrepare() {
    if (!ConnectMainSession(Session(), PatchParams->ProgName))
        return false;
    PrepareUpdate();
    return true;
}

void TfrmPatchExecutor::PrepareUpdate() {
    OpenUpdateArchive();
    std::string message;
    // CheckVersions may leave `message` empty even when it fails. The already-installed text
    // covers that case below.
    const bool ok = CheckVersions(message);
    Face.SetRunEnabled(ok);
    const std::vector<std::string> names{"%PROG_NAME%", "%NEXT_VERSION%"};
    const std::vector<std::string> values{PatchParams->ProgName, LastVersion()};
    std::string status;
    // A passed check gives the ready text with %PROG_NAME% set to ProgName and %NEXT_VERSION% set
    // to LastVersion(). A failed check gives its own message, or the already-installed text when
    // there is none.
    if (ok)
        status = ReplacePlaceholders(kReadyText, names, values);
    else if (!message.empty())
        status = message;
    else
        status = ReplacePlaceholders(kAlreadyInstalledText, names, values);
    Face.SetStatus(status);
    AddLogLine(status);
}

// Each of the three refusals returns before anything is backed up or changed, leaving RunOutcome
// at Refused.
void TfrmPatchExecutor::RunUpdate() {
    if (!BackupHelper->PrepareBackup()) {
        RunOutcome = TPatchOutcome::Refused;
        return;
    }
    std::string verifierError;
    if (!Parts.RunVerification(*this, verifierError)) {
        RunOutcome = TPatchOutcome::Refused;
        MsgDlg(VerificationRefusal(verifierError), TMsgKind::mkError, MsgButtons({btOk}));
        return;
    }
    // This check comes after the verification because the verifier's own session closes just
    // before it. That is why a few seconds of retries are needed.
    if (!NoOtherSessionsOnceEndingOnesLeft(Session(), Archive.Descriptor.UserName)) {
        RunOutcome = TPatchOutcome::Refused;
        MsgDlg(kOtherSessionsText, TMsgKind::mkError, MsgButtons({btOk}));
        return;
    }
    SelectVersions();

    // An error escaping the backup ends the run as a failure, never as a success: the update
    // does not start on a server in an unknown state.
    bool backupFailed = false;
    // Only std::exception is caught here. Anything else leaves through RunWithProgress, which
    // shows the log page and rethrows.
    RunWithProgress([this, &backupFailed] {
        try {
            BackupMade = BackupHelper->Backup();
        } catch (const std::exception& error) {
            backupFailed = true;
            BackupMade = false;
            MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
        }
        AddLogLine(BackupMade ? kBackupMadeText : kBackupNotMadeText);
    });
    // Otherwise HasErrors, as ExecuteUpdate leaves it, decides the ending below.
    if (backupFailed)
        HasErrors = true;
    else
        RunWithProgress([this] { ExecuteUpdate(); });

    if (HasErrors)
        FailedEnding();
    else
        SucceededEnding();
}

// The window is hidden so the success message stands alone. Close then goes through FormClose,
// which answers true because HasErrors is false.
void TfrmPatchExecutor::SucceededEnding() {
    RunOutcome = TPatchOutcome::Succeeded;
    Face.HideWindow();
    MsgDlg(kSucceededText, TMsgKind::mkInformation, MsgButtons({btOk}));
    Face.Close();
}

// restored stays false when no backup was made, when Restore answers false, or when it raises. The
// last case shows the error first.
void TfrmPatchExecutor::FailedEnding() {
    bool restored = false;
    RunWithProgress([this, &restored] {
        // Restoring without a fresh backup would put back whatever archive sits under that name.
        if (!BackupMade)
            return;
        try {
            restored = BackupHelper->Restore();
        } catch (const std::exception& error) {
            MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
        }
    });
    RunOutcome = restored ? TPatchOutcome::FailedRestored : TPatchOutcome::FailedNotRestored;
    const char* const text = restored ? kFailedRestoredText : kFailedText;
    MsgDlg(text, TMsgKind::mkError, MsgButtons({btOk}));
    Face.SetStatus(text);
    AddLogLine(text);

    // The details are expanded so the log becomes visible, but only when they are not already
    // down.
    if (!Face.DetailsDown()) {
        Face.SetDetailsDown(true);
        Face.ApplyLayout(true);
    }
    // The report path is taken from Archive.ReportFile at this moment, the same file SaveErrorFile
    // later copies.
    AddLogLine(ReplacePlaceholders(kSendReportText, {"%LOG_FILE%"}, {Archive.ReportFile}));
    // "Детальніше" is disabled so the user cannot collapse the log away after a failure.
    Face.SetDetailsEnabled(false);
}

// The face's progress controls are attached again on each call, so each piece of work reports into
// them.
void TfrmPatchExecutor::RunWithProgress(const std::function<void()>& work) {
    const TPatchProgressControls controls = Face.ProgressControls();
    AttachProgress(controls.TotalBar, controls.DetailBar, controls.TotalLabel, "", "", nullptr,
                   controls.DetailLabel);
    Face.ShowPage(TPatchPage::tsProgress);
    Face.SetRunEnabled(false);
    Face.ShowProgressDisplay();
    try {
        work();
    } catch (...) {
        Face.ShowPage(TPatchPage::tsLog);
        throw;
    }
    // The log page is shown on both a normal return and an exception.
    Face.ShowPage(TPatchPage::tsLog);
}

// Channels other than pcTotal and pcDetail only advance the busy status. The answer is true in
// every case.
bool TfrmPatchExecutor::ShowStep(const std::string& text, int position, TProgressChannel channel) {
    if (channel == pcTotal)
        SetTotalText(text, position);
    else if (channel == pcDetail)
        SetDetailText(text, position);
    ShowBusyStatus();
    return true;
}

void TfrmPatchExecutor::SetStepRange(int minimum, int maximum, TProgressChannel channel,
                                     int position) {
    if (channel == pcTotal)
        SetTotalProgress(minimum, maximum, position);
    else if (channel == pcDetail)
        SetDetailProgress(minimum, maximum, position);
    ShowBusyStatus();
}

void TfrmPatchExecutor::ShowBusyStatus() {
    // With Dots at 3, the status is kRunningText followed by three dots; Dots then becomes 4, and
    // after that 0.
    Face.SetStatus(kRunningText + std::string(static_cast<std::size_t>(Dots), '.'));
    Dots = (Dots + 1) % kBusyDotStates;
    Face.RepaintProgress();
    // Pending events are processed here, so the face repaints and stays responsive during a long
    // step.
    ProcessMessages();
}

// A cancelled dialog, or a target refused by CheckSaveFileName, answers false before anything is
// written.
bool TfrmPatchExecutor::SaveErrorFile() {
    TSaveDialogRequest request;
    request.Title = kSaveErrorFileTitle;
    request.InitialDir = Parts.ProgramFolder.string();
    request.FileName = fs::path(Archive.ReportFile).filename().string();
    const std::optional<std::string> chosen = Parts.FileDialog->SaveFileName(request);
    if (!chosen)
        return false;
    const fs::path target(*chosen);
    if (Parts.CheckSaveFileName && !Parts.CheckSaveFileName(target))
        return false;

    TBusyWindowScope hideBusy;
    TProgressHelper::Show(kSavingBackupCaption);
    const fs::path backupCopy =
        target.parent_path() / ("Backup_" + PatchParams->SchemeLogin + Parts.Today() + ".bkp");
    BackupHelper->CopyBackupTo(backupCopy);
    TProgressHelper::SetCaption(kSavingErrorFileCaption);

    std::error_code error;
    // Overwriting is allowed because CheckSaveFileName has already dealt with an existing target.
    // A failure comes back in `error` instead of raising.
    fs::copy_file(Archive.ReportFile, target, fs::copy_options::overwrite_existing, error);
    if (!error) {
        AddLogLine(FormatText(kErrorFileSavedText, {target.string()}));
        // The copy of the backup is not checked by the helper; claim it only when it is there.
        if (fs::exists(backupCopy))
            AddLogLine(FormatText(kBackupCopySavedText, {backupCopy.string()}));
        return true;
    }
    TProgressHelper::Hide();
    const std::string text = FormatText(kErrorFileNotSavedText, {target.string()});
    MsgDlg(text, TMsgKind::mkError, MsgButtons({btOk}));
    AddLogLine(text);
    return false;
}

void TfrmPatchExecutor::FormShow() {
    Face.SetDetailsDown(false);
    Face.ApplyLayout(false);
}

void TfrmPatchExecutor::DetailsClick(bool down) {
    Face.ApplyLayout(down);
}

void TfrmPatchExecutor::btnSaveLogClick() {
    // SaveErrorFile is called first, so the || never skips it. Once one save has succeeded, a
    // later failed save does not clear the flag.
    ErrorFileSavedFlag = SaveErrorFile() || ErrorFileSavedFlag;
}

void TfrmPatchExecutor::btnExitClick() {
    Face.Close();
}

// Without errors, or after a successful save, the window closes at once. Otherwise the user must
// choose.
bool TfrmPatchExecutor::FormClose() {
    if (!HasErrors || ErrorFileSavedFlag)
        return true;
    const std::uint16_t result =
        MsgDlgCustom(kCloseQuestionText, TMsgKind::mkConfirmation,
                     {{0, "&Зберегти", 0x50, kSaveResult}, {0, "&Вихід", 0x44, kExitResult}});
    if (result == kSaveResult) {
        // A cancelled or failed save answers false, which keeps the window open.
        ErrorFileSavedFlag = SaveErrorFile();
        return ErrorFileSavedFlag;
    }
    return result == kExitResult;
}

// Passes on the same four controls the face hands out, in the host's structure.
TProgressWindowControls TfrmPatchExecutor::ProgressWindow() {
    const TPatchProgressControls controls = Face.ProgressControls();
    return {controls.TotalBar, controls.DetailBar, controls.TotalLabel, controls.DetailLabel};
}

// The window keeps its own copy, so Log() does not depend on the face.
void TfrmPatchExecutor::AddLogLine(const std::string& line) {
    LogLines.push_back(line);
    Face.AddLogLine(line);
}

} // namespace tarvel
