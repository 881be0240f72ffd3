#pragma once

#include "verifier/VerifierApi.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

class TcVerifier;

// What the result window of the Verifier library does, whatever shows it: it owns the check
// runner, collects the reports of failed checks (one entry each; an entry may hold line breaks)
// and saves them. A window (Qt) or the terminal shows them.
class TVerifierResultWindow {
public:
    static constexpr const char* kCaption = "Верифікація бази";
    static constexpr const char* kSaveTitle = "Зберегти результати в файл";
    static constexpr const char* kDefaultFileName = "verifier.log";

    explicit TVerifierResultWindow(std::filesystem::path moduleFile);
    virtual ~TVerifierResultWindow();
    TVerifierResultWindow(const TVerifierResultWindow&) = delete;
    TVerifierResultWindow& operator=(const TVerifierResultWindow&) = delete;

    // Creates the runner, hands it the logon values and loads the check set. Any error is shown
    // in the message dialog and gives false.
    bool Prepare(const TVerifierLogon* logon);
    // Clears the reports and runs the checks; true when a report was collected. What the checks
    // raise passes to the caller.
    bool ExecuteChecks();
    // Adds a report; an empty one adds nothing.
    void AddResultLine(const std::string& text);
    const std::vector<std::string>& ResultLines() const { return Lines; }

    // "Зберегти": asks for a file name and writes the reports there. A failure to write is shown
    // as an error; the reports stay.
    void SaveResults();
    // Writes every report followed by CR LF to `file` in Windows-1251, replacing the file.
    // Raises Exception naming the file when it cannot be written.
    void WriteResultFile(const std::filesystem::path& file) const;
    // The name chosen by the last question; empty when it was cancelled.
    const std::string& ResultFileName() const { return FileName; }

    // Shows the reports modally until the user closes them.
    virtual void ShowResults() = 0;

protected:
    // Asks for the file to save to; empty when the user cancelled.
    virtual std::string QueryResultFileName() = 0;
    // The reports changed.
    virtual void ResultLinesChanged() {}

private:
    std::string AskResultFileName();

    std::filesystem::path ModuleFile;
    std::unique_ptr<TcVerifier> Verifier;
    std::vector<std::string> Lines;
    std::string FileName;
};

// One call of the library: prepares the window, runs the checks and shows the reports when a
// check failed. True when a check failed. What the checks raise passes to the caller.
bool RunVerifierIn(TVerifierResultWindow& window, const TVerifierLogon* logon);

} // namespace tarvel
