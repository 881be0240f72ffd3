// The patch window's run sequence against the fixture's server, with the release packed by the
// release builder and the face, backup helper and verification as scripted doubles.
#include "runner/PatchExecutor.h"

#include "DemoProduct.h"
#include "PatchWindowDoubles.h"
#include "PgCluster.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestRelease.h"
#include "UpdateFolder.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "db/DmMain.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// Packed into every release as its PackagePassword parameter; no test reads it back.
const char* const kPackagePassword = "K7QX2M9ZT4WB8RJ5NC3VD6HY1PLF0G";
// Expected status and sole log line once ConnectAndPrepare finds the demo schema ready for this
// update; several tests compare against it.
const char* const kReadyText = "Все готово для оновлення Школа до версії 1.0.4.0";
// Failure text when the run failed and Restore returned true; it is shown as a dialog, set as the
// status and logged second to last.
const char* const kRestoredText =
    "При модифікації виникли помилки!\r\nБазу данних успішно відновленно з резервної копії.";
// Failure text when Restore returned false or was never reached, as when the backup itself threw.
const char* const kNotRestoredText = "При модифікації виникли помилки.";
// Success text, shown as an information dialog before the window hides and closes.
const char* const kSuccessText = "Модифікація успішно виконана.";

// Each test gets a freshly loaded demo schema, its own copy of the update folder and one set of
// doubles; the counters on Backup and Verifications add up over every window a test makes.
class PatchExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reloads the demo schema so each test starts from the installed version that the refusal
        // tests expect to remain, 1.0.2.0.
        LoadDemoSchema(Cluster);
        // Copies the demo update into a folder of its own, so a test can add a failing script
        // without touching the source.
        Update.CopyFrom(DemoUpdateDir());
    }

    // Tests edit these entries by position: index 4 is SchemeLogin and index 5 SchemePassword, so
    // an entry inserted above them shifts both; '#13#10' in the captions is expected to reach the
    // view as CR LF.
    TNamedTexts Params() const {
        return {{"ProgName", "Школа"},
                {"FormCaption", "Модифікація Школа"},
                {"VersionCaption", "Модифікація#13#10до версії 1.0.4.0"},
                {"VersionDetail", "Перший рядок#13#10другий рядок"},
                {"SchemeLogin", TPgCluster::OwnerUser},
                {"SchemePassword", TPgCluster::OwnerPassword},
                {"PackagePassword", kPackagePassword},
                {"IsNeedVerify", "0"},
                {"Engine", "postgresql"}};
    }

    // Packs the release from the update folder and makes the window over it.
    std::unique_ptr<TfrmPatchExecutor> MakeWindow(const TNamedTexts& params) {
        // The counter gives each window its own release folder (release1, release2, ...), since
        // one test may build several windows and no two share a release.
        const fs::path release = Work / ("release" + std::to_string(++Releases));
        // The running test binary, found through /proc/self/exe, is packed together with this
        // test's update folder and the given parameters.
        PackTestRelease(
            {fs::read_symlink("/proc/self/exe"), Update.Path(), {}, params, {}, {}, {}, release});
        TPatchExecutorParts parts;
        parts.Resources = std::make_shared<TResourceBundle>(release);
        // The window owns what MakeBackup returns, so it gets a proxy; calls and counters land on
        // the fixture's Backup, which outlives every window.
        parts.MakeBackup = [this](TfrmPatchExecutor&) {
            return std::make_unique<TBackupProxy>(Backup);
        };
        // Counts each call, runs the test's hook if one is set, then hands back VerifierError and
        // VerifierPasses; the hook lets a test act at the moment verification happens.
        parts.RunVerification = [this](TfrmPatchExecutor&, std::string& errorText) {
            ++Verifications;
            if (DuringVerification)
                DuringVerification();
            errorText = VerifierError;
            return VerifierPasses;
        };
        parts.FileDialog = &FileDialog;
        // Becomes the file dialog's initial folder, as the closing test checks.
        parts.ProgramFolder = Work.Path();
        // A fixed day string, so the name of the dated backup copy is predictable.
        parts.Today = [] { return std::string("17.08.2009"); };
        // The window logs on through the module's main session, which tests later inspect and
        // disconnect.
        return std::make_unique<TfrmPatchExecutor>(Module.ossnMain, View, std::move(parts));
    }
    std::unique_ptr<TfrmPatchExecutor> MakeWindow() { return MakeWindow(Params()); }

    // A window connected and prepared, ready to run.
    std::unique_ptr<TfrmPatchExecutor> ReadyWindow() {
        // EXPECT rather than ASSERT: a failed preparation is reported, but the window is still
        // returned and the caller's own checks still run.
        auto window = MakeWindow();
        EXPECT_TRUE(window->ConnectAndPrepare());
        EXPECT_TRUE(View.RunEnabled);
        return window;
    }

    // Reads the version as the admin through the schema-qualified table, apart from the session
    // the window uses.
    std::string InstalledVersion() const {
        return Cluster.QueryAsAdmin(
            "select setting_value from velmora.dict_setting where setting_id = "
            "'PROGRAM_VERSION'");
    }
    // Only the texts of the dialogs shown, in order, for ElementsAre comparisons.
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const TMsgDialogRequest& request : Dialogs.Shown)
            texts.push_back(request.Text);
        return texts;
    }

    // One cluster serves all tests; SetUp reloads its schema.
    TPgCluster& Cluster = TPgCluster::Get();
    TScriptedDialogs Dialogs;
    TTempDir Work;
    TUpdateFolder Update;
    TdmMain Module{TDbEngine::PostgreSQL};
    TRecordingView View;
    TScriptedBackup Backup;
    TScriptedFileDialog FileDialog;
    // Releases packed so far in this test; see MakeWindow.
    int Releases = 0;
    int Verifications = 0;
    // Run inside the verification callback when set.
    std::function<void()> DuringVerification;
    // What the scripted verification returns and the error text it hands back; the refusal test
    // changes and restores them.
    bool VerifierPasses = true;
    std::string VerifierError;
};

