/*
 * Plays the patch window in a terminal. ShowModal prints the heading and then either runs once
 * unattended or loops on a yes/no run question, closing through the events' FormClose. The
 * progress bars and labels handed to the controller are TBar and TLabel, which call
 * ProgressChanged only when a value really changes. On a terminal, a block made of the status line
 * and two bar lines is redrawn in place. Otherwise one plain line is printed for each new stage
 * text. Shown, ProgressShown, BlockLines and Closed carry the state between calls.
 */
#include "runner/TerminalPatchWindow.h"

#include "core/StringUtils.h"
#include "ui/MsgDlg.h"
#include "ui/ProgressControler.h"

#include <algorithm>
#include <exception>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarvel {
namespace {

const char* const kRunQuestion = "Виконати оновлення?";
constexpr int kLabelWidth = 60; // characters a channel's text is fitted to
constexpr int kBarCells = 24;
constexpr int kDefaultColumns = 80;

std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a six-letter
        // Cyrillic word of 12 bytes counts 6.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text cut to `characters` UTF-8 characters.
std::string CutToCharacters(const std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    // The cut falls before the lead byte of the character at index `characters`. Cutting "abc" to
    // 2 stops at i = 2 and gives "ab", so a character's continuation bytes are never split off.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters)
            return text.substr(0, i);
    return text;
}

// A channel's text without the percentage the controller shows in it ("42%", "text: 42%").
std::string WithoutPercent(const std::string& text) {
    // "42%" scans back to digits = 0 and gives "". "text: 42%" stops at digits = 6, finds ": "
    // before it and gives "text". Any other ending in % is returned unchanged.
    if (text.empty() || text.back() != '%')
        return text;
    std::size_t digits = text.size() - 1;
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
        --digits;
    if (digits == 0)
        return "";
    if (digits >= 2 && text.compare(digits - 2, 2, ": ") == 0)
        return text.substr(0, digits - 2);
    return text;
}

std::string WithoutTrailingDots(std::string text) {
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

int TerminalColumns(std::FILE* out) {
    winsize size{};
    // Falls back to 80 columns when the output is not a terminal or reports no width.
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

} // namespace

class TTerminalPatchWindow::TBar : public IProgressBar {
public:
    explicit TBar(TTerminalPatchWindow& owner) : Owner(owner) {}
    void SetMin(std::int32_t value) override { Changed(Min, value); }
    void SetMax(std::int32_t value) override { Changed(Max, value); }
    void SetPosition(std::int32_t value) override { Changed(Position, value); }
    int Width() const override { return kLabelWidth; }

    int Percent() const {
        // An empty or inverted range counts as 0%. Otherwise the position is clamped into the
        // range, so Min 0, Max 200, Position 50 gives 25.
        if (Max <= Min)
            return 0;
        // The arithmetic is done in long long, so differences of extreme int32 values cannot
        // overflow.
        const long long done = std::clamp<long long>(Position - Min, 0, Max - Min);
        return static_cast<int>(done * 100 / (Max - Min));
    }

private:
    void Changed(std::int32_t& field, std::int32_t value) {
        // Setting an unchanged value notifies nothing, so repeated updates cause no redraw or
        // plain line.
        if (field == value)
            return;
        field = value;
        Owner.ProgressChanged();
    }

    TTerminalPatchWindow& Owner;
    std::int32_t Min = 0, Max = 100, Position = 0;
};

class TTerminalPatchWindow::TLabel : public IProgressLabel {
public:
    explicit TLabel(TTerminalPatchWindow& owner) : Owner(owner) {}
    void SetText(const std::string& text) override {
        if (Text == text)
            return;
        Text = text;
        Owner.ProgressChanged();
    }
    int TextWidth(const std::string& text) const override {
        // Width is measured in characters, not bytes.
        return static_cast<int>(CharacterCount(text));
    }
    const std::string& Caption() const { return Text; }

private:
    TTerminalPatchWindow& Owner;
    std::string Text;
};

TTerminalPatchWindow::TTerminalPatchWindow(TTerminalFaceOptions options)
    : Options(options), Tty(isatty(fileno(options.Out)) != 0) {
    for (int channel = 0; channel < 2; ++channel) {
        Bars[channel] = std::make_unique<TBar>(*this);
        Labels[channel] = std::make_unique<TLabel>(*this);
    }
}

TTerminalPatchWindow::~TTerminalPatchWindow() = default;

void TTerminalPatchWindow::Print(const std::string& text) {
    std::fprintf(Options.Out, "%s\n", ToConsoleText(text).c_str());
    std::fflush(Options.Out);
}

void TTerminalPatchWindow::SetTexts(const std::string& caption, const std::string& heading,
                                    const std::string& detail) {
    Caption = caption;
    Heading = heading;
    Detail = detail;
}

void TTerminalPatchWindow::SetStatus(const std::string& text) {
    // The comparison is made before Status is overwritten. In plain output, a status that differs
    // only in trailing dots (the busy animation) prints nothing.
    const bool sameWithoutDots = WithoutTrailingDots(text) == WithoutTrailingDots(Status);
    Status = text;
    // Outside a progress run, the status is only stored; ShowModal prints it.
    if (!ProgressShown)
        return;
    if (Tty)
        DrawBlock();
    else if (!sameWithoutDots)
        Print(text);
}

void TTerminalPatchWindow::AddLogLine(const std::string& line) {
    // Before the window shows, the log holds the status line, which the heading shows anyway.
    if (!Shown)
        return;
    // The line is printed where the block was, and the block is then drawn again under it.
    const bool redraw = Tty && BlockLines > 0;
    ClearBlock();
    Print(line);
    if (redraw)
        DrawBlock();
}

void TTerminalPatchWindow::ShowPage(TPatchPage page) {
    // Any page other than progress ends the progress run.
    if (page == TPatchPage::tsProgress || !ProgressShown)
        return;
    // The progress run is over: its last picture stays on the screen.
    ProgressShown = false;
    BlockLines = 0;
}

TPatchProgressControls TTerminalPatchWindow::ProgressControls() {
    return {Bars[pcTotal].get(), Bars[pcDetail].get(), Labels[pcTotal].get(),
            Labels[pcDetail].get()};
}

void TTerminalPatchWindow::ShowProgressDisplay() {
    ProgressShown = true;
    // The stage texts are forgotten, so a new run prints its first stage even if it matches the
    // last one of the previous run.
    PrintedLabel[0].clear();
    PrintedLabel[1].clear();
    ProgressChanged();
}

void TTerminalPatchWindow::RepaintProgress() {
    std::fflush(Options.Out);
}

void TTerminalPatchWindow::ProgressChanged() {
    if (!ProgressShown)
        return;
    if (Tty) {
        DrawBlock();
        return;
    }
    for (std::size_t channel = 0; channel < 2; ++channel)
        PlainProgressLine(channel);
}

void TTerminalPatchWindow::PlainProgressLine(std::size_t channel) {
    // One line per stage: a new percentage alone prints nothing.
    const std::string text = WithoutPercent(Labels[channel]->Caption());
    if (text.empty() || text == PrintedLabel[channel])
        return;
    PrintedLabel[channel] = text;
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%% ", Bars[channel]->Percent());
    // Detail lines are indented two spaces; a detail at 7% prints "    7% " followed by its text.
    Print((channel == pcTotal ? "" : "  ") + std::string(percent) + text);
}

void TTerminalPatchWindow::ClearBlock() {
    // Each step moves the cursor up one line and erases that line, until BlockLines is 0.
    for (; BlockLines > 0; --BlockLines)
        std::fputs("\x1b[1A\x1b[2K", Options.Out);
}

void TTerminalPatchWindow::DrawBlock() {
    ClearBlock();
    // Lines are cut one character short of the terminal width, and to at least one character.
    const std::size_t columns =
        static_cast<std::size_t>(std::max(TerminalColumns(Options.Out) - 1, 1));
    std::vector<std::string> lines{Status};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        const int percent = Bars[channel]->Percent();
        // At 50%, 12 of the 24 cells are '#' and the rest '-'.
        const int filled = percent * kBarCells / 100;
        char numbers[16];
        std::snprintf(numbers, sizeof numbers, "] %3d%% ", percent);
        lines.push_back("[" + std::string(static_cast<std::size_t>(filled), '#') +
                        std::string(static_cast<std::size_t>(kBarCells - filled), '-') + numbers +
                        Labels[channel]->Caption());
    }
    for (const std::string& line : lines)
        std::fprintf(Options.Out, "\r%s\n", ToConsoleText(CutToCharacters(line, columns)).c_str());
    std::fflush(Options.Out);
    // Records how many lines the next ClearBlock must erase.
    BlockLines = static_cast<int>(lines.size());
}

void TTerminalPatchWindow::RunClicked() {
    try {
        Events->RunUpdate();
    } catch (const std::exception& error) {
        // As the window system's handler of a click would: the error is shown, the window stays.
        ProgressShown = false;
        BlockLines = 0;
        MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
    }
}

void TTerminalPatchWindow::ShowModal() {
    if (!Events)
        return;
    Events->FormShow();
    Shown = true;
    Print("== " + Caption + " ==");
    Print(Heading);
    if (!Detail.empty())
        Print(Detail);
    Print(Status);

    // Interactivity depends on the input stream, not on the output.
    const bool interactive = isatty(fileno(Options.In)) != 0;
    // Unattended, the run happens at most once and the close is asked once. A refused close still
    // ends ShowModal.
    if (Options.Unattended) {
        if (RunEnabled)
            RunClicked();
        if (!Closed)
            Close();
        return;
    }
    while (!Closed) {
        if (RunEnabled) {
            if (MsgDlg(kRunQuestion, TMsgKind::mkConfirmation, MsgButtons({btYes, btNo})) ==
                mrYes) {
                RunClicked();
                // Back to the top: a run that closed the window ends the loop; otherwise the
                // question or a close follows.
                continue;
            }
        }
        Close();
        // Without a terminal to answer on, a refused close would ask forever.
        if (!interactive)
            break;
    }
}

// A terminal has no window to hide.
void TTerminalPatchWindow::HideWindow() {}

void TTerminalPatchWindow::Close() {
    // Before ShowModal, after closing, or without events, this does nothing. A false answer from
    // FormClose leaves the window open.
    if (!Shown || Closed || !Events)
        return;
    Closed = Events->FormClose();
}

} // namespace tarvel
