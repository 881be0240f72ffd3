// The run sequence of the patch window in the Qt window, offscreen, against the fixture's
// server: the release packed by the release builder, real message and file dialogs answered by
// the test, a scripted backup helper. Pictures of the window's states go to the screenshots
// folder.
#include "DemoProduct.h"
#include "PgCluster.h"
#include "TempDir.h"
#include "TestRelease.h"
#include "UpdateFolder.h"
#include "core/FileUtils.h"
#include "db/DmMain.h"
#include "gui/FlatButton.h"
#include "gui/FrmMessageDlg.h"
#include "gui/FrmPatchWindow.h"
#include "gui/FrmProgress.h"
#include "gui/QtPorts.h"
#include "gui/QtWindowStartup.h"
#include "gui/SpeedButtonEx.h"
#include "runner/PatchExecutor.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

const char* const kPackagePassword = "K7QX2M9ZT4WB8RJ5NC3VD6HY1PLF0G";
// The status label shows this text once the checks pass and Run is enabled.
const char* const kReadyText = "Все готово для оновлення Школа \"Velmora\" до версії 1.0.4.0";
// The two lines of the failure message are separated by \n, because Press strips any \r before
// storing the text.
const char* const kRestoredText =
    "При модифікації виникли помилки!\nБазу данних успішно відновленно з резервної копії.";

// Pending events are processed so that the latest state is painted before the grab. The output
// folder is created if it is missing, and an ASSERT failure only returns from this helper.
void SavePicture(QWidget* widget, const char* name) {
    QApplication::processEvents();
    const QDir folder(QStringLiteral(TARVEL_RENDER_OUTPUT));
    ASSERT_TRUE(folder.mkpath("."));
    const QString path = folder.filePath(QString::fromLatin1(name) + ".png");
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// Answers the modal windows that open while the window runs, in order: each answer gets the
// window and handles it (drawing it first when it wants a picture).
class TModalAnswers {
public:
    using TAnswer = std::function<void(QWidget*)>;

    // A modal dialog runs its own event loop and blocks the test code. The 10 ms timer keeps
    // firing inside that nested loop, and that is where the answers run.
    explicit TModalAnswers(QWidget* mainWindow) : Main(mainWindow) {
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [this] { AnswerOpenWindow(); });
        Poll.start();
    }
    void Add(TAnswer answer) { Answers.push_back(std::move(answer)); }
    bool AllUsed() const { return Answers.empty(); }

    // Presses the message dialog's button with this caption; the dialog's text is kept.
    TAnswer Press(const QString& caption, const char* picture = nullptr) {
        // The button caption must match exactly, including the & mnemonic marker, as in "О&К". The
        // first matching button is clicked; if none matches, the test records a failure and the
        // dialog stays open.
        return [this, caption, picture](QWidget* window) {
            auto* dialog = qobject_cast<TfrmMessageDlg*>(window);
            ASSERT_NE(dialog, nullptr) << "expected a message dialog";
            Texts.push_back(dialog->lblMessage()->text().remove(u'\r'));
            if (picture)
                SavePicture(dialog, picture);
            for (QPushButton* button : dialog->Buttons())
                if (button->text() == caption)
                    return button->click();
            ADD_FAILURE() << "no button " << caption.toStdString();
        };
    }
    static TAnswer CancelFileDialog() {
        return [](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr) << "expected a file dialog";
            // Rejecting the dialog ends it as if the user had cancelled.
            dialog->reject();
        };
    }

    // The texts are kept in the order the dialogs appeared, one per Press answer.
    std::vector<QString> Texts;

private:
    // The poll does nothing when no modal is open, when the modal is the main window, when it was
    // already answered, or when it is not yet visible. An unexpected window fails the test and is
    // closed, so the run cannot hang.
    void AnswerOpenWindow() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == Main || modal == Answered || !modal->isVisible())
            return;
        Answered = modal;
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected window " << modal->windowTitle().toStdString();
            modal->close();
            return;
        }
        // The answer is removed from the queue before it runs, so the answer itself can queue
        // further answers or open the next window.
        TAnswer answer = std::move(Answers.front());
        Answers.pop_front();
        answer(modal);
    }

    QWidget* Main;
    // A QPointer becomes null when the dialog it tracks is deleted, so a later dialog created at
    // the same address is still answered.
    QPointer<QWidget> Answered;
    std::deque<TAnswer> Answers;
    QTimer Poll;
};

