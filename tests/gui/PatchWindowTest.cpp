/*
 * Tests the patch window through TRecordedEvents, a recording implementation of its event
 * interface. Each test builds a TfrmPatchWindow, attaches a recorder and drives the window with
 * simulated clicks, keys and close requests. It then compares the recorded call names and the
 * widget geometry with fixed expected values. Modal runs are driven from single-shot timers queued
 * before ShowModal, so the scripted action runs inside the modal loop. Message boxes are checked
 * through the Shown list of test::TScriptedDialogs, and the last two tests cover the Qt
 * file-dialog port's filter conversion and its save and cancel answers.
 */
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "gui/CopyAnimation.h"
#include "gui/FlatButton.h"
#include "gui/FrmPatchWindow.h"
#include "gui/FrmProgress.h"
#include "gui/QtFileDialogPort.h"
#include "gui/SpeedButtonEx.h"
#include "ui/Progress.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace tarvel {
namespace {

// The run sequence as the window sees it: records every event; the close answer and the
// work of "Виконати" are the test's.
struct TRecordedEvents : IPatchWindowEvents {
    // Registers itself on construction and unregisters in the destructor, so the window keeps no
    // pointer to a recorder that has gone out of scope. Each test declares it after the window, so
    // it is destroyed first.
    explicit TRecordedEvents(TfrmPatchWindow& view) : View(view) { View.SetEvents(this); }
    ~TRecordedEvents() override { View.SetEvents(nullptr); }

    // Applies the compact layout on show, which is why a freshly shown window has the status line
    // inside the heading and a height of 93.
    void FormShow() override {
        Calls.push_back("FormShow");
        View.ApplyLayout(false);
    }
    // Work is empty unless a test sets it. An exception thrown by Work leaves through RunUpdate,
    // and the error test relies on this.
    void RunUpdate() override {
        Calls.push_back("RunUpdate");
        if (Work)
            Work();
    }
    // Passes the button's new state straight to ApplyLayout, so each click toggles between the
    // compact and the expanded layout.
    void DetailsClick(bool down) override {
        Calls.push_back(down ? "DetailsClick(down)" : "DetailsClick(up)");
        View.ApplyLayout(down);
    }
    void btnSaveLogClick() override { Calls.push_back("btnSaveLogClick"); }
    // Closing through View.Close asks FormClose in turn, hence the expected pair btnExitClick
    // followed by FormClose.
    void btnExitClick() override {
        Calls.push_back("btnExitClick");
        View.Close();
    }
    // MayClose is the test's answer. While it is false the window stays open;
    // ClosingGoesThroughTheSequence flips it to true before the exit click.
    bool FormClose() override {
        Calls.push_back("FormClose");
        return MayClose;
    }

