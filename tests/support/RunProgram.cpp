/*
 * Adapts a test's TProgramRun to the core TProcessRun, runs it through DefaultProcessRunner, and
 * copies the exit code, the time-out flag and both output streams back into a TProgramResult.
 */
#include "RunProgram.h"

#include "core/Process.h"

namespace tarvel::test {

TProgramResult RunProgram(const std::filesystem::path& program, const TProgramRun& run) {
    TProcessRun process;
    process.Arguments = run.Arguments;
    process.WorkingFolder = run.WorkingFolder;
    process.Environment = run.Environment;
    process.Timeout = run.Timeout;
    const TProcessResult done = DefaultProcessRunner().Run(program, process);
    return {done.ExitCode, done.TimedOut, done.Out, done.Err};
}

// Environment stays empty and Timeout keeps its default of 60 seconds.
TProgramResult RunProgram(const std::filesystem::path& program, std::vector<std::string> arguments,
                          const std::filesystem::path& workingFolder) {
    TProgramRun run;
    run.Arguments = std::move(arguments);
    run.WorkingFolder = workingFolder;
    return RunProgram(program, run);
}

} // namespace tarvel::test