TEST_F(PatchExecutorTest, ReadyWindowShowsTheReleaseAndClosesWithoutQuestionRemovingItsFolder) {
    auto window = MakeWindow();
    // The working folder exists as soon as the window is built, before any connection.
    const fs::path folder = window->WorkingFolder();
    // The package is unpacked into the folder, and the parameters file is not left beside it.
    EXPECT_TRUE(fs::exists(folder / "patch.pdt"));
    EXPECT_FALSE(fs::exists(folder / "PatchParams.ini"));
    // Masked with perms::all, the mode must equal owner_all exactly: only the owner may read,
    // write or enter the folder.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(View.Caption, "Модифікація Школа");
    EXPECT_EQ(View.Heading, "Модифікація\r\nдо версії 1.0.4.0");
    EXPECT_EQ(View.Detail, "Перший рядок\r\nдругий рядок");
    EXPECT_EQ(View.TotalLabel.Text, "Прогрес загалом");
    EXPECT_EQ(View.DetailLabel.Text, "Підготування до модифікації");
    // Building the window already sets the session's login from SchemeLogin.
    EXPECT_EQ(Module.ossnMain.LogonUsername, TPgCluster::OwnerUser);
    // The window registers itself as the view's event sink.
    EXPECT_EQ(View.Events, window.get());

    ASSERT_TRUE(window->ConnectAndPrepare());
    EXPECT_TRUE(View.RunEnabled);
    EXPECT_EQ(View.Status(), kReadyText);
    EXPECT_THAT(View.Log, ElementsAre(kReadyText));

    // FormShow leaves the details collapsed and DetailsClick(true) expands them, each adding one
    // Layouts entry.
    window->FormShow();
    EXPECT_FALSE(View.DetailsIsDown);
    EXPECT_THAT(View.Layouts, ElementsAre(false));
    window->DetailsClick(true);
    EXPECT_THAT(View.Layouts, ElementsAre(false, true));

    // Close goes through the window's FormClose; with no run made it closes without any dialog.
    View.Close();
    EXPECT_TRUE(View.Closed);
    EXPECT_TRUE(Dialogs.Shown.empty());
    // Destroying the window removes its working folder and clears the view's event sink.
    window.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(View.Events, nullptr);
}

