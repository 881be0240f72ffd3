/*
 * Shows message and error dialogs as text on the given streams. The answer comes from a button's
 * accelerator letter, the first button, or the Escape result, depending on the mode and on whether
 * input is a terminal. ReadTerminalLine also serves the file dialog port.
 */
#include "ui/TerminalDialogPort.h"

#include "core/StringUtils.h"
#include "ui/MsgDlgLogic.h"

#include <cctype>
#include <string>
#include <unistd.h>

namespace tarvel {
namespace {

// Removes every '&', so "&Ok" prints as "Ok".
std::string WithoutAmpersand(const std::string& caption) {
    std::string result;
    for (char c : caption)
        if (c != '&')
            result += c;
    return result;
}

} // namespace

bool ReadTerminalLine(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line += static_cast<char>(c);
    // A last line without a line feed still counts as read; only end of input with nothing read
    // returns false.
    return c != EOF || !line.empty();
}

TTerminalDialogPort::TTerminalDialogPort(std::FILE* in, std::FILE* out, bool unattended)
    : In(in), Out(out), Unattended(unattended) {}

std::uint16_t TTerminalDialogPort::ShowMessageDlg(const TMsgDialogRequest& request) {
    std::fprintf(Out, "\n[%s]\n%s\n", ToConsoleText(request.Caption).c_str(),
                 ToConsoleText(request.Text).c_str());
    // Unattended mode takes the first button only when it has a modal result; otherwise it falls
    // back to the Escape answer.
    if (Unattended && !request.Buttons.empty() && request.Buttons.front().ModalResult != mrNone) {
        const TMsgButtonInfo& first = request.Buttons.front();
        std::fprintf(Out, "> %s\n", ToConsoleText(WithoutAmpersand(first.Caption)).c_str());
        std::fflush(Out);
        return static_cast<std::uint16_t>(first.ModalResult);
    }
    auto escape = EscapeResult(request.Kind, request.Buttons);
    // When no Escape result exists, the answer is mrCancel.
    if (Unattended || !isatty(fileno(In)))
        return escape.value_or(mrCancel);
    for (;;) {
        for (const TMsgButtonInfo& button : request.Buttons)
            std::fprintf(Out, "  %c) %s\n", AcceleratorLetter(button),
                         ToConsoleText(WithoutAmpersand(button.Caption)).c_str());
        std::fputs("> ", Out);
        std::fflush(Out);
        std::string answer;
        if (!ReadTerminalLine(In, answer))
            return escape.value_or(mrCancel);
        // A single letter is upper-cased and matched against the accelerators. An unknown letter,
        // a longer answer, or Enter with no usable first button prints the buttons again.
        if (answer.size() == 1) {
            auto key =
                static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(answer[0])));
            if (auto result = AcceleratorResult(key, request.Buttons))
                return *result;
        } else if (answer.empty() && !request.Buttons.empty()) {
            // Enter presses the focused button, which is the first one.
            if (request.Buttons.front().ModalResult != mrNone)
                return static_cast<std::uint16_t>(request.Buttons.front().ModalResult);
        }
    }
}

void TTerminalDialogPort::ShowErrorDlg(const std::string& caption, const std::string& message,
                                       const std::string& details) {
    std::fprintf(Out, "\n[%s]\n%s\n", ToConsoleText(caption).c_str(),
                 ToConsoleText(message).c_str());
    if (!details.empty())
        std::fprintf(Out, "%s\n", ToConsoleText(details).c_str());
    std::fflush(Out);
}

} // namespace tarvel
