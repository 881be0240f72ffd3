/*
 * Starts a program with posix_spawnp, its standard input, output and error tied to pipes, and
 * waits for it while collecting both output streams. Run builds the argument and environment
 * arrays, spawns the child, closes the pipe ends the child now owns and hands over to WaitFor.
 * WaitFor alternates a short poll of the output pipes with a non-blocking waitpid, enforces the
 * time-out and calls OnWaitSlice, then reads whatever output is left. The write end of the input
 * pipe stays open in the parent until Run returns, which is why the child never sees end-of-file
 * on its input.
 */
#include "core/Process.h"

#include "core/Exceptions.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Parent entries whose name is overridden are dropped and the overrides appended in map order; an
// entry without '=' is matched by its whole text.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!overrides.contains(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers point into `texts`, which must stay alive and unchanged while they are used; the
// trailing null ends the list as argv and envp require.
std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

class TPipe {
public:
    TPipe() {
        // O_CLOEXEC keeps these descriptors out of every child; the child reaches its own ends
        // only through the dup2 actions, and the copies those make do not carry the flag.
        if (pipe2(Ends.data(), O_CLOEXEC) != 0)
            throw Exception(std::string("Неможливо створити канал: ") + std::strerror(errno));
    }
    ~TPipe() {
        CloseRead();
        CloseWrite();
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    int Read() const { return Ends[0]; }
    int Write() const { return Ends[1]; }
    void CloseRead() { CloseEnd(0); }
    void CloseWrite() { CloseEnd(1); }

private:
    void CloseEnd(int end) {
        if (Ends[end] >= 0)
            close(Ends[end]);
        // Marking the end -1 lets the destructor skip an end that was already closed.
        Ends[end] = -1;
    }
    std::array<int, 2> Ends{-1, -1};
};

class TSpawnActions {
public:
    TSpawnActions() { posix_spawn_file_actions_init(&Actions); }
    ~TSpawnActions() { posix_spawn_file_actions_destroy(&Actions); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &Actions; }

private:
    posix_spawn_file_actions_t Actions;
};

// Reads what is ready on the two output pipes, waiting at most `wait` for something to come.
// Returns whether anything was read. A pipe whose writers are all gone is closed.
bool DrainOutput(TPipe& out, TPipe& err, TProcessResult& result, std::chrono::milliseconds wait) {
    // A pipe already closed has -1 here, which poll ignores, so its revents stay 0 and readInto
    // skips it.
    std::array<pollfd, 2> fds{pollfd{out.Read(), POLLIN, 0}, pollfd{err.Read(), POLLIN, 0}};
    if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0)
        return false;
    std::array<char, 65536> buffer;
    bool readSome = false;
    const auto readInto = [&](const pollfd& fd, TPipe& pipe, std::string& text) {
        if (fd.fd < 0 || fd.revents == 0)
            return;
        // One read per ready pipe per call; a hang-up without data makes read return 0, which
        // closes the pipe.
        const ssize_t got = read(fd.fd, buffer.data(), buffer.size());
        if (got > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(got));
            readSome = true;
        } else if (got == 0 || errno != EINTR) {
            pipe.CloseRead();
        }
    };
    readInto(fds[0], out, result.Out);
    readInto(fds[1], err, result.Err);
    return readSome;
}

class TForkExecRunner final : public IProcessRunner {
public:
    TProcessResult Run(const std::filesystem::path& program, const TProcessRun& run) override {
        TPipe input, out, err;
        TSpawnActions actions;
        posix_spawn_file_actions_adddup2(actions.Get(), input.Read(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(actions.Get(), out.Write(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(actions.Get(), err.Write(), STDERR_FILENO);
        if (!run.WorkingFolder.empty())
            posix_spawn_file_actions_addchdir_np(actions.Get(), run.WorkingFolder.c_str());

        std::vector<std::string> argumentTexts{program.string()};
        argumentTexts.insert(argumentTexts.end(), run.Arguments.begin(), run.Arguments.end());
        std::vector<std::string> environmentTexts = MergedEnvironment(run.Environment);
        const std::vector<char*> argv = PointersOf(argumentTexts);
        const std::vector<char*> envp = PointersOf(environmentTexts);

        pid_t child = 0;
        const int spawnError =
            posix_spawnp(&child, program.c_str(), actions.Get(), nullptr, argv.data(), envp.data());
        // Closing the parent's copies of the child's ends matters: otherwise the output pipes
        // would never report a hang-up. These closes run before the spawn error is raised, so
        // nothing stays open on failure.
        input.CloseRead();
        out.CloseWrite();
        err.CloseWrite();
        if (spawnError != 0)
            throw Exception("Неможливо запустити програму \"" + program.string() +
                            "\": " + std::strerror(spawnError));
        return WaitFor(child, out, err, run);
    }

private:
    static TProcessResult WaitFor(pid_t child, TPipe& out, TPipe& err, const TProcessRun& run) {
        TProcessResult result;
        const auto started = Clock::now();
        auto nextSlice = started + run.WaitSlice;
        int status = 0;
        for (;;) {
            // A program that leaves a daemon behind (a service start) may never close its
            // output, so the end of the child, not the end of its output, ends the wait.
            DrainOutput(out, err, result, kPollWait);
            // WNOHANG returns 0 while the child still runs; the loop ends only when this reaps it.
            if (waitpid(child, &status, WNOHANG) == child)
                break;
            const auto now = Clock::now();
            // Checked after each poll, so a time-out fires up to about kPollWait late.
            if (run.Timeout && now - started > *run.Timeout) {
                result.TimedOut = true;
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            // nextSlice is counted from the current time, so with a WaitSlice of 5000 ms the calls
            // come roughly every five seconds, and never more often than once per loop.
            if (run.OnWaitSlice && now >= nextSlice) {
                nextSlice = now + run.WaitSlice;
                run.OnWaitSlice();
            }
        }
        // Zero-wait rounds read what is already buffered and stop at the first round that reads
        // nothing, so a pipe still held open by a descendant cannot stall the return.
        while (DrainOutput(out, err, result, std::chrono::milliseconds(0))) {
        }
        // Unless the status shows a normal exit or a signal, ExitCode stays -1 and Signal 0.
        if (WIFEXITED(status))
            result.ExitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.Signal = WTERMSIG(status);
        return result;
    }

    static constexpr std::chrono::milliseconds kPollWait{20};
};

} // namespace

IProcessRunner& DefaultProcessRunner() {
    // Created on the first call and shared by every later caller.
    static TForkExecRunner runner;
    return runner;
}

} // namespace tarvel
