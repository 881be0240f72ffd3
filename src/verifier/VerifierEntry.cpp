/*
 * Chooses where one verifier call shows its output: Qt windows and Qt message dialogs when a
 * QApplication runs, the terminal otherwise.
 */
#include "verifier/VerifierEntry.h"

#include "gui/QtDialogPort.h"
#include "verifier/FrmMain.h"
#include "verifier/TerminalResultWindow.h"

#include <QApplication>

namespace tarvel {

namespace {

// The Qt message dialogs for the time of one call.
class TQtDialogsDuringCall {
public:
    // Installs the Qt port and keeps the one it replaced; the destructor puts that one back, even
    // when the run raises.
    TQtDialogsDuringCall() : Previous(SetMessageDialogPort(&Dialogs)) {}
    ~TQtDialogsDuringCall() { SetMessageDialogPort(Previous); }
    TQtDialogsDuringCall(const TQtDialogsDuringCall&) = delete;
    TQtDialogsDuringCall& operator=(const TQtDialogsDuringCall&) = delete;

private:
    TQtDialogPort Dialogs;
    IMessageDialogPort* Previous;
};

} // namespace

bool RunVerifierInProcess(const TVerifierLogon* logon, const std::filesystem::path& moduleFile) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Declared before window, so the window is destroyed first and the previous port is
        // restored last.
        TQtDialogsDuringCall dialogs;
        TfrmMain window(moduleFile);
        return RunVerifierIn(window, logon);
    }
    return RunVerifierOnTerminal(logon, moduleFile);
}

} // namespace tarvel