// Backup and restore succeed without touching the server; a copy of the archive is a small
// file where it is asked for.
class TScriptedBackup : public IPatchBackup {
public:
    bool PrepareBackup() override { return true; }
    bool Backup() override { return true; }
    bool Restore() override { return true; }
    void CopyBackupTo(const fs::path& destination) override {
        // The Backup_velmora copy test reads this fixed content back from the chosen folder.
        WriteFileBytes(destination, "backup archive");
    }
};

// The window's parts over a release packed from `update` into `work`, with a scripted backup
// helper and passing checks.
TPatchExecutorParts ReleaseParts(const TUpdateFolder& update, const TTempDir& work,
                                 const std::string& schemePassword, IFileDialogPort& files) {
    const fs::path release = work / "release";
    // The test binary itself serves as the runner, and verification is switched off.
    PackTestRelease({fs::read_symlink("/proc/self/exe"),
                     update.Path(),
                     {},
                     {{"ProgName", "Школа \"Velmora\""},
                      {"FormCaption", "Модифікація Школа \"Velmora\" 1.0.4.0"},
                      {"VersionCaption", "Модифікація до версії 1.0.4.0"},
                      {"VersionDetail", "Модифікація переводить базу даних з версії 1.0.2.0 до "
                                        "версії 1.0.4.0.#13#10#13#10Додано телефони учнів, "
                                        "картки учнів, шаблони документів і звіти."},
                      {"SchemeLogin", TPgCluster::OwnerUser},
                      {"SchemePassword", schemePassword},
                      {"PackagePassword", kPackagePassword},
                      {"IsNeedVerify", "0"},
                      {"Engine", "postgresql"}},
                     {},
                     {},
                     {},
                     release});
    // The verification always passes and Today is fixed, which makes the name of the dated backup
    // copy predictable for the file-dialog test.
    TPatchExecutorParts parts;
    parts.Resources = std::make_shared<TResourceBundle>(release);
    parts.MakeBackup = [](TfrmPatchExecutor&) { return std::make_unique<TScriptedBackup>(); };
    parts.RunVerification = [](TfrmPatchExecutor&, std::string&) { return true; };
    parts.FileDialog = &files;
    parts.ProgramFolder = work.Path();
    parts.Today = [] { return std::string("17.08.2009"); };
    return parts;
}

// The sequence with a picture taken once the update itself shows its steps.
class TPicturedExecutor : public TfrmPatchExecutor {
public:
    using TfrmPatchExecutor::TfrmPatchExecutor;

    // Only detail-channel steps are counted. Because the counter keeps rising, the hook fires
    // exactly once, on the third step, and the base result is passed on unchanged.
    bool ShowStep(const std::string& text, int position, TProgressChannel channel) override {
        const bool result = TfrmPatchExecutor::ShowStep(text, position, channel);
        if (channel == pcDetail && ++DetailSteps == 3)
            OnThirdDetailStep();
        return result;
    }
    std::function<void()> OnThirdDetailStep = [] {};

private:
    int DetailSteps = 0;
};

class PatchWindowSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadDemoSchema(Cluster);
        Update.CopyFrom(DemoUpdateDir());
    }

    // The executor gets the module's session, the window and the parts of a freshly packed
    // release, and it must connect and prepare without error, even when the version is out of
    // range.
    std::unique_ptr<TPicturedExecutor> MakeSequence() {
        auto sequence = std::make_unique<TPicturedExecutor>(
            Module.ossnMain, Window,
            ReleaseParts(Update, Work, TPgCluster::OwnerPassword, Ports.FileDialogs()));
        EXPECT_TRUE(sequence->ConnectAndPrepare());
        return sequence;
    }

    std::string InstalledVersion() const {
        return Cluster.QueryAsAdmin("select setting_value from velmora.dict_setting where "
                                    "setting_id = 'PROGRAM_VERSION'");
    }

    TPgCluster& Cluster = TPgCluster::Get();
    TTempDir Work;
    TUpdateFolder Update;
    // Members are destroyed in reverse order, so Modal, which holds Window's address and a running
    // timer, goes before Window does.
    TdmMain Module{TDbEngine::PostgreSQL};
    TQtPorts Ports;
    TfrmPatchWindow Window;
    TModalAnswers Modal{&Window};
};

