/*
 * Tests the default process runner. The program gets its arguments without shell processing, and
 * the runner reports exit code and signal, captures stdout and stderr, adds environment variables,
 * enforces timeouts, calls back on each wait slice and raises when a program cannot start. Most
 * tests go through RunShell, which runs a script with sh -c.
 */
#include "core/Process.h"

#include "core/Exceptions.h"

#include <csignal>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Puts "-c" and the script before any arguments already in run, so those become the script's
// positional parameters, while environment, timeout and callbacks pass through unchanged.
TProcessResult RunShell(const std::string& script, TProcessRun run = {}) {
    run.Arguments.insert(run.Arguments.begin(), {"-c", script});
    return DefaultProcessRunner().Run("sh", run);
}

TEST(ProcessTest, ArgumentsReachTheProgramUnchangedAndOutputIsCollected) {
    TProcessRun run;
    // Each argument holds something a shell would split, expand or unquote; printf reuses "%s|"
    // for every remaining argument, so the output shows each one verbatim.
    run.Arguments = {"%s|", "a b", "$HOME", "'quoted'"};
    const TProcessResult done = DefaultProcessRunner().Run("printf", run);
    EXPECT_EQ(done.ExitCode, 0);
    EXPECT_EQ(done.Out, "a b|$HOME|'quoted'|");
}

TEST(ProcessTest, ExitCodeSignalErrorStreamAndEnvironment) {
    TProcessRun run;
    run.Environment["TARVEL_PROBE"] = "x y";
    const TProcessResult exited = RunShell("echo \"$TARVEL_PROBE\" >&2; exit 3", run);
    EXPECT_EQ(exited.ExitCode, 3);
    EXPECT_EQ(exited.Signal, 0);
    EXPECT_EQ(exited.Err, "x y\n");

    // The shell kills itself, so the result carries the signal and -1 as the exit code.
    const TProcessResult killed = RunShell("kill -SEGV $$");
    EXPECT_EQ(killed.ExitCode, -1);
    EXPECT_EQ(killed.Signal, SIGSEGV);
}

TEST(ProcessTest, AProgramWaitingForInputTimesOutAndIsKilled) {
    TProcessRun run;
    run.Timeout = std::chrono::milliseconds(300);
    // read waits for input that never comes, so only the 300 ms timeout ends the run and "got" is
    // never printed.
    const TProcessResult done = RunShell("read line; echo got", run);
    EXPECT_TRUE(done.TimedOut);
    EXPECT_EQ(done.Out, "");
}

TEST(ProcessTest, ADaemonLeftBehindHoldingTheOutputDoesNotHoldTheWait) {
    // The backgrounded sleep keeps the inherited output open for 3 seconds; the runner must return
    // once the shell exits, with the output written so far.
    const TProcessResult done = RunShell("(sleep 3 &) ; echo started");
    EXPECT_EQ(done.ExitCode, 0);
    EXPECT_EQ(done.Out, "started\n");
}

TEST(ProcessTest, WaitSlicesAreReportedWhileTheProgramRuns) {
    TProcessRun run;
    int slices = 0;
    run.WaitSlice = std::chrono::milliseconds(50);
    run.OnWaitSlice = [&] { ++slices; };
    // About eight 50 ms slices fit into a 0.4 s sleep; asking for at least three leaves room for
    // scheduling delays.
    EXPECT_EQ(RunShell("sleep 0.4", run).ExitCode, 0);
    EXPECT_GE(slices, 3);
}

TEST(ProcessTest, AMissingProgramRaises) {
    // A program that cannot be started raises Exception rather than returning a failed result.
    EXPECT_THROW(DefaultProcessRunner().Run("/nonexistent/tarvel-no-such-program", {}), Exception);
}

} // namespace
} // namespace tarvel
