/*
 * Routes progress calls from anywhere in the program to one current controller and to a separately
 * registered progress window, both held in module-wide state. AttachProgress must come before the
 * channel setters for those setters to reach bars and labels, and ReleaseProgress ends that.
 * Without a controller the setters still pump messages for ranges and percents.
 */
#include "ui/Progress.h"

#include "core/StringUtils.h"
#include "ui/MessagePump.h"

#include <memory>

namespace tarvel {
namespace {

const char* const kEllipsis = "...";

// A function-local static, so it is initialized on first use, whatever the start-up order of other
// globals.
std::unique_ptr<TProgressControler>& Current() {
    static std::unique_ptr<TProgressControler> controler;
    return controler;
}

IProgressWindow* gWindow = nullptr;

// Drops the last character, a whole UTF-8 sequence.
void DropLastCharacter(std::string& s) {
    // The caller passes a non-empty string. The loop steps back over continuation bytes (10xxxxxx)
    // to the lead byte; for a two-byte letter at the end, both bytes are erased.
    std::size_t end = s.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    s.erase(end);
}

void Range(TProgressChannel channel, std::int32_t min, std::int32_t max, std::int32_t position) {
    if (Current())
        Current()->SetRange(channel, min, max, position);
    // Range and percent changes pump messages even without a controller; text and title changes do
    // not.
    ProcessMessages();
}

void Percent(TProgressChannel channel, std::int32_t position) {
    if (Current())
        Current()->SetPercent(channel, position);
    ProcessMessages();
}

void Text(TProgressChannel channel, const std::string& text, std::int32_t position) {
    if (Current())
        Current()->SetText(channel, text, position);
}

void Title(TProgressChannel channel, const std::string& title) {
    if (Current())
        Current()->SetTitle(channel, title);
}

} // namespace

std::string FitProgressText(const std::string& title, const std::string& text, int barWidth,
                            const std::function<int(const std::string&)>& measure) {
    std::string s = title.empty() ? text : title + ": " + text;
    const std::size_t length = s.size();
    // Shortens one character at a time until the text plus the ellipsis fits barWidth as measured,
    // possibly down to nothing.
    while (!s.empty() && measure(s + kEllipsis) > barWidth)
        DropLastCharacter(s);
    s = std::string(Trim(s));
    // Compared with the byte length before shortening and trimming, so trimmed spaces also bring
    // the ellipsis. Example: "abcdef", where only "abc..." fits, returns "abc...".
    if (s.size() != length)
        s += kEllipsis;
    return s;
}

void AttachProgress(IProgressBar* totalBar, IProgressBar* detailBar, IProgressLabel* totalLabel,
                    const std::string& detailTitle, const std::string& totalTitle,
                    ICancelControl* cancelControl, IProgressLabel* detailLabel) {
    // Any earlier controller is released before the new one takes the bars and labels.
    ReleaseProgress();
    Current() = std::make_unique<TProgressControler>(totalBar, detailBar, totalLabel, detailLabel,
                                                     cancelControl);
    Current()->SetTitle(pcTotal, totalTitle);
    Current()->SetTitle(pcDetail, detailTitle);
}

void ReleaseProgress() {
    // Forgotten before it is freed, so nothing reaches a controller half torn down.
    std::unique_ptr<TProgressControler> released = std::move(Current());
}

bool IsProgressCancelled() {
    return Current() && Current()->CancelRequested();
}

void SetTotalProgress(std::int32_t min, std::int32_t max, std::int32_t position) {
    Range(pcTotal, min, max, position);
}

void SetDetailProgress(std::int32_t min, std::int32_t max, std::int32_t position) {
    Range(pcDetail, min, max, position);
}

void SetTotalPercent(std::int32_t position) {
    Percent(pcTotal, position);
}

void SetDetailPercent(std::int32_t position) {
    Percent(pcDetail, position);
}

void SetTotalText(const std::string& text, std::int32_t position) {
    Text(pcTotal, text, position);
}

void SetDetailText(const std::string& text, std::int32_t position) {
    Text(pcDetail, text, position);
}

void SetTotalTitle(const std::string& title) {
    Title(pcTotal, title);
}

void SetDetailTitle(const std::string& title) {
    Title(pcDetail, title);
}

void SetCurrentProgressWindow(IProgressWindow* window) {
    gWindow = window;
}

IProgressWindow* CurrentProgressWindow() {
    return gWindow;
}

// Forwarded only while a progress window is registered; channels other than the two named ones are
// ignored.
void SetWindowProgress(std::int32_t min, std::int32_t max, std::int32_t position,
                       TProgressChannel channel) {
    if (!gWindow)
        return;
    if (channel == pcTotal)
        SetTotalProgress(min, max, position);
    else if (channel == pcDetail)
        SetDetailProgress(min, max, position);
}

bool SetWindowProgressText(const std::string& text, std::int32_t position,
                           TProgressChannel channel) {
    if (!gWindow)
        return false;
    if (channel == pcTotal)
        SetTotalText(text, position);
    else if (channel == pcDetail)
        SetDetailText(text, position);
    // Repaints and pumps messages so the text shows during long work; false tells the caller that
    // no window took the text.
    gWindow->Repaint();
    ProcessMessages();
    return true;
}

bool IsWindowCancelled() {
    return gWindow && gWindow->CancelPressed();
}

} // namespace tarvel