TEST_F(PatchWindowSequenceTest, ReadyExpandedRunAndSuccess) {
    auto sequence = MakeSequence();
    EXPECT_TRUE(Window.btnRun()->isEnabled());
    EXPECT_EQ(Window.lblStatus()->text(), QString(kReadyText));
    EXPECT_EQ(Window.windowTitle(), QString("Модифікація Школа \"Velmora\" 1.0.4.0"));

    bool ranDuringUpdate = false;
    // The hook runs inside ShowStep while the update is executing, so these checks see the window
    // in the middle of the run.
    sequence->OnThirdDetailStep = [&] {
        ranDuringUpdate = true;
        EXPECT_EQ(Window.CurrentPage(), TPatchPage::tsProgress);
        EXPECT_FALSE(Window.btnRun()->isEnabled());
        EXPECT_TRUE(Window.lblStatus()->text().startsWith("Оновлення триває"));
        EXPECT_TRUE(Window.ProgressWindow()->isVisible());
        EXPECT_GT(Window.ProgressWindow()->prgbTotal()->maximum(), 0);
        SavePicture(&Window, "patch_window_running");
    };
    Modal.Add(Modal.Press("О&К"));
    // The single shot runs once ShowModal's event loop has started, and the clicks inside it are
    // answered by the polling timer.
    QTimer::singleShot(0, [&] {
        // Before expansion, the window has its compact size and the status panel sits in the top
        // panel.
        EXPECT_EQ(Window.size(), QSize(477, 93));
        EXPECT_EQ(Window.pnlStatus()->parentWidget(), Window.pnlTop());
        SavePicture(&Window, "patch_window_ready");
        QTest::mouseClick(Window.btnDetails(), Qt::LeftButton);
        EXPECT_EQ(Window.CurrentPage(), TPatchPage::tsInfo);
        EXPECT_TRUE(Window.pnlClient()->isVisible());
        SavePicture(&Window, "patch_window_expanded");
        QTest::mouseClick(Window.btnRun(), Qt::LeftButton);
    });
    // ShowModal returns only when the window has closed, which after a success happens once the OK
    // message has been answered.
    Window.ShowModal();

    EXPECT_TRUE(ranDuringUpdate);
    EXPECT_TRUE(Modal.AllUsed());
    ASSERT_EQ(Modal.Texts.size(), 1u);
    EXPECT_EQ(Modal.Texts[0], QString("Модифікація успішно виконана."));
    EXPECT_EQ(sequence->Outcome(), TPatchOutcome::Succeeded);
    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(InstalledVersion(), "1.0.4.0");
}

TEST_F(PatchWindowSequenceTest, InstalledVersionOutsideTheRangeLeavesRunDisabled) {
    const struct {
        const char* Installed;
        const char* Status;
    } cases[] = {
        {"1.0.4.0", "На сервері БД вже встановлено Школа \"Velmora\" 1.0.4.0."},
        {"1.0.1.0", "Поточна версія продукту не потрапляє в діапазон модифікації"},
    };
    // The first case sets the installed version equal to the target, which gives "already
    // installed". The second sets it below the range, which gives "out of range". Both put the
    // status in the log as well.
    for (const auto& c : cases) {
        Cluster.ExecAsOwner(std::string("update dict_setting set setting_value = '") + c.Installed +
                            "' where setting_id = 'PROGRAM_VERSION'");
        auto sequence = MakeSequence();
        EXPECT_FALSE(Window.btnRun()->isEnabled()) << c.Installed;
        EXPECT_EQ(Window.lblStatus()->text(), QString(c.Status));
        EXPECT_EQ(Window.memLog()->toPlainText(), QString(c.Status));
        // The log is cleared and the session disconnected, so the next case connects anew and its
        // log holds only its own status.
        Window.memLog()->clear();
        Module.ossnMain.SetConnected(false);
    }
}

