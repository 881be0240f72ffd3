/*
 * Terminal form of the result window. ShowResults prints the caption and each report to Out, then
 * repeats the save question until it is not answered Yes. Each Yes calls SaveResults, which reads
 * a file name from In through QueryResultFileName.
 */
#include "verifier/TerminalResultWindow.h"

#include "core/StringUtils.h"
#include "ui/MsgDlg.h"
#include "ui/TerminalDialogPort.h"

#include <unistd.h>

namespace tarvel {

namespace {

const char* const kSaveQuestion = "Зберегти результати в файл?";
const char* const kReplaceQuestion = "Файл %s вже існує. Замінити його?";

// A report's own line breaks (CR alone in the shipped checks) as terminal lines.
std::string TerminalLines(const std::string& report) {
    std::string text;
    for (std::size_t i = 0; i < report.size(); ++i) {
        // A CR, alone or followed by LF, becomes one "\n": "a\r\nb" and "a\rb" both print as
        // "a\nb", while a lone LF is copied as it is.
        if (report[i] == '\r') {
            text += '\n';
            if (i + 1 < report.size() && report[i + 1] == '\n')
                ++i;
        } else {
            text += report[i];
        }
    }
    return text;
}

} // namespace

TTerminalResultWindow::TTerminalResultWindow(std::filesystem::path moduleFile, std::FILE* in,
                                             std::FILE* out)
    : TVerifierResultWindow(std::move(moduleFile)), In(in), Out(out) {}

void TTerminalResultWindow::ShowResults() {
    std::fprintf(Out, "\n[%s]\n", ToConsoleText(kCaption).c_str());
    for (const std::string& report : ResultLines())
        std::fprintf(Out, "%s\n", ToConsoleText(TerminalLines(report)).c_str());
    // Flushed so the reports are visible before the question is asked.
    std::fflush(Out);
    while (MsgDlg(kSaveQuestion, TMsgKind::mkConfirmation, MsgButtons({btYes, btNo}), kCaption) ==
           mrYes)
        SaveResults();
}

std::string TTerminalResultWindow::QueryResultFileName() {
    // When input is not a terminal, the name is empty and SaveResults writes nothing.
    if (!isatty(fileno(In)))
        return {};
    std::fprintf(Out, "%s [%s]: ", ToConsoleText(kSaveTitle).c_str(), kDefaultFileName);
    std::fflush(Out);
    std::string name;
    if (!ReadTerminalLine(In, name))
        return {};
    // An empty line takes verifier.log, resolved against the process's current folder like any
    // relative name.
    if (name.empty())
        name = kDefaultFileName;
    if (std::filesystem::exists(name) &&
        MsgDlg(FormatText(kReplaceQuestion, {name}), TMsgKind::mkConfirmation,
               MsgButtons({btYes, btNo}), kCaption) != mrYes)
        return {};
    return name;
}

bool RunVerifierOnTerminal(const TVerifierLogon* logon, const std::filesystem::path& moduleFile) {
    TTerminalResultWindow window(moduleFile);
    return RunVerifierIn(window, logon);
}

} // namespace tarvel
