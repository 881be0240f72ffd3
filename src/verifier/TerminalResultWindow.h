#pragma once

#include "verifier/ResultWindow.h"

#include <cstdio>

namespace tarvel {

// The reports on the terminal, for a process without a window system: they are printed, then
// saving is offered until the user declines. When input is not a terminal nothing is asked.
class TTerminalResultWindow : public TVerifierResultWindow {
public:
    TTerminalResultWindow(std::filesystem::path moduleFile, std::FILE* in = stdin,
                          std::FILE* out = stderr);

    void ShowResults() override;

protected:
    // Reads a file name; an empty line takes verifier.log, end of input cancels, and an existing
    // file is replaced only when the user confirms.
    std::string QueryResultFileName() override;

private:
    std::FILE* In;
    std::FILE* Out;
};

// RunVerifier's work in a process without a window system: the reports and the message dialogs on
// the terminal. What the checks raise passes to the caller.
bool RunVerifierOnTerminal(const TVerifierLogon* logon, const std::filesystem::path& moduleFile);

} // namespace tarvel
