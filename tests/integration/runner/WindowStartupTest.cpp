// The start-up of window mode over the run sequence, with the face and the busy window recorded.
#include "runner/WindowStartup.h"

#include "DemoProduct.h"
#include "PatchWindowDoubles.h"
#include "PgCluster.h"
#include "TempDir.h"
#include "TestRelease.h"
#include "UpdateFolder.h"
#include "core/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Dialogs that note, in the same list as the busy window, when they were shown.
class TEventDialogs : public IMessageDialogPort {
public:
    // Like the busy window double, this is the message dialog port while it lives and restores the
    // earlier port when destroyed; each message dialog is answered mrOk, and error dialogs are
    // ignored.
    explicit TEventDialogs(std::vector<std::string>& events)
        : Events(events), Previous(SetMessageDialogPort(this)) {}
    ~TEventDialogs() override { SetMessageDialogPort(Previous); }
    TEventDialogs(const TEventDialogs&) = delete;
    TEventDialogs& operator=(const TEventDialogs&) = delete;

    std::uint16_t ShowMessageDlg(const TMsgDialogRequest& request) override {
        // The 'dialog ' prefix lets the shared list show where dialogs fall between the busy
        // window's show and hide.
        Events.push_back("dialog " + request.Text);
        return mrOk;
    }
    void ShowErrorDlg(const std::string&, const std::string&, const std::string&) override {}

private:
    std::vector<std::string>& Events;
    IMessageDialogPort* Previous;
};

class WindowStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadDemoSchema(Cluster);
        // One release for all tests, packed into Work/release from the demo update; tests that
        // change the parameters pack again over the same path.
        PackTestRelease({fs::read_symlink("/proc/self/exe"),
                         DemoUpdateDir(),
                         {},
                         Params,
                         {},
                         {},
                         {},
                         Work / "release"});
    }

    TWindowStartupParts Parts() {
        TWindowStartupParts parts;
        parts.IsServerInstalled = [this] { return ServerInstalled; };
        // Counts the views made; each view closes itself as soon as it is shown modally, logging
        // 'window' first, and the raw pointer stays valid because the lambda lives inside the view
        // it points to.
        parts.MakeView = [this] {
            ++Views;
            auto view = std::make_unique<TRecordingView>();
            // Shown modally, the window is closed by its user at once.
            view->OnShowModal = [this, view = view.get()] {
                Events.push_back("window");
                view->Close();
            };
            return view;
        };
        parts.Executor.Resources = std::make_shared<TResourceBundle>(Work / "release");
        // Notes the working folder when the window asks for its backup helper, so tests can check
        // afterwards that the folder is gone.
        parts.Executor.MakeBackup = [this](TfrmPatchExecutor& window) {
            Folder = window.WorkingFolder();
            return std::make_unique<TBackupProxy>(Backup);
        };
        // Verification always passes here.
        parts.Executor.RunVerification = [](TfrmPatchExecutor&, std::string&) { return true; };
        parts.Executor.FileDialog = &FileDialog;
        parts.Executor.Today = [] { return std::string("17.08.2009"); };
        return parts;
    }

    TPgCluster& Cluster = TPgCluster::Get();
    TTempDir Work;
    // Indexed by position: Params[3] is SchemePassword.
    TNamedTexts Params{{"ProgName", "Школа"},
                       {"FormCaption", "Модифікація"},
                       {"SchemeLogin", TPgCluster::OwnerUser},
                       {"SchemePassword", TPgCluster::OwnerPassword},
                       {"PackagePassword", "K7QX2M9ZT4WB8RJ5NC3VD6HY1PLF0G"},
                       {"Engine", "postgresql"}};
    std::vector<std::string> Events;
    // Busy and Dialogs both hold a reference to Events, so Events is declared above them; they
    // install their ports at construction and restore them in reverse order at the end.
    TRecordingBusyWindow Busy{Events};
    TEventDialogs Dialogs{Events};
    TScriptedBackup Backup;
    TScriptedFileDialog FileDialog;
    bool ServerInstalled = true;
    int Views = 0;
    fs::path Folder;
};

