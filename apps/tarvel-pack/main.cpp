/*
 * Entry point of tarvel-pack. It parses the arguments, prints help when asked or when given none,
 * installs stop-signal handlers, and then runs either the release build or the library packing.
 * Its exit codes are 2 for input errors, 1 for other failures and 0 on success. When interrupted,
 * it ends by the caught signal itself.
 */
#include "tarvel-pack/ReleaseArguments.h"

#include <csignal>
#include <exception>
#include <iostream>

namespace {

// Written only by the handler: 0 until a stop signal arrives, then that signal's number.
volatile std::sig_atomic_t StopSignal = 0;

void RememberStop(int signal) {
    StopSignal = signal;
}

// A build told to stop ends at its next step and cleans up; the program then ends by the
// signal, as it would have without the handler.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RememberStop;
    // SA_RESTART resumes interrupted system calls instead of failing them with EINTR; the build
    // notices the stop at its next check.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarvel;
    try {
        TReleaseArguments arguments =
            ParseReleaseArguments(std::vector<std::string>(argv + 1, argv + argc));
        // With no arguments at all, the help is printed and the exit code is 2.
        if (arguments.Help || argc == 1) {
            std::cout << kReleaseHelp;
            return arguments.Help ? 0 : 2;
        }
        // Handlers are installed only after parsing, so a signal during help handling ends the
        // program as usual.
        CatchStopSignals();
        // Only the release options carry the callback; BuildVerifierLibrary does not poll it.
        arguments.Options.Interrupted = [] { return StopSignal != 0; };
        if (arguments.PacksVerifier)
            BuildVerifierLibrary(arguments.Verifier);
        else
            BuildRelease(arguments.Options);
        return 0;
    } catch (const EReleaseInput& error) {
        std::cerr << "tarvel-pack: " << error.what() << "\n";
        return 2;
    } catch (const EAbort&) {
        // Restores the default action and raises the same signal again, so the process ends by it;
        // return 1 is reached only if the raise does not end it.
        std::signal(StopSignal, SIG_DFL);
        std::raise(StopSignal);
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tarvel-pack: " << error.what() << "\n";
        return 1;
    }
}
