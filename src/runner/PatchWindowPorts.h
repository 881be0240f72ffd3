#pragma once

#include "ui/ProgressControls.h"

#include <cstdint>
#include <string>

namespace tarvel {

// The pages of the patch window's hidden-tab page control.
enum class TPatchPage : std::uint8_t { tsInfo, tsProgress, tsLog };

// The controls of the window's embedded progress window as the progress controller takes them.
// Every pointer stays valid for the life of the face that handed it out.
struct TPatchProgressControls {
    IProgressBar* TotalBar = nullptr;      // prgbTotal
    IProgressBar* DetailBar = nullptr;     // prgbDetail
    IProgressLabel* TotalLabel = nullptr;  // lblTotal
    IProgressLabel* DetailLabel = nullptr; // lblDetail
};

// What the user does in the patch window, as the run sequence handles it. The face calls these
// on the main thread, one at a time; a handler may call back into the face, and may run for a
// long time (RunUpdate), processing pending events through ProcessMessages.
class IPatchWindowEvents {
public:
    virtual ~IPatchWindowEvents() = default;
    // The window is about to show: the compact layout, "Детальніше" released.
    virtual void FormShow() = 0;
    // "Виконати" clicked. Errors that leave the run (none are expected) reach the face.
    virtual void RunUpdate() = 0;
    // "Детальніше" clicked; `down` is the button's state after the click.
    virtual void DetailsClick(bool down) = 0;
    // "Зберегти файл помилки..." clicked.
    virtual void btnSaveLogClick() = 0;
    // "Вихід" clicked: the sequence asks the face to close through IPatchWindowView::Close.
    virtual void btnExitClick() = 0;
    // Any close request (the close box, Close): true when the window may close now. It may ask
    // the closing question and save the error file before it answers.
    virtual bool FormClose() = 0;
};

// The face of the patch window: the Qt window, the terminal, or a test double. The run sequence
// talks to the user only through this port, the message dialogs (ui/MsgDlg.h), the file dialogs
// (ui/FileDialog.h, handed to the sequence with its parts) and the busy window
// (ui/ProgressHelper.h). No call raises.
class IPatchWindowView {
public:
    virtual ~IPatchWindowView() = default;

    // The sequence connects itself on construction and disconnects (nullptr) on destruction;
    // the face routes the user's actions to the events connected at the time.
    virtual void SetEvents(IPatchWindowEvents* events) = 0;

    // Window caption (also the application title), heading (lblCaption) and description
    // (lblDetail). Line breaks arrive decoded as "\r\n".
    virtual void SetTexts(const std::string& caption, const std::string& heading,
                          const std::string& detail) = 0;
    // The status line (lblStatus). Called after every progress step during a run.
    virtual void SetStatus(const std::string& text) = 0;
    // Adds one item to the log (memLog); an item may hold "\r\n" line breaks.
    virtual void AddLogLine(const std::string& line) = 0;

    // Shows one page of the page control.
    virtual void ShowPage(TPatchPage page) = 0;
    // Relayout: compact (heading and status line only; pnlStatus inside pnlTop) or expanded
    // (pnlStatus on the page shown at this moment; the page area visible).
    virtual void ApplyLayout(bool expanded) = 0;

    // "Виконати" and "Детальніше".
    virtual void SetRunEnabled(bool enabled) = 0;
    virtual void SetDetailsEnabled(bool enabled) = 0;
    // Puts "Детальніше" down or releases it without running its click.
    virtual void SetDetailsDown(bool down) = 0;
    virtual bool DetailsDown() const = 0;

    // The embedded progress window: its controls, showing it (animation running, visible) and
    // repainting it at once.
    virtual TPatchProgressControls ProgressControls() = 0;
    virtual void ShowProgressDisplay() = 0;
    virtual void RepaintProgress() = 0;

    // Shows the window modally; returns once it has closed. Called at most once.
    virtual void ShowModal() = 0;
    // Hides the window without closing it (the success message follows).
    virtual void HideWindow() = 0;
    // A close request: the face asks IPatchWindowEvents::FormClose and closes the window, ending
    // ShowModal, when it answers true. Before ShowModal it does nothing.
    virtual void Close() = 0;
};

} // namespace tarvel
