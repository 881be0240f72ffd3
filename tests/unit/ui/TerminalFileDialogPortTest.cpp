/*
 * Tests the save-file question of TTerminalFileDialogPort. Given a folder, unattended mode offers
 * the request's name in that folder once per name. Input that is not a terminal cancels. On a
 * pseudo-terminal, a typed line is taken as a path relative to InitialDir. DefaultExt is added
 * only when the name has no extension, so "report" becomes report.out, while "/tmp/y.log" and
 * "UpdateBackup.bkp" keep theirs.
 */
#include "ui/TerminalFileDialogPort.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace tarvel {
namespace {

TSaveDialogRequest Request() {
    TSaveDialogRequest request;
    request.Title = "Збереження файлу помилку";
    request.InitialDir = "/srv/programs";
    request.FileName = "report";
    request.DefaultExt = "out";
    return request;
}

TEST(TerminalFileDialogPortTest, UnattendedOffersTheNameInItsFolderOnlyOnce) {
    std::FILE* out = std::tmpfile();
    // Passing a folder as the third argument selects unattended mode, so the answer comes from
    // that folder and the request.
    TTerminalFileDialogPort port(stdin, out, std::filesystem::path("/var/errors"));
    EXPECT_EQ(port.SaveFileName(Request()), "/var/errors/report.out");
    // Asked again for the same file (it was refused): cancelled, so the caller's loop ends.
    EXPECT_EQ(port.SaveFileName(Request()), std::nullopt);
    TSaveDialogRequest other = Request();
    other.FileName = "UpdateBackup.bkp";
    EXPECT_EQ(port.SaveFileName(other), "/var/errors/UpdateBackup.bkp");
    std::fclose(out);
}

TEST(TerminalFileDialogPortTest, WithoutATerminalCancels) {
    std::FILE* in = std::tmpfile();
    std::fputs("/tmp/x.out\n", in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    // A temporary file is no terminal, so the waiting path is ignored and the question is
    // cancelled.
    EXPECT_EQ(TTerminalFileDialogPort(in, out).SaveFileName(Request()), std::nullopt);
    std::fclose(in);
    std::fclose(out);
}

TEST(TerminalFileDialogPortTest, OnATerminalReadsAPath) {
    const struct {
        const char* Typed;
        std::optional<std::string> Chosen;
    } cases[] = {
        {"\n", "/srv/programs/report.out"},
        {"support/x\n", "/srv/programs/support/x.out"},
        {"/tmp/y.log\n", "/tmp/y.log"},
        {"", std::nullopt}, // end of input
    };
    for (const auto& c : cases) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // An empty case writes Ctrl-D, the terminal's end-of-input character, so the read meets
        // end of input and the port cancels.
        if (*c.Typed)
            ASSERT_GT(write(master, c.Typed, std::strlen(c.Typed)), 0);
        else
            ASSERT_GT(write(master, "\x04", 1), 0);
        std::FILE* in = fdopen(slave, "r");
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(TTerminalFileDialogPort(in, out).SaveFileName(Request()), c.Chosen) << c.Typed;
        std::fclose(in);
        std::fclose(out);
        close(master);
    }
}

} // namespace
} // namespace tarvel
