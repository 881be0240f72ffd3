/*
 * Tests the text form of TTerminalDialogPort's message dialog: the title in brackets, the message,
 * then one line per button headed by its accelerator letter. When the input is not a terminal, the
 * port answers as Escape would. On a pseudo-terminal from openpty, it reads typed lines. In
 * unattended mode it reads nothing and returns the first button's result.
 */
#include "ui/TerminalDialogPort.h"

#include "StreamText.h"
#include "ui/MsgDlgLogic.h"

#include <cstdio>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace tarvel {
namespace {

using testing::HasSubstr;

// Builds a request with a fixed title and message, with the button set expanded by
// StandardButtons.
TMsgDialogRequest Request(TMsgKind kind, TMsgButtons buttons) {
    return {kind, "Підтвердження", "Продовжити?", StandardButtons(buttons)};
}

// The "F\n" waiting in a temporary file is not taken as an answer. The result is what Escape gives
// for each button set: No for Yes/No, Ok for Ok alone, and Cancel for Abort/Retry/Ignore.
TEST(TerminalDialogPortTest, WithoutATerminalAnswersAsEscape) {
    const struct {
        TMsgKind Kind;
        TMsgButtons Buttons;
        std::uint16_t Result;
    } cases[] = {
        {TMsgKind::mkConfirmation, MsgButtons({btYes, btNo}), mrNo},
        {TMsgKind::mkInformation, MsgButtons({btOk}), mrOk},
        {TMsgKind::mkWarning, MsgButtons({btAbort, btRetry, btIgnore}), mrCancel},
    };
    for (const auto& c : cases) {
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        std::fputs("F\n", in);
        std::rewind(in);
        TTerminalDialogPort port(in, out);
        EXPECT_EQ(port.ShowMessageDlg(Request(c.Kind, c.Buttons)), c.Result);
        EXPECT_THAT(test::StreamText(out), HasSubstr("[Пiдтвердження]\nПродовжити?"));
        std::fclose(in);
        std::fclose(out);
    }
}

// Answers typed on a pseudo-terminal: accelerator letters in either case, Enter for the first
// button, and anything else asked again.
TEST(TerminalDialogPortTest, OnATerminalReadsAcceleratorLetters) {
    // Each Typed string may hold several lines. Lines that match no button are asked again, and
    // the expected result comes from the first line that matches.
    const struct {
        const char* Typed;
        TMsgButtons Buttons;
        std::uint16_t Result;
    } cases[] = {
        {"s\n", MsgButtons({btYes, btNo}), mrNo},
        {"F\n", MsgButtons({btYes, btNo}), mrYes},
        {"\n", MsgButtons({btYes, btNo}), mrYes},
        {"x\nyes\nR\n", MsgButtons({btOk, btClose}), mrOk},
        {"u\nv\n", MsgButtons({btHelp, btCancel}), mrCancel},
    };
    for (const auto& c : cases) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // The typed answer is written to the master side before the port reads, so the slave side
        // already has the lines waiting.
        ASSERT_GT(write(master, c.Typed, std::strlen(c.Typed)), 0);
        std::FILE* in = fdopen(slave, "r");
        std::FILE* out = std::tmpfile();
        TTerminalDialogPort port(in, out);
        EXPECT_EQ(port.ShowMessageDlg(Request(TMsgKind::mkConfirmation, c.Buttons)), c.Result)
            << c.Typed;
        // Each button line is expected to start with two spaces, the accelerator letter and ") ".
        const TMsgButtonInfo first = StandardButtons(c.Buttons).front();
        EXPECT_THAT(test::StreamText(out),
                    HasSubstr(std::string("  ") + AcceleratorLetter(first) + ") "))
            << c.Typed;
        std::fclose(in);
        std::fclose(out);
        close(master);
    }
}

// Unattended runs read nothing, even on a terminal, and press the first button.
TEST(TerminalDialogPortTest, UnattendedAnswersWithTheFirstButton) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* in = fdopen(slave, "r");
    std::FILE* out = std::tmpfile();
    // The third argument true selects unattended mode.
    TTerminalDialogPort port(in, out, true);
    EXPECT_EQ(port.ShowMessageDlg(Request(TMsgKind::mkConfirmation, MsgButtons({btYes, btNo}))),
              mrYes);
    // Custom buttons carry their own result values, so the first button's 91 comes back. The
    // output marks the chosen caption with "> " and drops its "&".
    const TMsgDialogRequest custom{TMsgKind::mkConfirmation,
                                   "Увага",
                                   "Зберегти?",
                                   {{0, "&Зберегти", 0x50, 91}, {0, "&Вихід", 0x44, 92}}};
    EXPECT_EQ(port.ShowMessageDlg(custom), 91);
    EXPECT_THAT(test::StreamText(out), HasSubstr("Зберегти?\n> Зберегти\n"));
    std::fclose(in);
    std::fclose(out);
    close(master);
}

} // namespace
} // namespace tarvel