// One window per installed version: a version equal to the target gives the already-installed
// status, and one below the range gives the out-of-range status; both leave Run disabled.
TEST_F(PatchExecutorTest, InstalledVersionOutsideTheRangeDisablesRun) {
    const struct {
        const char* Installed;
        const char* Status;
    } cases[] = {
        {"1.0.4.0", "На сервері БД вже встановлено Школа 1.0.4.0."},
        {"1.0.1.0", "Поточна версія продукту не потрапляє в діапазон модифікації"},
    };
    for (const auto& c : cases) {
        // The version is changed before the window is made, so ConnectAndPrepare reads the new
        // value.
        Cluster.ExecAsOwner(std::string("update dict_setting set setting_value = '") + c.Installed +
                            "' where setting_id = 'PROGRAM_VERSION'");
        // A fresh recorder per case, so Log holds only this case's line.
        View = TRecordingView();
        auto window = MakeWindow();
        // ConnectAndPrepare still returns true: the connection worked even though the version
        // rules the run out.
        ASSERT_TRUE(window->ConnectAndPrepare());
        EXPECT_FALSE(View.RunEnabled) << c.Installed;
        EXPECT_EQ(View.Status(), c.Status);
        EXPECT_THAT(View.Log, ElementsAre(c.Status));
        // Both cases share the module's session; disconnecting it lets the next window connect
        // anew.
        Module.ossnMain.SetConnected(false);
    }
}

TEST_F(PatchExecutorTest, FailedConnectionShowsItsMessageAndDoesNotPrepare) {
    TNamedTexts params = Params();
    // Index 5 is SchemePassword, so the logon is refused.
    params[5].second = "wrong password";
    auto window = MakeWindow(params);
    // The failure returns false and shows one dialog naming both the connection problem and the
    // product, and no status is set.
    EXPECT_FALSE(window->ConnectAndPrepare());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_THAT(Dialogs.Shown[0].Text, HasSubstr("Неможливо встановити з'єднання з БД"));
    EXPECT_THAT(Dialogs.Shown[0].Text, HasSubstr("обслуговування Школа"));
    EXPECT_TRUE(View.Statuses.empty());
}

// After a full run the target version is installed, with one prepare, one backup and one
// verification, no restore, and the window hidden and closed after the information dialog.
TEST_F(PatchExecutorTest, SuccessfulRunUpdatesAndClosesWithTheSuccessMessage) {
    auto window = ReadyWindow();
    window->RunUpdate();

    EXPECT_EQ(InstalledVersion(), "1.0.4.0");
    EXPECT_EQ(window->Outcome(), TPatchOutcome::Succeeded);
    EXPECT_EQ(Backup.Prepares, 1);
    EXPECT_EQ(Backup.Backups, 1);
    EXPECT_EQ(Backup.Restores, 0);
    EXPECT_EQ(Verifications, 1);
    EXPECT_THAT(DialogTexts(), ElementsAre(kSuccessText));
    EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkInformation);
    EXPECT_TRUE(View.Hidden);
    EXPECT_TRUE(View.Closed);
    EXPECT_FALSE(View.RunEnabled);
    // Only two lines are logged on success: the ready text and the backup notice.
    EXPECT_THAT(View.Log, ElementsAre(kReadyText, "Підготовано резервну копію БД."));
    // The pages go info, progress, log and then progress, log again, matching the two progress
    // displays.
    EXPECT_THAT(View.Pages,
                ElementsAre(TPatchPage::tsInfo, TPatchPage::tsProgress, TPatchPage::tsLog,
                            TPatchPage::tsProgress, TPatchPage::tsLog));
    EXPECT_EQ(View.ProgressShows, 2);
    // Statuses[0] is the ready text, so the second status is the first busy one.
    EXPECT_THAT(View.Statuses[1], HasSubstr("Оновлення триває"));
}

// The Verifier's own session, closed just before the check, may still be leaving the server; a
// session that ends a moment after the check begins stands for it.
TEST_F(PatchExecutorTest, SessionEndingAsTheCheckBeginsIsNotAnotherProgram) {
    // A second session as the owner, open before the run starts.
    TOracleSessionEx ending(TDbEngine::PostgreSQL);
    ending.LogonUsername = TPgCluster::OwnerUser;
    ending.LogonPassword = TPgCluster::OwnerPassword;
    ending.SetConnected(true);
    std::thread closer;
    // Set up inside the verification callback, so the session is still open when verification
    // returns and drops 300 ms later; the run must still succeed.
    DuringVerification = [&] {
        closer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ending.SetConnected(false);
        });
    };
    auto window = ReadyWindow();
    window->RunUpdate();
    // closer holds a thread only if verification ran, and joining an empty std::thread throws
    // std::system_error; the join also comes before ending, which the thread uses, leaves scope.
    closer.join();
    EXPECT_EQ(window->Outcome(), TPatchOutcome::Succeeded);
    EXPECT_EQ(InstalledVersion(), "1.0.4.0");
}