TEST_F(PatchWindowSequenceTest, FailedRunShowsTheLogAndAsksBeforeClosing) {
    Update.Write("Upd1.0.4.0/900_broken.sql", "insert into no_such_table values (1);\n");
    auto sequence = MakeSequence();
    // The working folder path is kept so the test can check, after the executor is destroyed, that
    // the folder was removed.
    const fs::path folder = sequence->WorkingFolder();

    Modal.Add(Modal.Press("О&К"));
    QTimer::singleShot(0, [&] {
        // By the time the click returns, the failed run and its restore message are finished,
        // because the check right after it already sees the log page.
        QTest::mouseClick(Window.btnRun(), Qt::LeftButton);
        // Never expanded by the user: the failure opens the log page itself.
        EXPECT_EQ(Window.CurrentPage(), TPatchPage::tsLog);
        EXPECT_TRUE(Window.IsExpanded());
        EXPECT_TRUE(Window.DetailsDown());
        EXPECT_FALSE(Window.btnDetails()->isEnabled());
        EXPECT_FALSE(Window.btnRun()->isEnabled());
        EXPECT_EQ(Window.pnlStatus()->parentWidget(), Window.tsLog());
        EXPECT_EQ(Window.lblStatus()->text(), QString(kRestoredText));
        const QString reportLine = QString::fromStdString("Для подолання проблеми передайте файл " +
                                                          (folder / "patch.pdt.out").string() +
                                                          " до технічної підтримки.");
        EXPECT_TRUE(Window.memLog()->toPlainText().endsWith(reportLine));
        SavePicture(&Window, "patch_window_failed");

        // "Вихід": the question; "&Зберегти" with the file dialog cancelled keeps the window.
        Modal.Add(Modal.Press("&Зберегти", "patch_window_closing_question"));
        Modal.Add(TModalAnswers::CancelFileDialog());
        QTest::mouseClick(Window.btnExit(), Qt::LeftButton);
        EXPECT_TRUE(Window.isVisible());
        EXPECT_TRUE(fs::exists(folder / "patch.pdt.out"));

        // The close box: the question again; "&Вихід" closes.
        Modal.Add(Modal.Press("&Вихід"));
        Window.close();
    });
    Window.ShowModal();

    EXPECT_TRUE(Modal.AllUsed());
    // The three texts are the restore message and the closing question twice, and both questions
    // must read the same.
    ASSERT_EQ(Modal.Texts.size(), 3u);
    EXPECT_EQ(Modal.Texts[0], QString(kRestoredText));
    EXPECT_TRUE(Modal.Texts[1].startsWith("Увага!\nПри модифікації виникли помилки."));
    EXPECT_EQ(Modal.Texts[2], Modal.Texts[1]);
    EXPECT_EQ(sequence->Outcome(), TPatchOutcome::FailedRestored);
    // Destroying the executor removes its working folder.
    sequence.reset();
    EXPECT_FALSE(fs::exists(folder));
}

// The error file through the Qt file dialog: the run report and the dated backup copy land
// in the chosen folder, the log says where, and closing asks nothing afterwards.
TEST_F(PatchWindowSequenceTest, ErrorFileSavedThroughTheFileDialog) {
    Update.Write("Upd1.0.4.0/900_broken.sql", "insert into no_such_table values (1);\n");
    auto sequence = MakeSequence();
    const fs::path target = Work / "support" / "x.out";
    fs::create_directories(target.parent_path());
    // The copy's name comes from the scripted Today date and lands beside the chosen target.
    const fs::path copy = target.parent_path() / "Backup_velmora17.08.2009.bkp";

    Modal.Add(Modal.Press("О&К"));
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(Window.btnRun(), Qt::LeftButton);
        // This answer is queued after Run, because the only message before it is the restore
        // message answered by OK. It types the full target over the default name in the dialog's
        // fileNameEdit field and presses Return to accept.
        Modal.Add([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QString("Збереження файлу помилку"));
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), QString("patch.pdt.out"));
            name->setText(QString::fromStdString(target.string()));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(Window.btnSaveLog(), Qt::LeftButton);
        // Once the error file is saved, closing the window asks no question, which is why only one
        // text is recorded.
        EXPECT_TRUE(sequence->ErrorFileSaved());
        Window.close();
    });
    Window.ShowModal();

    EXPECT_TRUE(Modal.AllUsed());
    EXPECT_EQ(Modal.Texts.size(), 1u) << "no question after the error file was saved";
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(ReadFileBytes(copy), "backup archive");
    const QString log = Window.memLog()->toPlainText();
    EXPECT_TRUE(
        log.contains(QString::fromStdString("Файл помилки збережено в " + target.string())));
    EXPECT_TRUE(
        log.contains(QString::fromStdString("Резервна копія БД збережена в " + copy.string())));
}

