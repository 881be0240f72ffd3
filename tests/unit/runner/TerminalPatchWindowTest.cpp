/*
 * Tests the terminal face of the patch window by driving it through a recording events object.
 * Each test builds a TTerminalPatchWindow on temporary in and out files, hooks TRecordingEvents to
 * it, sets the texts and the run flag, and calls ShowModal. It then checks the order of events,
 * the dialogs captured by TScriptedDialogs and the text written to Out. The third constructor
 * argument turns on unattended mode, where the run starts without a confirmation. The last test
 * checks ChoosePatchFace against a table of forced face names, display and unattended flags.
 */
#include "runner/TerminalPatchWindow.h"

#include "ScriptedDialogs.h"
#include "StreamText.h"
#include "core/Exceptions.h"
#include "runner/FaceChoice.h"
#include "ui/ProgressControler.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace tarvel {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The run sequence as the face sees it: records what it was asked and plays a run.
class TRecordingEvents : public IPatchWindowEvents {
public:
    explicit TRecordingEvents(IPatchWindowView& view) : View(view) {}
    void FormShow() override { Calls.push_back("show"); }
    // The test records "run" before invoking Run, so a Run that throws still leaves "run" in
    // Calls, as the error test expects.
    void RunUpdate() override {
        Calls.push_back("run");
        if (Run)
            Run();
    }
    void DetailsClick(bool) override {}
    void btnSaveLogClick() override {}
    void btnExitClick() override {}
    // FormClose returns CloseAnswer, so a test could refuse the close; every test here keeps the
    // default true.
    bool FormClose() override {
        Calls.push_back("close");
        return CloseAnswer;
    }

    IPatchWindowView& View;
    std::vector<std::string> Calls;
    std::function<void()> Run;
    bool CloseAnswer = true;
};

class TerminalPatchWindowTest : public ::testing::Test {
protected:
    // Each test gets fresh temporary files. They are not terminals, and In is never written, so
    // any read from it meets end of file.
    void SetUp() override {
        In = std::tmpfile();
        Out = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(In);
        std::fclose(Out);
    }
    std::FILE* In = nullptr;
    std::FILE* Out = nullptr;
    // Captures each message dialog the face raises in Shown and plays back the answers queued with
    // Answer.
    test::TScriptedDialogs Dialogs;
};

TEST_F(TerminalPatchWindowTest, UnattendedRunsAtOnceThenCloses) {
    TTerminalPatchWindow face({In, Out, true});
    TRecordingEvents events(face);
    face.SetEvents(&events);
    // The expected output frames the title as "== ... ==" and prints the letter і as a Latin i.
    // The CRLF inside the header text passes through unchanged.
    face.SetTexts("Модифікація", "Заголовок\r\nрядок 2", "Опис");
    face.SetStatus("Все готово");
    face.AddLogLine("Все готово");
    face.SetRunEnabled(true);
    // The repeated status with a trailing dot is expected to print nothing, while the log line
    // that follows it gets a line of its own.
    events.Run = [&] {
        face.ShowProgressDisplay();
        face.SetStatus("Оновлення триває");
        face.SetStatus("Оновлення триває.");
        face.AddLogLine("Підготовано резервну копію БД.");
        face.ShowPage(TPatchPage::tsLog);
    };
    face.ShowModal();

    // In unattended mode with the run enabled, the events come as show, run, close, and no
    // confirmation is shown.
    EXPECT_THAT(events.Calls, ElementsAre("show", "run", "close"));
    EXPECT_TRUE(Dialogs.Shown.empty());
    const std::string text = test::StreamText(Out);
    EXPECT_THAT(text, HasSubstr("== Модифiкацiя ==\nЗаголовок\r\nрядок 2\nОпис\nВсе готово\n"));
    // The log before the window shows is the status line, shown once; the dots print nothing.
    EXPECT_EQ(text.find("Все готово"), text.rfind("Все готово"));
    EXPECT_THAT(text, HasSubstr("Оновлення триває\nПiдготовано резервну копiю БД.\n"));
    EXPECT_THAT(text, Not(HasSubstr("Оновлення триває.")));
}