TEST_F(PatchExecutorTest, BackupNotMadeIsLoggedAndTheUpdateStillRuns) {
    // Backup returns false without throwing: the run logs that no backup was made and goes on.
    Backup.BackupResult = false;
    auto window = ReadyWindow();
    window->RunUpdate();
    EXPECT_EQ(InstalledVersion(), "1.0.4.0");
    EXPECT_THAT(View.Log, testing::Contains("Резервне копіювання не виконано."));
    EXPECT_EQ(window->Outcome(), TPatchOutcome::Succeeded);
}

// Three refusals, each in its own block with its own window; the Backup and Verifications counters
// carry across blocks, and each block restores whatever it changed.
TEST_F(PatchExecutorTest, RefusalsBeforeTheRunLeaveTheWindowReady) {
    {
        // A failed prepare refuses the run before verification and without any dialog.
        Backup.PrepareResult = false;
        auto window = ReadyWindow();
        window->RunUpdate();
        EXPECT_EQ(Verifications, 0);
        EXPECT_TRUE(Dialogs.Shown.empty());
        EXPECT_EQ(window->Outcome(), TPatchOutcome::Refused);
        Backup.PrepareResult = true;
    }
    {
        VerifierPasses = false;
        // The verifier's text starts with two CR LF pairs and is appended as it is to the fixed
        // refusal sentence, which gives the blank line in the expected dialog.
        VerifierError = "\r\n\r\nПомилка зовнішньої бібліотеки валідації!\r\nМетод перевірки не "
                        "знайдено.";
        auto window = ReadyWindow();
        window->RunUpdate();
        EXPECT_THAT(DialogTexts(), ElementsAre("Встановлена версія програми не задовольняє вимогам "
                                               "модифікації.\r\n\r\nПомилка зовнішньої бібліотеки "
                                               "валідації!\r\nМетод перевірки не знайдено."));
        EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkError);
        // No backup is taken and Run stays enabled, so the run can be tried again.
        EXPECT_EQ(Backup.Backups, 0);
        EXPECT_TRUE(View.RunEnabled);
        VerifierPasses = true;
        // Cleared so that the next block's DialogTexts holds only its own dialog.
        Dialogs.Shown.clear();
    }
    {
        // The other session opens after ConnectAndPrepare, so preparing still reports ready and
        // only RunUpdate sees the session.
        auto window = ReadyWindow();
        TOracleSessionEx other(TDbEngine::PostgreSQL);
        other.LogonUsername = TPgCluster::OwnerUser;
        other.LogonPassword = TPgCluster::OwnerPassword;
        other.SetConnected(true);
        window->RunUpdate();
        EXPECT_THAT(DialogTexts(), ElementsAre("До сервера існує з'єднання з іншої "
                                               "програми.\r\nЗакрийте усі програми, що "
                                               "під'єднані до даного сервера."));
        EXPECT_EQ(Backup.Backups, 0);
        EXPECT_TRUE(View.RunEnabled);
        EXPECT_EQ(window->Outcome(), TPatchOutcome::Refused);
    }
    // None of the three refusals changed the demo schema's version.
    EXPECT_EQ(InstalledVersion(), "1.0.2.0");
}

TEST_F(PatchExecutorTest, FailedRunRestoresAndShowsTheLogPage) {
    // A script that cannot run makes the update fail; the same folder serves both passes.
    Update.Write("Upd1.0.4.0/900_broken.sql", "insert into no_such_table values (1);\n");
    // One pass with Restore returning true and one with false; the schema, the view and the
    // dialogs are reset each time.
    for (const bool restored : {true, false}) {
        // Restore is scripted, so reloading the schema is what undoes whatever the failed run
        // left.
        LoadDemoSchema(Cluster);
        View = TRecordingView();
        Dialogs.Shown.clear();
        Backup.RestoreResult = restored;
        auto window = ReadyWindow();
        window->RunUpdate();

        const char* const text = restored ? kRestoredText : kNotRestoredText;
        EXPECT_EQ(window->Outcome(),
                  restored ? TPatchOutcome::FailedRestored : TPatchOutcome::FailedNotRestored);
        EXPECT_THAT(DialogTexts(), ElementsAre(text));
        EXPECT_EQ(View.Status(), text);
        // The failure text is second to last; the last line points support at the run report in
        // the working folder.
        ASSERT_GE(View.Log.size(), 2u);
        EXPECT_EQ(View.Log[View.Log.size() - 2], text);
        EXPECT_EQ(View.Log.back(), "Для подолання проблеми передайте файл " +
                                       (window->WorkingFolder() / "patch.pdt.out").string() +
                                       " до технічної підтримки.");
        EXPECT_EQ(View.Pages.back(), TPatchPage::tsLog);
        // After a failure the details are pressed and expanded but cannot be toggled, Run is off,
        // and the window stays visible and open.
        EXPECT_TRUE(View.DetailsIsDown);
        EXPECT_THAT(View.Layouts, ElementsAre(true));
        EXPECT_FALSE(View.DetailsEnabled);
        EXPECT_FALSE(View.RunEnabled);
        EXPECT_FALSE(View.Hidden);
        EXPECT_FALSE(View.Closed);
        EXPECT_TRUE(fs::exists(window->WorkingFolder() / "patch.pdt.out"));
    }
    // One restore per pass.
    EXPECT_EQ(Backup.Restores, 2);
}

