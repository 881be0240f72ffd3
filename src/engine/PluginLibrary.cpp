#include "engine/PluginLibrary.h"

#include "core/CodePage.h"
#include "core/Exceptions.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel {

namespace {

// One byte through the pipe: the child's answer.
constexpr char kAnswerNotLoaded = 'L';
constexpr char kAnswerNoExport = 'E';
constexpr char kAnswerComplete = 'C';
constexpr char kAnswerIncomplete = 'I';

const char* const kNoChildText = "Не вдалося запустити процес для длл: ";
const char* const kSignalText = "сигнал ";
const char* const kExitCodeText = "код завершення ";

const char* TextOrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Runs in the child: nothing here may return, flush the parent's buffers or run its exit
// handlers (a session's destructor would end the parent's connection), hence _exit.
[[noreturn]] void AnswerInChild(int pipeOut, const std::filesystem::path& file,
                                const std::string& user, const std::string& password,
                                const std::string& database) {
    // The plug-in's own crash must end the child by its signal, which is what the parent reports,
    // not run a handler the parent installed (a crash reporter, a sanitizer) in its place.
    for (const int deadly : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(deadly, SIG_DFL);
    char answer = kAnswerNotLoaded;
    if (void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        auto* isUpdateComplete =
            reinterpret_cast<TIsUpdateCompleteFunc>(dlsym(library, kIsUpdateCompleteExport));
        if (!isUpdateComplete)
            answer = kAnswerNoExport;
        else
            answer = isUpdateComplete(TextOrNull(user), TextOrNull(password), TextOrNull(database))
                         ? kAnswerComplete
                         : kAnswerIncomplete;
    }
    const ssize_t written = write(pipeOut, &answer, 1);
    _exit(written == 1 ? 0 : 1);
}

TPluginOutcome OutcomeOf(char answer) {
    switch (answer) {
    case kAnswerNoExport:
        return TPluginOutcome::NoExport;
    case kAnswerComplete:
        return TPluginOutcome::Complete;
    case kAnswerIncomplete:
        return TPluginOutcome::Incomplete;
    default:
        return TPluginOutcome::NotLoaded;
    }
}

} // namespace

TPluginAnswer CallPluginLibrary(const std::filesystem::path& file, const std::string& user,
                                const std::string& password, const std::string& database) {
    // Converted before the fork: the child only loads and calls.
    const std::string user1251 = Utf8ToWin1251(user);
    const std::string password1251 = Utf8ToWin1251(password);
    const std::string database1251 = Utf8ToWin1251(database);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw Exception(kNoChildText + std::string(std::strerror(errno)));
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        throw Exception(kNoChildText + std::string(std::strerror(error)));
    }
    if (child == 0) {
        close(fds[0]);
        AnswerInChild(fds[1], file, user1251, password1251, database1251);
    }
    close(fds[1]);
    char answer = 0;
    ssize_t got;
    do
        got = read(fds[0], &answer, 1);
    while (got < 0 && errno == EINTR);
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    TPluginAnswer result;
    if (got == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.Outcome = OutcomeOf(answer);
        return result;
    }
    result.Outcome = TPluginOutcome::Crashed;
    if (WIFSIGNALED(status))
        result.Failure = kSignalText + std::to_string(WTERMSIG(status)) + " (" +
                         strsignal(WTERMSIG(status)) + ")";
    else
        result.Failure = kExitCodeText + std::to_string(WEXITSTATUS(status));
    return result;
}

} // namespace tarvel
