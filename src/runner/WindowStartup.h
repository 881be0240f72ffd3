#pragma once

#include "runner/PatchExecutor.h"

#include <functional>
#include <memory>

namespace tarvel {

// What the start-up of window mode is built from besides the ui ports installed by the caller.
struct TWindowStartupParts {
    // The server-installed check on the machine configuration.
    std::function<bool()> IsServerInstalled;
    // Makes the face of the patch window; called once, after the busy window shows.
    std::function<std::unique_ptr<IPatchWindowView>()> MakeView;
    // The window's parts; their Resources also give the release's database engine.
    TPatchExecutorParts Executor;
};

// Where the start-up ended.
enum class TStartupEnd : std::uint8_t {
    ServerNotInstalled, // refused with its message; no window
    ConnectionFailed,   // the connection message was shown; the window never showed
    WindowClosed,       // the window was shown and has closed
};

struct TStartupResult {
    TStartupEnd End = TStartupEnd::WindowClosed;
    TPatchOutcome Outcome = TPatchOutcome::NotRun;
};

// Window mode after the console commands had their turn: the main data module for the
// release's engine, the server-installed check, the busy window "Підготовка до запуску...",
// the patch window connected and prepared, then shown modally. However it ends, the window is
// freed (its working folder goes) and the busy window hidden. Errors of creating or preparing
// the window pass on after that.
TStartupResult RunWindowStartup(TWindowStartupParts parts);

// The exit code of an unattended run: 0 succeeded, 3 failed and restored, 4 failed and not
// restored, 5 refused before the update started.
int UnattendedExitCode(const TStartupResult& result);

} // namespace tarvel
