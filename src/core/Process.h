#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

// How to run one program. It runs without a shell: the arguments reach it as they are.
struct TProcessRun {
    std::vector<std::string> Arguments;             // without the program itself
    std::filesystem::path WorkingFolder;            // empty: the caller's
    std::map<std::string, std::string> Environment; // added to (or replacing in) the caller's
    // Killed (SIGKILL) when it runs longer; empty waits for as long as it takes.
    std::optional<std::chrono::milliseconds> Timeout;
    // Called every `WaitSlice` while the program runs, so a caller can keep its user informed.
    std::chrono::milliseconds WaitSlice{5000};
    std::function<void()> OnWaitSlice;
};

struct TProcessResult {
    int ExitCode = -1; // -1 when the program did not end normally
    int Signal = 0;    // the signal that ended it, 0 when it exited
    bool TimedOut = false;
    std::string Out, Err;
};

// Runs programs as hidden child processes and waits for them. The child's standard input is a
// pipe that stays open and empty until the child ends, so a child waiting for input shows up as a
// time-out rather than reading end-of-file; its output and error streams are collected whole.
class IProcessRunner {
public:
    virtual ~IProcessRunner() = default;
    // `program` is a path, or a name looked up in PATH. Raises Exception naming the program when
    // it cannot be started; a program that starts and then fails is reported in the result.
    virtual TProcessResult Run(const std::filesystem::path& program, const TProcessRun& run) = 0;
};

// The runner over fork/exec of this system.
IProcessRunner& DefaultProcessRunner();

} // namespace tarvel