// Covers three runs: an attended Yes, an attended No, and an unattended window whose run is
// disabled.
TEST_F(TerminalPatchWindowTest, AsksBeforeTheRunAndNotWhenTheUpdateIsRefused) {
    {
        TTerminalPatchWindow face({In, Out, false});
        TRecordingEvents events(face);
        face.SetEvents(&events);
        face.SetRunEnabled(true);
        // Run turns the run off again. The expected calls show a single run before the close.
        events.Run = [&] { face.SetRunEnabled(false); };
        Dialogs.Answer(mrYes);
        face.ShowModal();
        EXPECT_THAT(events.Calls, ElementsAre("show", "run", "close"));
        ASSERT_EQ(Dialogs.Shown.size(), 1u);
        EXPECT_EQ(Dialogs.Shown[0].Text, "Виконати оновлення?");
        EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkConfirmation);
    }
    {
        TTerminalPatchWindow face({In, Out, false});
        TRecordingEvents events(face);
        face.SetEvents(&events);
        face.SetRunEnabled(true);
        // Answering No to the confirmation skips RunUpdate, but FormClose is still called.
        Dialogs.Answer(mrNo);
        face.ShowModal();
        EXPECT_THAT(events.Calls, ElementsAre("show", "close"));
    }
    {
        TTerminalPatchWindow face({In, Out, true});
        TRecordingEvents events(face);
        face.SetEvents(&events);
        // With the run disabled, no run happens even in unattended mode.
        face.SetRunEnabled(false);
        face.ShowModal();
        EXPECT_THAT(events.Calls, ElementsAre("show", "close"));
    }
}

TEST_F(TerminalPatchWindowTest, ErrorLeavingTheRunIsShownAndTheWindowStays) {
    TTerminalPatchWindow face({In, Out, true});
    TRecordingEvents events(face);
    face.SetEvents(&events);
    face.SetRunEnabled(true);
    // The exception's message is expected in a dialog with a full stop appended, and FormClose
    // still follows the failed run.
    events.Run = [] { throw Exception("Немає доступу до v$session"); };
    face.ShowModal();
    EXPECT_THAT(events.Calls, ElementsAre("show", "run", "close"));
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Немає доступу до v$session.");
}

TEST_F(TerminalPatchWindowTest, WithoutATerminalEachProgressStageIsOneLine) {
    TTerminalPatchWindow face({In, Out, true});
    TRecordingEvents events(face);
    face.SetEvents(&events);
    face.SetRunEnabled(true);
    events.Run = [&] {
        const TPatchProgressControls controls = face.ProgressControls();
        face.ShowProgressDisplay();
        // Max 4 and position 1 give the " 25%" printed before the total label: 1 * 100 / 4 = 25.
        controls.TotalBar->SetMax(4);
        controls.TotalBar->SetPosition(1);
        controls.TotalLabel->SetText("Upd1.0.3.0");
        // The expected text has one line per detail stage. Both "Packing" updates fold into a
        // single "    0% Packing" line, and no line ends in a bare percentage.
        controls.DetailLabel->SetText("0%");
        controls.DetailLabel->SetText("Packing: 10%");
        controls.DetailLabel->SetText("Packing: 20%");
        controls.DetailLabel->SetText("010_A.SQL");
        // Showing the log page ends the progress display, which is why the later "020_B.SQL" must
        // not appear.
        face.ShowPage(TPatchPage::tsLog);
        // After the progress run nothing more is drawn.
        controls.DetailLabel->SetText("020_B.SQL");
    };
    face.ShowModal();
    const std::string text = test::StreamText(Out);
    EXPECT_THAT(text, HasSubstr(" 25% Upd1.0.3.0\n    0% Packing\n    0% 010_A.SQL\n"));
    EXPECT_THAT(text, Not(HasSubstr("%\n")));
    EXPECT_THAT(text, Not(HasSubstr("020_B")));
}

// The table shows that unattended runs get the terminal face even when "window" is forced. Without
// forcing, the display flag decides. Forced names are matched case-sensitively, so "Window"
// throws.
TEST(FaceChoiceTest, ForcedFaceDisplayAndUnattendedRuns) {
    const struct {
        const char* Forced;
        bool Display, Unattended;
        TPatchFace Face;
    } cases[] = {
        {"", true, false, TPatchFace::Window},
        {"", false, false, TPatchFace::Terminal},
        {"window", false, false, TPatchFace::Window},
        {"terminal", true, false, TPatchFace::Terminal},
        {"", true, true, TPatchFace::Terminal},
        {"window", true, true, TPatchFace::Terminal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoosePatchFace(c.Forced, c.Display, c.Unattended), c.Face)
            << c.Forced << c.Display << c.Unattended;
    EXPECT_THROW(ChoosePatchFace("Window", true, false), Exception);
}

} // namespace
} // namespace tarvel