    // A reference, not ownership: the window must outlive the recorder.
    TfrmPatchWindow& View;
    // Handler names in call order. Tests compare either the whole list, its size or its last
    // entry.
    std::vector<std::string> Calls;
    std::function<void()> Work;
    bool MayClose = true;
};

// Runs `action` once the modal loop of the window has started.
void WhenShown(std::function<void()> action) {
    // A zero-delay single shot fires only once an event loop processes timers. Queuing it before
    // ShowModal therefore makes it run inside the modal loop.
    QTimer::singleShot(0, std::move(action));
}

// Needs a shown window: windowHandle() is null until the native window has been created.
void SendCloseBox(QWidget* window) {
    // As the window manager asks: the request reaches the widget as a spontaneous event.
    window->windowHandle()->close();
}

// Checks the window as constructed and not yet shown: no footer, fixed button geometry, three
// detail pages starting on tsInfo, and the embedded progress frame. SetTexts and AddLogLine are
// expected to turn CR LF pairs into plain line feeds.
TEST(PatchWindowTest, LayoutTextsAndFooterMode) {
    TfrmPatchWindow window;
    EXPECT_EQ(window.FooterMode(), TfrmTemplatePBOk::fmNoFooter);
    EXPECT_TRUE(window.pnlFooter()->isHidden());
    EXPECT_FALSE(window.pnlFooter()->isEnabled());

    EXPECT_EQ(window.btnRun()->text(), QString("Виконати"));
    EXPECT_EQ(window.btnRun()->geometry(), QRect(384, 7, 81, 24));
    EXPECT_EQ(window.btnDetails()->text(), QString("Детальніше"));
    EXPECT_EQ(window.btnDetails()->geometry(), QRect(384, 36, 81, 24));
    EXPECT_TRUE(window.btnRun()->Flat());
    EXPECT_TRUE(window.btnDetails()->isCheckable());
    EXPECT_EQ(window.lblCaption()->font().pixelSize(), 19);

    EXPECT_EQ(window.gbProgress()->title(), QString("Прогрес виконання"));
    EXPECT_EQ(window.gbLog()->title(), QString("Результат виконання"));
    EXPECT_EQ(window.btnSaveLog()->Caption(), QString("Зберегти файл помилки..."));
    EXPECT_EQ(window.btnSaveLog()->geometry(), QRect(205, 2, 163, 25));
    EXPECT_EQ(window.btnExit()->Caption(), QString("Вихід"));
    EXPECT_EQ(window.btnExit()->geometry(), QRect(376, 2, 74, 25));
    EXPECT_TRUE(window.btnSendLogFile()->isHidden());
    EXPECT_TRUE(window.memLog()->isReadOnly());
    EXPECT_EQ(window.pcDetail()->count(), 3);
    EXPECT_EQ(window.CurrentPage(), TPatchPage::tsInfo);

    // The progress frame is a child of the progress group box rather than a top-level window. Its
    // cancel button is hidden, and its animation is visible but idle.
    TfrmProgress* progress = window.ProgressWindow();
    EXPECT_EQ(progress->parentWidget(), window.gbProgress());
    EXPECT_FALSE(progress->isWindow());
    EXPECT_TRUE(progress->btnCancel()->isHidden());
    EXPECT_FALSE(progress->Animate()->isHidden());
    EXPECT_FALSE(progress->Animate()->IsActive());

    window.SetTexts("Tarvel 1.0.4.0", "Оновлення КАРІОН\r\nдо версії 1.0.4.0",
                    "Перший рядок опису\r\nДругий рядок");
    EXPECT_EQ(window.windowTitle(), QString("Tarvel 1.0.4.0"));
    EXPECT_EQ(window.lblCaption()->text(), QString("Оновлення КАРІОН\nдо версії 1.0.4.0"));
    EXPECT_EQ(window.lblDetail()->text(), QString("Перший рядок опису\nДругий рядок"));
    window.SetStatus("Оновлення триває...");
    EXPECT_EQ(window.lblStatus()->text(), QString("Оновлення триває..."));
    window.AddLogLine("Перший");
    window.AddLogLine("При модифікації виникли помилки!\r\nБазу данних успішно відновленно.");
    EXPECT_EQ(window.memLog()->toPlainText(),
              QString("Перший\nПри модифікації виникли помилки!\nБазу данних успішно "
                      "відновленно."));
}

TEST(PatchWindowTest, CompactAndExpandedRelayouts) {
    TfrmPatchWindow window;
    TRecordedEvents events(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(events.Calls, std::vector<std::string>{"FormShow"});

    // Compact: the status line at the bottom of the heading, nothing below it.
    EXPECT_EQ(window.pnlStatus()->parentWidget(), window.pnlTop());
    // Compact height: 78 for the heading plus the 15-pixel status line moved into it, giving a
    // window of 477 x 93.
    EXPECT_EQ(window.pnlTop()->height(), 78 + 15);
    EXPECT_EQ(window.pnlStatus()->geometry(), QRect(0, 78, 477, 15));
    EXPECT_FALSE(window.pnlClient()->isVisible());
    EXPECT_EQ(window.size(), QSize(477, 93));

    QTest::mouseClick(window.btnDetails(), Qt::LeftButton);
    EXPECT_EQ(events.Calls.back(), "DetailsClick(down)");
    EXPECT_TRUE(window.DetailsDown());
    EXPECT_EQ(window.pnlStatus()->parentWidget(), window.tsInfo());
    EXPECT_EQ(window.pnlTop()->height(), 78);
    EXPECT_TRUE(window.pnlClient()->isVisible());
    // Expanded: the heading drops back to 78 and the client panel adds 195 below it, so the window
    // is 477 x 273.
    EXPECT_EQ(window.pnlClient()->geometry(), QRect(0, 78, 477, 195));
    EXPECT_EQ(window.size(), QSize(477, 78 + 195));
    // Events are processed so the page's layout places the status line. Its bottom edge then sits
    // on the page's last pixel row, which is the height minus one.
    QApplication::processEvents();
    EXPECT_EQ(window.pnlStatus()->geometry().bottom(), window.tsInfo()->height() - 1);
    EXPECT_TRUE(window.pnlStatus()->isVisible());

    // The status line follows the page shown, so a run keeps it in sight.
    window.ShowPage(TPatchPage::tsProgress);
    EXPECT_EQ(window.pnlStatus()->parentWidget(), window.tsProgress());
    window.ShowPage(TPatchPage::tsLog);
    EXPECT_EQ(window.pnlStatus()->parentWidget(), window.tsLog());

    QTest::mouseClick(window.btnDetails(), Qt::LeftButton);
    EXPECT_EQ(events.Calls.back(), "DetailsClick(up)");
    EXPECT_FALSE(window.DetailsDown());
    EXPECT_EQ(window.pnlStatus()->parentWidget(), window.pnlTop());
    EXPECT_EQ(window.size(), QSize(477, 93));

    // Put down by the sequence: no click event, the layout as the sequence applies it.
    const std::size_t before = events.Calls.size();
    window.SetDetailsDown(true);
    window.ApplyLayout(true);
    EXPECT_EQ(events.Calls.size(), before);
    EXPECT_EQ(window.pnlStatus()->parentWidget(), window.tsLog());
    // A disabled details button ignores the click: no call is recorded and the button stays down.
    window.SetDetailsEnabled(false);
    QTest::mouseClick(window.btnDetails(), Qt::LeftButton);
    EXPECT_EQ(events.Calls.size(), before);
    EXPECT_TRUE(window.DetailsDown());
}

TEST(PatchWindowTest, ButtonsReachTheSequence) {
    TfrmPatchWindow window;
    TRecordedEvents events(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    events.Calls.clear();

    // A disabled run button must not deliver its click to the sequence.
    window.SetRunEnabled(false);
    QTest::mouseClick(window.btnRun(), Qt::LeftButton);
    EXPECT_TRUE(events.Calls.empty());
    window.SetRunEnabled(true);
    QTest::mouseClick(window.btnRun(), Qt::LeftButton);
    QTest::mouseClick(window.btnSaveLog(), Qt::LeftButton);
    EXPECT_EQ(events.Calls, (std::vector<std::string>{"RunUpdate", "btnSaveLogClick"}));

    // No footer: neither Enter nor Escape does anything.
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(events.Calls.size(), 2u);

    // Without a sequence the buttons do nothing.
    window.SetEvents(nullptr);
    QTest::mouseClick(window.btnRun(), Qt::LeftButton);
    window.SetEvents(&events);
    EXPECT_EQ(events.Calls.size(), 2u);
}

TEST(PatchWindowTest, ProgressDisplayDrivesTheEmbeddedBars) {
    TfrmPatchWindow window;
    TRecordedEvents events(window);
    window.show();
    window.SetDetailsDown(true);
    window.ApplyLayout(true);
    window.ShowPage(TPatchPage::tsProgress);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    TfrmProgress* progress = window.ProgressWindow();
    // Expected bar width is the group box width minus 5 on each side and another 5; for example, a
    // 300-pixel box gives 285.
    const int barWidth = window.gbProgress()->width() - 2 * 5 - 5;
    EXPECT_EQ(progress->prgbTotal()->width(), barWidth);
    EXPECT_EQ(progress->prgbDetail()->width(), barWidth);
    // The total bar must end inside the gauges panel.
    EXPECT_LE(progress->prgbTotal()->geometry().right(), progress->pnlGauges()->width());

    const TPatchProgressControls controls = window.ProgressControls();
    // Binds the free progress functions to the window's bars and labels, with empty strings and
    // nullptr for the unused slots. ReleaseProgress at the end of the test undoes the binding.
    AttachProgress(controls.TotalBar, controls.DetailBar, controls.TotalLabel, "", "", nullptr,
                   controls.DetailLabel);
    window.ShowProgressDisplay();
    EXPECT_TRUE(progress->Animate()->IsActive());
    EXPECT_TRUE(progress->isVisible());
    SetTotalProgress(0, 4, 1);
    SetTotalText("1.0.3.0", 1);
    SetDetailText("Upd1.sql", 60);
    window.RepaintProgress();
    EXPECT_EQ(progress->lblTotal()->text(), QString("1.0.3.0"));
    EXPECT_EQ(progress->prgbTotal()->maximum(), 4);
    EXPECT_EQ(progress->prgbTotal()->value(), 1);
    EXPECT_EQ(progress->lblDetail()->text(), QString("Upd1.sql"));
    EXPECT_EQ(progress->prgbDetail()->value(), 60);
    ReleaseProgress();
}

// ShowModal returns once the sequence lets the window close; Close asks the sequence first.
TEST(PatchWindowTest, ClosingGoesThroughTheSequence) {
    TfrmPatchWindow window;
    TRecordedEvents events(window);
    // Asserts that Close on a window never shown consults nothing, not even FormClose.
    window.Close();
    EXPECT_TRUE(events.Calls.empty()) << "no close before the window is shown";

    events.MayClose = false;
    bool stillOpen = false;
    // Runs inside the modal loop. The close box and Close each ask FormClose and are refused,
    // giving two FormClose entries. With MayClose now true, the exit button closes the window
    // through btnExitClick and a third FormClose, which ends ShowModal.
    WhenShown([&] {
        SendCloseBox(&window);
        window.Close();
        stillOpen = window.isVisible();
        events.MayClose = true;
        QTest::mouseClick(window.btnExit(), Qt::LeftButton);
    });
    window.ShowModal();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(events.Calls, (std::vector<std::string>{"FormShow", "FormClose", "FormClose",
                                                      "btnExitClick", "FormClose"}));
}

// The success ending: the window hides, the message shows, the sequence closes the window; the
// close box meanwhile is refused, because the update is still running.
TEST(PatchWindowTest, RunEndsWithTheSequencesCloseOnly) {
    test::TScriptedDialogs dialogs;
    TfrmPatchWindow window;
    TRecordedEvents events(window);
    bool visibleAfterCloseBox = false;
    // Runs inside RunUpdate. The expected calls hold a single FormClose, the one from the final
    // Close, so the close box sent during the run is refused without consulting the sequence.
    events.Work = [&] {
        SendCloseBox(&window);
        visibleAfterCloseBox = window.isVisible();
        window.HideWindow();
        // TScriptedDialogs records this message; the test asserts that exactly one was shown.
        MsgDlg("Модифікація успішно виконана", TMsgKind::mkInformation, MsgButtons({btOk}));
        window.Close();
    };
    WhenShown([&] { QTest::mouseClick(window.btnRun(), Qt::LeftButton); });
    window.ShowModal();
    EXPECT_TRUE(visibleAfterCloseBox);
    EXPECT_EQ(events.Calls, (std::vector<std::string>{"FormShow", "RunUpdate", "FormClose"}));
    ASSERT_EQ(dialogs.Shown.size(), 1u);
}

TEST(PatchWindowTest, AnErrorLeavingTheRunIsShownAndTheWindowStays) {
    test::TScriptedDialogs dialogs;
    TfrmPatchWindow window;
    TRecordedEvents events(window);
    // The exception leaves RunUpdate. The window is expected to show its text as an error message
    // with a full stop appended, and to stay open.
    events.Work = [] { throw std::runtime_error("Сервер БД не запущено"); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No modal loop here: the click is handled synchronously, so the checks below see its result
    // at once.
    QTest::mouseClick(window.btnRun(), Qt::LeftButton);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Kind, TMsgKind::mkError);
    EXPECT_EQ(dialogs.Shown[0].Text, "Сервер БД не запущено.");
    EXPECT_TRUE(window.isVisible());
}

TEST(QtFileDialogPortTest, FiltersInQtForm) {
    // Pipe-separated pairs of description and patterns become Qt filters. A description that
    // already carries its patterns in parentheses stays as it is. Otherwise the patterns are
    // appended in parentheses with semicolons turned into spaces, so "Всі файли|*.*;*" gives "Всі
    // файли (*.* *)".
    EXPECT_EQ(NameFilters("Архіви БД (*.bkp)|*.bkp|Всі файли|*.*;*"),
              QStringList({"Архіви БД (*.bkp)", "Всі файли (*.* *)"}));
    EXPECT_TRUE(NameFilters("").isEmpty());
}

// The dialog the error file is saved through: title, folder and name as asked; the chosen
// name comes back whole, a cancel as nothing.
TEST(QtFileDialogPortTest, SaveDialogAnswersAndCancels) {
    test::TTempDir folder;
    TSaveDialogRequest request;
    request.Title = "Збереження файлу помилку";
    request.InitialDir = folder.Path().string();
    request.FileName = "patch.pdt.out";
    TQtFileDialogPort port;

    QString title, shownName;
    // Fires once the dialog's modal loop is running. It reads the title and the prefilled name
    // from the fileNameEdit child of Qt's widget-based dialog, types a new name and confirms. A
    // failed ASSERT here returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        shownName = name->text();
        name->setText("x.out");
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<std::string> chosen = port.SaveFileName(request);
    EXPECT_EQ(title, QString("Збереження файлу помилку"));
    EXPECT_EQ(shownName, QString("patch.pdt.out"));
    ASSERT_TRUE(chosen.has_value());
    // The answer is the dialog's folder joined with the typed name, not the bare name.
    EXPECT_EQ(*chosen, (folder.Path() / "x.out").string());

    // Closing the dialog without accepting counts as a cancel, answered with an empty optional.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(port.SaveFileName(request).has_value());
}

} // namespace
} // namespace tarvel