TEST_F(PatchExecutorTest, ErrorsEscapingBackupOrRestoreEndAsFailures) {
    // The server did not start again after the backup: the update must not run, and no
    // success message may follow.
    Backup.BackupFailure = [] { throw ENotStartServer("Сервер БД не запущено"); };
    {
        auto window = ReadyWindow();
        window->RunUpdate();
        EXPECT_EQ(InstalledVersion(), "1.0.2.0");
        EXPECT_EQ(Backup.Restores, 0);
        EXPECT_THAT(DialogTexts(), ElementsAre("Сервер БД не запущено.", kNotRestoredText));
        EXPECT_EQ(window->Outcome(), TPatchOutcome::FailedNotRestored);
        // HasErrors is set, and the no-backup notice is logged just as for a backup that returned
        // false.
        EXPECT_TRUE(window->HasErrors);
        EXPECT_THAT(View.Log, testing::Contains("Резервне копіювання не виконано."));
        EXPECT_FALSE(View.DetailsEnabled);
        EXPECT_FALSE(View.Closed);
    }
    // Second case: the backup works, the broken script fails the run and Restore throws.
    Backup.BackupFailure = nullptr;
    Backup.RestoreFailure = [] { throw Exception("Архів пошкоджено"); };
    Update.Write("Upd1.0.4.0/900_broken.sql", "insert into no_such_table values (1);\n");
    Dialogs.Shown.clear();
    View = TRecordingView();
    auto window = ReadyWindow();
    window->RunUpdate();
    // Restore counts before its hook throws, so the throwing call still makes the count one.
    EXPECT_EQ(Backup.Restores, 1);
    EXPECT_THAT(DialogTexts(), ElementsAre("Архів пошкоджено.", kNotRestoredText));
    // A throwing restore ends the same way as one that returns false.
    EXPECT_EQ(window->Outcome(), TPatchOutcome::FailedNotRestored);
}

