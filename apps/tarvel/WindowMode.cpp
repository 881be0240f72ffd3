/*
 * Decides whether the program runs as a window or in the terminal and runs it there. RunWindowMode
 * reads TARVEL_RUN and TARVEL_FACE and asks ChoosePatchFace, telling it whether the window face is
 * built and a display is reachable. The window face returns 0 once it ends. The terminal run
 * installs terminal dialog ports for its own lifetime and hands RunWindowStartup the start-up
 * parts, with a factory for the terminal patch window. An unattended run turns the start-up result
 * into the exit code.
 */
#include "WindowMode.h"

#include "WindowFace.h"
#include "core/ProgramArguments.h"
#include "runner/FaceChoice.h"
#include "runner/ProgramParts.h"
#include "runner/TerminalPatchWindow.h"
#include "runner/WindowStartup.h"
#include "ui/MsgDlg.h"
#include "ui/TerminalDialogPort.h"
#include "ui/TerminalFileDialogPort.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvel {

namespace {

// An unset variable and one set to an empty value both give "".
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where an unattended run saves the error file and the backup copy.
std::filesystem::path ErrorFolder() {
    // A non-empty TARVEL_ERROR_DIR wins; otherwise the folder holding the program named by the
    // first program argument is used.
    const std::string configured = Environment("TARVEL_ERROR_DIR");
    if (!configured.empty())
        return configured;
    return std::filesystem::path(ProgramArguments().at(0)).parent_path();
}

// Puts a dialog port in place for its lifetime.
class TDialogPortScope {
public:
    // SetMessageDialogPort hands back the port it replaces, and the destructor puts that one back,
    // so nested scopes unwind in order. Copying is deleted so the restore happens only once.
    explicit TDialogPortScope(IMessageDialogPort& port) : Previous(SetMessageDialogPort(&port)) {}
    ~TDialogPortScope() { SetMessageDialogPort(Previous); }
    TDialogPortScope(const TDialogPortScope&) = delete;
    TDialogPortScope& operator=(const TDialogPortScope&) = delete;

private:
    IMessageDialogPort* Previous;
};

int RunInTerminal(bool unattended) {
    // The port is declared before its scope, so the scope is destroyed first and the previous port
    // is back before this object goes away.
    TTerminalDialogPort dialogs(stdin, stderr, unattended);
    TDialogPortScope dialogScope(dialogs);
    TTerminalFileDialogPort files(stdin, stderr,
                                  unattended ? std::optional(ErrorFolder()) : std::nullopt);
    const TStartupResult result = RunWindowStartup(ProgramStartupParts(files, [unattended] {
        return std::make_unique<TTerminalPatchWindow>(
            TTerminalFaceOptions{stdin, stdout, unattended});
    }));
    // An attended terminal run always ends with 0, whatever the start-up result.
    return unattended ? UnattendedExitCode(result) : 0;
}

} // namespace

int RunWindowMode() {
    // Only the exact text "yes" makes the run unattended.
    const bool unattended = Environment("TARVEL_RUN") == "yes";
    if (ChoosePatchFace(Environment("TARVEL_FACE"), WindowFaceBuilt() && DisplayReachable(),
                        unattended) == TPatchFace::Window) {
        RunWindowFace();
        return 0;
    }
    return RunInTerminal(unattended);
}

} // namespace tarvel
