#pragma once

#include "runner/PatchWindowPorts.h"

#include <cstdio>
#include <memory>
#include <string>

namespace tarvel {

// How the terminal face runs.
struct TTerminalFaceOptions {
    std::FILE* In = stdin;
    std::FILE* Out = stdout;
    // No question is asked: the run starts at once and the window closes after it (a failed
    // run first offers the error file through the closing question, which the unattended
    // dialogs answer).
    bool Unattended = false;
};

// The patch window on a terminal, for servers without a display: the heading, the description
// and the status line, a question before "Виконати", both progress channels as bars (redrawn in
// place on a terminal, as plain lines otherwise), and the run's log as it grows.
class TTerminalPatchWindow : public IPatchWindowView {
public:
    explicit TTerminalPatchWindow(TTerminalFaceOptions options = {});
    ~TTerminalPatchWindow() override;
    TTerminalPatchWindow(const TTerminalPatchWindow&) = delete;
    TTerminalPatchWindow& operator=(const TTerminalPatchWindow&) = delete;

    void SetEvents(IPatchWindowEvents* events) override { Events = events; }
    void SetTexts(const std::string& caption, const std::string& heading,
                  const std::string& detail) override;
    void SetStatus(const std::string& text) override;
    void AddLogLine(const std::string& line) override;
    void ShowPage(TPatchPage page) override;
    void ApplyLayout(bool) override {}
    void SetRunEnabled(bool enabled) override { RunEnabled = enabled; }
    void SetDetailsEnabled(bool enabled) override { DetailsEnabled = enabled; }
    void SetDetailsDown(bool down) override { DetailsIsDown = down; }
    bool DetailsDown() const override { return DetailsIsDown; }
    TPatchProgressControls ProgressControls() override;
    void ShowProgressDisplay() override;
    void RepaintProgress() override;
    void ShowModal() override;
    void HideWindow() override;
    void Close() override;

    // Redraws the progress block (called by its bars and labels when they change).
    void ProgressChanged();

private:
    class TBar;
    class TLabel;

    void Print(const std::string& text);
    void ClearBlock();
    void DrawBlock();
    void PlainProgressLine(std::size_t channel);
    void RunClicked();

    TTerminalFaceOptions Options;
    bool Tty;
    IPatchWindowEvents* Events = nullptr;
    std::string Caption, Heading, Detail, Status;
    bool RunEnabled = false;
    bool DetailsEnabled = true;
    bool DetailsIsDown = false;
    bool Shown = false;
    bool Closed = false;
    bool ProgressShown = false;
    int BlockLines = 0;
    std::unique_ptr<TBar> Bars[2];
    std::unique_ptr<TLabel> Labels[2];
    std::string PrintedLabel[2];
};

} // namespace tarvel
