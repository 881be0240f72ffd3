// The Verifier library's result window on the offscreen platform, alone and as the real library
// shows it inside a Qt application.
#include "PgCluster.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "VerifierRelease.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "db/OracleSession.h"
#include "runner/Verification.h"
#include "verifier/FrmMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Waits for the next modal window of type T and runs `action` on it, from the event loop that
// shows it. The wait ends when the returned watch goes, so an action whose window never came
// cannot run later on locals that are gone.
template <class T> [[nodiscard]] std::unique_ptr<QTimer> WhenModal(std::function<void(T*)> action) {
    auto watch = std::make_unique<QTimer>();
    QTimer* timer = watch.get();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window)
            return;
        timer->stop();
        action(window);
    });
    timer->start();
    return watch;
}

// Answers the save dialog with `file`; `replace` answers the question before replacing a file
// (the dialog is cancelled when the answer is no). Returns whether that question came.
bool SaveAs(TfrmMain& window, const fs::path& file, bool replace = true) {
    bool asked = false;
    const auto watch = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        const auto answer = WhenModal<QMessageBox>([&](QMessageBox* question) {
            asked = true;
            question->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        dialog->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own checks run as on "Save"
        if (dialog->isVisible())
            dialog->reject();
    });
    window.btSaveTo()->click();
    return asked;
}

class VerifierWindowTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    TfrmMain Window{Dir / "Verifier.so"};

    void SetUp() override {
        Window.AddResultLine("Перший звіт\rдругий рядок");
        Window.AddResultLine("Другий звіт");
        Window.show();
    }
};

TEST_F(VerifierWindowTest, ShowsEachReportWithItsLines) {
    EXPECT_EQ(Window.windowTitle(), "Верифікація бази");
    EXPECT_EQ(Window.minimumSize(), QSize(800, 600));
    EXPECT_TRUE(Window.mmCheckResult()->isReadOnly());
    EXPECT_EQ(Window.mmCheckResult()->toPlainText(), "Перший звіт\nдругий рядок\nДругий звіт");
    EXPECT_EQ(Window.btSaveTo()->text(), "Зберегти");
    EXPECT_EQ(Window.btClose()->text(), "Закрити");
    QApplication::processEvents();
    const QRect close = Window.btClose()->geometry();
    const QRect save = Window.btSaveTo()->geometry();
    EXPECT_EQ(close.size(), QSize(75, 25));
    EXPECT_EQ(Window.plFooter()->height(), 34);
    EXPECT_EQ(close.top(), 6);
    EXPECT_EQ(Window.plFooter()->width() - close.right() - 1, 3);
    EXPECT_EQ(close.left() - save.left(), 80);
    Window.btClose()->click();
    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(Window.result(), 1);
}

TEST_F(VerifierWindowTest, CancelledSaveWritesNothing) {
    QString title, proposed, filter;
    const auto watch = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        proposed = dialog->selectedFiles().value(0);
        filter = dialog->selectedNameFilter();
        dialog->reject();
    });
    Window.btSaveTo()->click();
    EXPECT_EQ(title, "Зберегти результати в файл");
    EXPECT_TRUE(proposed.endsWith("/verifier.log")) << proposed.toStdString();
    EXPECT_EQ(filter, "Text files (*.TXT *.LOG)");
    EXPECT_EQ(Window.ResultFileName(), "");
    EXPECT_TRUE(fs::is_empty(Dir.Path()));
    EXPECT_TRUE(Window.isVisible());
}

TEST_F(VerifierWindowTest, SavingTwiceToOneNameAsksBeforeReplacing) {
    const fs::path file = Dir / "verifier.log";
    const std::string saved = Utf8ToWin1251("Перший звіт\rдругий рядок\r\nДругий звіт\r\n");
    EXPECT_FALSE(SaveAs(Window, file));
    EXPECT_EQ(ReadFileBytes(file), saved);
    EXPECT_EQ(Window.ResultFileName(), file.string());

    WriteFileBytes(file, "changed");
    EXPECT_TRUE(SaveAs(Window, file, false));
    EXPECT_EQ(ReadFileBytes(file), "changed");
    EXPECT_EQ(Window.ResultFileName(), "");

    EXPECT_TRUE(SaveAs(Window, file, true));
    EXPECT_EQ(ReadFileBytes(file), saved);
    EXPECT_TRUE(Window.isVisible());
}

TEST_F(VerifierWindowTest, NameWithoutExtensionIsUsedAsTyped) {
    SaveAs(Window, Dir / "report");
    EXPECT_TRUE(fs::exists(Dir / "report"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
}

// The real library inside a Qt application: a release carrying it with one check of 1086, and
// the caller's session with the schema owner's logon.
class VerifierLibraryInQt : public ::testing::Test {
protected:
    test::TPgCluster& Cluster = test::TPgCluster::Get();
    test::TTempDir Dir;
    fs::path Work = Dir / "work";
    fs::path Release;
    TOracleSession Session{TDbEngine::PostgreSQL};

    void SetUp() override {
        Cluster.ExecAsOwner("delete from dict_setting where setting_id = 'PROGRAM_VERSION_BROX';"
                            "insert into dict_setting values ('PROGRAM_VERSION_BROX', '1.0.8.6')");
        fs::create_directories(Work);
        Release = test::PackVerifierRelease(
            Dir.Path(), test::ShippedCheckRows({{"1",
                                                 "select 1 as result, 'Школа \"Сонечко\"' || "
                                                 "chr(13) || 'має дві вади' as res_data",
                                                 "1086"}}));
        const test::TPgLogon owner = Cluster.Owner();
        Session.LogonUsername = owner.User;
        Session.LogonPassword = owner.Password;
        Session.LogonDatabase = owner.LogonDatabase();
    }
};

// Its own Qt window, modally; the caller is refused after it was closed.
TEST_F(VerifierLibraryInQt, FailedCheckIsShownInTheResultWindow) {
    QString title, shown;
    const auto watch = WhenModal<QDialog>([&](QDialog* window) {
        title = window->windowTitle();
        shown = window->findChild<QPlainTextEdit*>()->toPlainText();
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "Закрити")
                button->click();
    });
    std::string error;
    EXPECT_FALSE(RunVerification(true, Session, Work, TResourceBundle(Release), error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(title, "Верифікація бази");
    EXPECT_EQ(shown, "Школа \"Сонечко\"\nмає дві вади");
    EXPECT_TRUE(fs::is_empty(Work));
}

// The library's messages are its own Qt dialogs, not the calling program's dialog port.
TEST_F(VerifierLibraryInQt, LogonErrorIsTheLibrarysOwnQtDialog) {
    test::TScriptedDialogs callersPort;
    Session.LogonPassword = "wrong";
    QString message;
    const auto watch = WhenModal<QDialog>([&](QDialog* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            message += label->text();
        dialog->close();
    });
    std::string error;
    EXPECT_TRUE(RunVerification(true, Session, Work, TResourceBundle(Release), error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(message.contains("password authentication failed")) << message.toStdString();
    EXPECT_TRUE(callersPort.Shown.empty());
    EXPECT_TRUE(fs::is_empty(Work));
}

} // namespace
} // namespace tarvel