// The busy window is shown and hidden before the modal window, and closing that window without a
// run gives NotRun and removes the working folder.
TEST_F(WindowStartupTest, ReadyWindowShowsAfterTheBusyWindowAndItsFolderGoes) {
    const TStartupResult result = RunWindowStartup(Parts());
    EXPECT_EQ(result.End, TStartupEnd::WindowClosed);
    EXPECT_EQ(result.Outcome, TPatchOutcome::NotRun);
    EXPECT_THAT(Events, ElementsAre("show Підготовка до запуску...", "hide", "window"));
    EXPECT_FALSE(Busy.Visible);
    EXPECT_FALSE(fs::exists(Folder));
}

// No view is made, the only event is the refusal dialog, and the unattended exit code is 5.
TEST_F(WindowStartupTest, ServerNotInstalledIsRefusedWithoutAWindow) {
    ServerInstalled = false;
    const TStartupResult result = RunWindowStartup(Parts());
    EXPECT_EQ(result.End, TStartupEnd::ServerNotInstalled);
    EXPECT_EQ(Views, 0);
    EXPECT_THAT(Events, ElementsAre("dialog Встановлення патчу можливе лише на компьютері зі "
                                    "встановленою БД \"КАРІОН\"."));
    EXPECT_EQ(UnattendedExitCode(result), 5);
}

TEST_F(WindowStartupTest, FailedConnectionShowsItsMessageUnderTheBusyWindowAndNoWindow) {
    // Params[3] is SchemePassword; the release is packed again so the startup connects with the
    // wrong password.
    Params[3].second = "wrong password";
    PackTestRelease({fs::read_symlink("/proc/self/exe"),
                     DemoUpdateDir(),
                     {},
                     Params,
                     {},
                     {},
                     {},
                     Work / "release"});
    const TStartupResult result = RunWindowStartup(Parts());
    EXPECT_EQ(result.End, TStartupEnd::ConnectionFailed);
    // Exactly three events: the connection dialog appears while the busy window is still shown,
    // and the busy window hides after it.
    ASSERT_EQ(Events.size(), 3u);
    EXPECT_EQ(Events[0], "show Підготовка до запуску...");
    EXPECT_THAT(Events[1], HasSubstr("dialog Неможливо встановити з'єднання з БД"));
    EXPECT_EQ(Events[2], "hide");
    EXPECT_FALSE(fs::exists(Folder));
    EXPECT_EQ(UnattendedExitCode(result), 5);
}

TEST_F(WindowStartupTest, ErrorWhilePreparingStillRemovesTheFolderAndTheBusyWindow) {
    // A descriptor whose update type is not a number.
    TUpdateFolder update;
    update.CopyFrom(DemoUpdateDir());
    update.Write("Init.ini", "<Type>one</Type><Database><User>VELMORA</User></Database>");
    PackTestRelease({fs::read_symlink("/proc/self/exe"),
                     update.Path(),
                     {},
                     Params,
                     {},
                     {},
                     {},
                     Work / "release"});
    // The conversion error escapes RunWindowStartup, yet the busy window ends hidden, the working
    // folder is removed and no window is shown.
    EXPECT_THROW(RunWindowStartup(Parts()), EConvertError);
    EXPECT_FALSE(Busy.Visible);
    EXPECT_FALSE(fs::exists(Folder));
    EXPECT_THAT(Events, Not(Contains("window")));
}

// Succeeded gives 0, a failure gives 3 when restored and 4 when not, and Refused and NotRun share
// 5, the same code as the refused startups above.
TEST_F(WindowStartupTest, UnattendedExitCodes) {
    const struct {
        TPatchOutcome Outcome;
        int Code;
    } cases[] = {{TPatchOutcome::Succeeded, 0},
                 {TPatchOutcome::FailedRestored, 3},
                 {TPatchOutcome::FailedNotRestored, 4},
                 {TPatchOutcome::Refused, 5},
                 {TPatchOutcome::NotRun, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(UnattendedExitCode({TStartupEnd::WindowClosed, c.Outcome}), c.Code);
}

} // namespace
} // namespace tarvel::test