TEST_F(PatchExecutorTest, ClosingAfterAFailureAsksAndKeepsTheWindowUntilSavedOrLeft) {
    // Fails the run, so closing afterwards must ask first.
    Update.Write("Upd1.0.4.0/900_broken.sql", "insert into no_such_table values (1);\n");
    auto window = ReadyWindow();
    window->RunUpdate();
    const fs::path report = window->WorkingFolder() / "patch.pdt.out";
    // Cleared so that only the closing dialogs are checked below.
    Dialogs.Shown.clear();

    // "&Зберегти", then the file dialog cancelled: the window stays.
    Dialogs.Answer(91);
    // The scripted answer picks saving, which opens the file dialog; its queue is empty, so the
    // save is cancelled and the window stays.
    window->btnExitClick();
    EXPECT_FALSE(View.Closed);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkConfirmation);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Увага!\r\nПри модифікації виникли помилки.\r\nПісля виходу з програми журнал "
              "виконання модифікації буде видалено, тому\r\nрекомендується зберегти файл "
              "помилки зараз.");
    ASSERT_EQ(Dialogs.Shown[0].Buttons.size(), 2u);
    EXPECT_EQ(Dialogs.Shown[0].Buttons[0].Caption, "&Зберегти");
    EXPECT_EQ(Dialogs.Shown[0].Buttons[0].Key, 0x50);
    EXPECT_EQ(Dialogs.Shown[0].Buttons[1].Caption, "&Вихід");
    EXPECT_EQ(Dialogs.Shown[0].Buttons[1].Key, 0x44);
    // One save request: the report's file name as the default, the program folder from MakeWindow
    // as the start folder, and no filter.
    ASSERT_EQ(FileDialog.Requests.size(), 1u);
    EXPECT_EQ(FileDialog.Requests[0].Title, "Збереження файлу помилку");
    EXPECT_EQ(FileDialog.Requests[0].FileName, "patch.pdt.out");
    EXPECT_EQ(FileDialog.Requests[0].InitialDir, Work.Path().string());
    EXPECT_TRUE(FileDialog.Requests[0].Filter.empty());

    // The dialog closed without a button: the window stays.
    Dialogs.Answer(mrCancel);
    // Closing through the view asks the same question, and a dialog closed without a button leaves
    // the window open.
    View.Close();
    EXPECT_FALSE(View.Closed);

    // "&Вихід": the window closes, and the run report goes with the working folder.
    Dialogs.Answer(92);
    // Leaving closes the window, and once it is destroyed the report has gone with its folder.
    View.Close();
    EXPECT_TRUE(View.Closed);
    const fs::path folder = window->WorkingFolder();
    window.reset();
    EXPECT_FALSE(fs::exists(report));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PatchExecutorTest, ErrorFileIsSavedWithTheDatedBackupCopy) {
    TNamedTexts params = Params();
    // Index 4 is SchemeLogin, which becomes part of the backup copy's name; the window never
    // connects here, so the login need not be valid.
    params[4].second = "brox";
    // The scripted backup really copies its Archive file when asked.
    Backup.WriteCopies = true;
    Backup.Archive = Work / "UpdateBackup.bkp";
    WriteFileBytes(Backup.Archive, "backup archive");
    auto window = MakeWindow(params);
    // No run is made, so the report is written by hand where a run would leave it.
    WriteFileBytes(window->WorkingFolder() / "patch.pdt.out", "run report");
    const fs::path target = Work / "support" / "x.out";
    fs::create_directories(target.parent_path());
    std::vector<std::string> busy;
    // For the rest of the test this is the busy window port, and busy records what it is shown.
    TRecordingBusyWindow busyWindow(busy);

    FileDialog.Answers.push_back(target.string());
    // Takes the queued path, copies the report there and puts the backup copy beside it, named
    // Backup_ followed by the login 'brox', the fixed day string and .bkp.
    window->btnSaveLogClick();
    EXPECT_TRUE(window->ErrorFileSaved());
    EXPECT_EQ(ReadFileBytes(target), "run report");
    const fs::path copy = target.parent_path() / "Backup_brox17.08.2009.bkp";
    EXPECT_EQ(ReadFileBytes(copy), "backup archive");
    EXPECT_THAT(View.Log, ElementsAre("Файл помилки збережено в " + target.string(),
                                      "Резервна копія БД збережена в " + copy.string()));
    // The busy window opens for the archive copy, changes its caption for the error file, then
    // hides.
    EXPECT_THAT(busy, ElementsAre("show Збереження архівної копії...",
                                  "caption Збереження файлу помилки...", "hide"));
    // Saved: closing asks nothing although the run had failed.
    window->HasErrors = true;
    EXPECT_TRUE(window->FormClose());
    EXPECT_TRUE(Dialogs.Shown.empty());

    // A target that cannot be written is reported; the flag keeps its earlier value.
    const fs::path missing = Work / "no such folder" / "y.out";
    FileDialog.Answers.push_back(missing.string());
    EXPECT_FALSE(window->SaveErrorFile());
    const std::string notSaved =
        "Помилка збереження файлу помилки!\r\nФайл помилки " + missing.string() + " не збережено.";
    EXPECT_THAT(DialogTexts(), ElementsAre(notSaved));
    EXPECT_EQ(View.Log.back(), notSaved);
    EXPECT_FALSE(busyWindow.Visible);
    EXPECT_TRUE(window->ErrorFileSaved());
}

TEST_F(PatchExecutorTest, BusyStatusCyclesThroughFiveDotStates) {
    auto window = MakeWindow();
    // Six calls alternating between the total and detail bars: the status gains one dot per call,
    // from none up to four, and the sixth call starts again with none.
    for (int i = 0; i < 6; ++i)
        window->ShowStep("крок", i, i % 2 == 0 ? pcTotal : pcDetail);
    EXPECT_THAT(View.Statuses,
                ElementsAre("Оновлення триває", "Оновлення триває.", "Оновлення триває..",
                            "Оновлення триває...", "Оновлення триває....", "Оновлення триває"));
    // Each call repaints the progress once.
    EXPECT_EQ(View.Repaints, 6);
}

} // namespace
} // namespace tarvel::test
