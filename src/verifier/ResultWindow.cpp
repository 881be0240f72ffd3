/*
 * Drives one verification run for any result window. Prepare builds a TcVerifier whose
 * failed-check reports reach Lines through AddResultLine. ExecuteChecks runs the checks, and
 * RunVerifierIn shows the window only when a report arrived. Saving goes through the subclass's
 * QueryResultFileName and writes the reports in Windows-1251.
 */
#include "verifier/ResultWindow.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "ui/MsgDlg.h"
#include "verifier/CVerifier.h"

#include <exception>

namespace tarvel {

TVerifierResultWindow::TVerifierResultWindow(std::filesystem::path moduleFile)
    : ModuleFile(std::move(moduleFile)) {}

TVerifierResultWindow::~TVerifierResultWindow() = default;

bool TVerifierResultWindow::Prepare(const TVerifierLogon* logon) {
    try {
        Verifier = std::make_unique<TcVerifier>(ModuleFile);
        Verifier->SetOnMessage([this](const std::string& text) { AddResultLine(text); });
        Verifier->SetLogon(logon);
        Verifier->LoadCheckSet();
        return true;
    } catch (const std::exception& error) {
        MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
        return false;
    }
}

bool TVerifierResultWindow::ExecuteChecks() {
    // Clearing and notifying first empties a shown memo before new reports arrive. Verifier must
    // already exist, which a true result from Prepare guarantees.
    Lines.clear();
    ResultLinesChanged();
    Verifier->RunChecks();
    return !Lines.empty();
}

void TVerifierResultWindow::AddResultLine(const std::string& text) {
    if (text.empty())
        return;
    Lines.push_back(text);
    ResultLinesChanged();
}

std::string TVerifierResultWindow::AskResultFileName() {
    FileName = QueryResultFileName();
    return FileName;
}

void TVerifierResultWindow::SaveResults() {
    const std::string file = AskResultFileName();
    if (file.empty())
        return;
    try {
        WriteResultFile(file);
    } catch (const std::exception& error) {
        MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
    }
}

void TVerifierResultWindow::WriteResultFile(const std::filesystem::path& file) const {
    std::string text;
    for (const std::string& line : Lines)
        text += line + "\r\n";
    WriteFileBytes(file, Utf8ToWin1251(text));
}

bool RunVerifierIn(TVerifierResultWindow& window, const TVerifierLogon* logon) {
    // && short-circuits, so ExecuteChecks runs only after Prepare has succeeded.
    const bool checksFailed = window.Prepare(logon) && window.ExecuteChecks();
    if (checksFailed)
        window.ShowResults();
    return checksFailed;
}

} // namespace tarvel
