/*
 * Brings up window mode: the engine comes from the release parameters, then the server check, the
 * busy window, the view and the patch window, the connection, and the modal show. The result
 * records where start-up stopped and the window's outcome.
 */
#include "runner/WindowStartup.h"

#include "core/UpdatePatchHelpers.h"
#include "db/DbTypes.h"
#include "db/DmMain.h"
#include "ui/MsgDlg.h"
#include "ui/ProgressHelper.h"

namespace tarvel {
namespace {

const char* const kServerNotInstalledText =
    "Встановлення патчу можливе лише на компьютері зі встановленою БД \"КАРІОН\".";
const char* const kPreparingCaption = "Підготовка до запуску...";

} // namespace

TStartupResult RunWindowStartup(TWindowStartupParts parts) {
    // Set before TdmMain is built, so the data module is made for the release's engine.
    SetDefaultDbEngine(ParseDbEngine(ReadReleaseParams(*parts.Executor.Resources).Engine));
    TdmMain module;

    TStartupResult result;
    if (!parts.IsServerInstalled()) {
        MsgDlg(kServerNotInstalledText, TMsgKind::mkError, MsgButtons({btOk}));
        result.End = TStartupEnd::ServerNotInstalled;
        return result;
    }

    // Declared first so it runs last: the busy window goes after the window is freed.
    TBusyWindowScope hideBusy;
    TProgressHelper::Show(kPreparingCaption);
    // Declared before the window, which keeps a reference to it, so the window is destroyed first.
    const std::unique_ptr<IPatchWindowView> view = parts.MakeView();
    TfrmPatchExecutor window(module.ossnMain, *view, std::move(parts.Executor));
    if (!window.ConnectAndPrepare()) {
        result.End = TStartupEnd::ConnectionFailed;
        return result;
    }
    TProgressHelper::Hide();
    view->ShowModal();
    result.Outcome = window.Outcome();
    return result;
}

// End is not read: a start-up that stopped before the window keeps Outcome NotRun and maps to 5,
// as does any value outside the listed cases.
int UnattendedExitCode(const TStartupResult& result) {
    switch (result.Outcome) {
    case TPatchOutcome::Succeeded:
        return 0;
    case TPatchOutcome::FailedRestored:
        return 3;
    case TPatchOutcome::FailedNotRestored:
        return 4;
    case TPatchOutcome::NotRun:
    case TPatchOutcome::Refused:
        break;
    }
    return 5;
}

} // namespace tarvel