// The visible top-level window with this caption, if any.
QWidget* VisibleWindow(const QString& caption) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == caption)
            return window;
    return nullptr;
}

// Window mode in Qt from the start-up on: a connection that fails shows its message over the
// busy window, the patch window never shows, and the busy window is gone afterwards; with the
// connection made the window shows alone and its close ends the start-up.
TEST(QtWindowStartupTest, ConnectionFailureAndShownWindow) {
    LoadDemoSchema(TPgCluster::Get());
    TUpdateFolder update;
    update.CopyFrom(DemoUpdateDir());
    TTempDir work;
    const QString busyCaption("Підготовка до запуску...");
    // The outer lambda fixes the password by value, while the update folder and the work folder
    // are captured by reference. The server-installed check always answers true.
    const auto makeParts = [&](const std::string& password) {
        return [&, password](IFileDialogPort& files,
                             std::function<std::unique_ptr<IPatchWindowView>()> makeView) {
            TWindowStartupParts parts;
            parts.IsServerInstalled = [] { return true; };
            parts.MakeView = std::move(makeView);
            parts.Executor = ReleaseParts(update, work, password, files);
            return parts;
        };
    };

    // There is no main window here, so every visible modal is answered, including the patch window
    // when it is shown modally.
    TModalAnswers modal(nullptr);
    bool busyDuringMessage = false, windowDuringMessage = true;
    modal.Add([&](QWidget* dialog) {
        busyDuringMessage = VisibleWindow(busyCaption) != nullptr;
        windowDuringMessage = VisibleWindow("Модифікація Школа \"Velmora\" 1.0.4.0") != nullptr;
        // The OK is pressed through a Press answer called directly, which also records the message
        // text.
        modal.Press("О&К")(dialog);
    });
    // A wrong password makes the connection fail, and the busy window is gone once the start-up
    // returns.
    const TStartupResult failed = RunQtWindowStartup(makeParts("wrong password"));
    EXPECT_EQ(failed.End, TStartupEnd::ConnectionFailed);
    ASSERT_EQ(modal.Texts.size(), 1u);
    EXPECT_TRUE(modal.Texts[0].contains("Неможливо встановити з'єднання з БД"));
    EXPECT_TRUE(busyDuringMessage);
    EXPECT_FALSE(windowDuringMessage);
    EXPECT_EQ(VisibleWindow(busyCaption), nullptr);

    bool busyWithWindow = true;
    QString status;
    // Here the patch window itself is the modal. The answer reads its status and clicks Exit, so
    // the outcome is NotRun.
    modal.Add([&](QWidget* window) {
        auto* patchWindow = qobject_cast<TfrmPatchWindow*>(window);
        ASSERT_NE(patchWindow, nullptr);
        busyWithWindow = VisibleWindow(busyCaption) != nullptr;
        status = patchWindow->lblStatus()->text();
        QTest::mouseClick(patchWindow->btnExit(), Qt::LeftButton);
    });
    const TStartupResult shown = RunQtWindowStartup(makeParts(TPgCluster::OwnerPassword));
    EXPECT_EQ(shown.End, TStartupEnd::WindowClosed);
    EXPECT_EQ(shown.Outcome, TPatchOutcome::NotRun);
    EXPECT_FALSE(busyWithWindow);
    EXPECT_EQ(status, QString(kReadyText));
    EXPECT_TRUE(modal.AllUsed());
}

} // namespace
} // namespace tarvel::test
