/*
 * Tests the verifier's result window. TTerminalResultWindow collects report lines, prints them,
 * asks through scripted dialogs whether to save them, and writes them in Windows-1251 with CRLF
 * after each report. TAnsweredWindow reaches the base class's save path with a fixed file name.
 * Prepare is tried against module resource bundles that lack or spoil what it needs. Output goes
 * to a memory stream read back by Terminal, and counting the files in the temporary directory
 * shows what each run left behind.
 */
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "VerifierRelease.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/ResourceBundle.h"
#include "verifier/TerminalResultWindow.h"

#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class ResultWindowTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    test::TScriptedDialogs Dialogs;
    char* Printed = nullptr;
    std::size_t PrintedSize = 0;
    // open_memstream updates Printed and PrintedSize only on flush or close. Terminal therefore
    // flushes before copying, and the destructor closes the stream before freeing its buffer.
    std::FILE* Out = open_memstream(&Printed, &PrintedSize);

    ~ResultWindowTest() override {
        std::fclose(Out);
        std::free(Printed);
    }
    std::string Terminal() {
        std::fflush(Out);
        return std::string(Printed, PrintedSize);
    }
};

TEST_F(ResultWindowTest, SavedFileIsWindows1251WithEachReportEndedByCrLf) {
    TTerminalResultWindow window(Dir / "Verifier.so", stdin, Out);
    // The empty report is dropped, leaving two lines. The bare CR inside the first report is kept
    // in the file, and each report ends with CRLF.
    window.AddResultLine("Звіт\rдругий рядок");
    window.AddResultLine("");
    window.AddResultLine("Інший звіт");
    EXPECT_EQ(window.ResultLines().size(), 2u);
    const fs::path file = Dir / "verifier.log";
    // The file is pre-filled with 500 bytes and must hold only the reports afterwards, so the
    // write replaces it rather than overwriting in place.
    WriteFileBytes(file, std::string(500, 'x'));
    window.WriteResultFile(file);
    EXPECT_EQ(ReadFileBytes(file), Utf8ToWin1251("Звіт\rдругий рядок\r\nІнший звіт\r\n"));
}

TEST_F(ResultWindowTest, WithoutATerminalReportsArePrintedAndNothingIsSaved) {
    std::FILE* in = std::tmpfile();
    TTerminalResultWindow window(Dir / "Verifier.so", in, Out);
    window.AddResultLine("Перший\rрядок");
    window.AddResultLine("Другий");
    // With input that is not a terminal, the CR splits the report on screen. The save question is
    // asked once, and the empty directory shows nothing was written.
    window.ShowResults();
    EXPECT_THAT(Terminal(), HasSubstr("[Верифiкацiя бази]\nПерший\nрядок\nДругий\n"));
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Зберегти результати в файл?");
    EXPECT_TRUE(fs::is_empty(Dir.Path()));
    std::fclose(in);
}

// Names typed on a pseudo-terminal; an existing file is replaced only when the user agrees.
TEST_F(ResultWindowTest, OnATerminalSavingAsksForTheNameAndBeforeReplacing) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* in = fdopen(slave, "r");
    const fs::path file = Dir / "report"; // no extension is added
    // The same path is typed twice: once for the first save and once for the second save, which
    // meets the existing file.
    const std::string typed = file.string() + "\n" + file.string() + "\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    TTerminalResultWindow window(Dir / "Verifier.so", in, Out);
    window.AddResultLine("Звіт");
    // The answers are: Yes to save, reading the first path and writing it; Yes to save again,
    // reading the second path; No to replacing the existing file; and No to saving once more.
    for (std::uint16_t answer : {mrYes, mrYes, mrNo, mrNo})
        Dialogs.Answer(answer); // save; save again; do not replace; done
    window.ShowResults();
    EXPECT_EQ(ReadFileBytes(file), Utf8ToWin1251("Звіт\r\n"));
    ASSERT_EQ(Dialogs.Shown.size(), 4u);
    EXPECT_THAT(Dialogs.Shown[2].Text, HasSubstr("вже існує. Замінити його?"));
    // After the refused replace, ResultFileName is empty even though the first save succeeded, and
    // only the one file exists.
    EXPECT_EQ(window.ResultFileName(), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
    std::fclose(in);
    close(master);
}

// A window whose save question is answered with a fixed name.
class TAnsweredWindow : public TVerifierResultWindow {
public:
    using TVerifierResultWindow::TVerifierResultWindow;
    // QueryResultFileName returns this as the chosen file name.
    std::string Answer;
    void ShowResults() override {}

protected:
    // Overriding QueryResultFileName skips any terminal input, so SaveResults goes straight to
    // writing.
    std::string QueryResultFileName() override { return Answer; }
};

TEST_F(ResultWindowTest, FileThatCannotBeWrittenIsShownAndTheReportsStay) {
    TAnsweredWindow window(Dir / "Verifier.so");
    window.AddResultLine("Звіт");
    window.Answer = (Dir / "missing" / "verifier.log").string();
    // The folder "missing" does not exist, so the write fails. The error dialog names the path,
    // the report lines stay, and ResultFileName keeps the failed path.
    window.SaveResults();
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkError);
    EXPECT_THAT(Dialogs.Shown[0].Text, HasSubstr(window.Answer));
    EXPECT_EQ(window.ResultLines(), std::vector<std::string>{"Звіт"});
    EXPECT_EQ(window.ResultFileName(), window.Answer);
}

TEST_F(ResultWindowTest, PreparationFailuresAreShownAndLeaveNoFile) {
    const fs::path module = Dir / "Verifier.so";
    WriteFileBytes(module, "library");
    // The last logon field is the engine name. "db2" is expected to be refused with a message
    // naming it.
    const TVerifierLogon logon{"velmora", "", "", "postgresql"};
    const TVerifierLogon otherEngine{"velmora", "", "", "db2"};
    const struct {
        const char* Name;
        std::vector<TResourceItem> Resources;
        const TVerifierLogon* Logon;
        std::string Message;
    } cases[] = {
        {"no check set", {}, &logon, "немає ресурсу xml_verifier"},
        {"malformed check set",
         {TResourceItem::FromData("XML_VERIFIER", "<ROWDATA>"),
          TResourceItem::FromData("TRANSFORM_FILE", test::ShippedTransform())},
         &logon,
         "xml_verifier.xml"},
        {"no logon values",
         {TResourceItem::FromData("XML_VERIFIER", "<ROWDATA/>"),
          TResourceItem::FromData("TRANSFORM_FILE", test::ShippedTransform())},
         nullptr,
         "Невизначена сесія для датасету верифікації"},
        {"unknown engine",
         {TResourceItem::FromData("XML_VERIFIER", "<ROWDATA/>"),
          TResourceItem::FromData("TRANSFORM_FILE", test::ShippedTransform())},
         &otherEngine,
         "db2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case rewrites the module's resources and clears the dialogs, so each Prepare sees
        // only its own bundle and its own error.
        WriteResourceBundle(module, c.Resources);
        Dialogs.Shown.clear();
        TTerminalResultWindow window(module, stdin, Out);
        EXPECT_FALSE(window.Prepare(c.Logon));
        ASSERT_EQ(Dialogs.Shown.size(), 1u);
        EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkError);
        EXPECT_THAT(Dialogs.Shown[0].Text, HasSubstr(c.Message));
        // Only the module file remains, so a failed preparation leaves nothing else in the
        // directory.
        EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
    }
}

} // namespace
} // namespace tarvel
