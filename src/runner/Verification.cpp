/*
 * Writes the release's verifier library from the resource bundle into the working folder, loads it
 * through the loader port and calls its exported entry with the session's logon values. Every
 * failure along the way becomes error text behind a common prefix. A scope-bound file object
 * removes the written library however the call ends, and a callback given to the library collects
 * what it reports when its call breaks off.
 */
#include "runner/Verification.h"

#include "core/FileUtils.h"
#include "core/StringUtils.h"
#include "verifier/VerifierApi.h"

#include <new>

namespace tarvel {

namespace {

constexpr std::string_view kCannotLoadText = "Невдалось завантажити бібліотеку.";
constexpr std::string_view kNoExportText = "Метод перевірки не знайдено.";
constexpr std::string_view kUnexpectedErrorText = "Валідація викликала неочікувану помилку:\r\n";
constexpr std::string_view kCannotUnloadText = "Невдалось вивантажити бібліотеку.";
constexpr std::string_view kLibraryErrorText =
    "\r\n\r\nПомилка зовнішньої бібліотеки валідації!\r\n";

// What the library reported when its call did not complete.
struct TCallError {
    bool Raised = false;
    std::string Message;
};

// The library calls this through a plain function pointer, so it lets nothing escape; if copying
// the message runs out of memory, Raised still marks the failure, with an empty message.
void ReceiveError(void* context, const char* message) noexcept {
    auto* error = static_cast<TCallError*>(context);
    error->Raised = true;
    try {
        error->Message = message ? message : "";
    } catch (const std::bad_alloc&) {
        error->Message.clear();
    }
}

// Deletes the library file however the verification ends.
class TLibraryFile {
public:
    explicit TLibraryFile(std::filesystem::path file) : File(std::move(file)) {}
    ~TLibraryFile() { DeleteFileForce(File); }
    TLibraryFile(const TLibraryFile&) = delete;
    TLibraryFile& operator=(const TLibraryFile&) = delete;
    const std::filesystem::path& Path() const { return File; }

private:
    std::filesystem::path File;
};

} // namespace

bool RunVerification(bool isNeedVerify, const TOracleSession& session,
                     const std::filesystem::path& workFolder, const TResourceBundle& resources,
                     std::string& errorText, ILibraryLoader& loader) {
    errorText.clear();
    if (!isNeedVerify)
        return true;

    // Made before SaveToFile so that its destructor removes the file also when writing or any
    // later step raises.
    TLibraryFile libraryFile(workFolder / kVerifierFileName);
    resources.SaveToFile(kResPatchVerifier, libraryFile.Path());

    // Stays false on every failure path; only a completed call sets it, from the library's answer.
    bool checksPassed = false;
    void* library = loader.Open(libraryFile.Path());
    if (!library) {
        errorText = kCannotLoadText;
    } else {
        auto runVerifier =
            reinterpret_cast<TRunVerifierFunc>(loader.Symbol(library, TARVEL_RUN_VERIFIER_EXPORT));
        if (!runVerifier) {
            errorText = kNoExportText;
        } else {
            const std::string engine =
                session.Engine() == TDbEngine::PostgreSQL ? "postgresql" : "oracle";
            const TVerifierLogon logon{session.LogonUsername.c_str(), session.LogonPassword.c_str(),
                                       session.LogonDatabase.c_str(), engine.c_str()};
            TCallError error;
            // The returned flag means some check failed; it counts only when the callback never
            // fired.
            const bool checksFailed = runVerifier(&logon, ReceiveError, &error);
            if (error.Raised)
                errorText = std::string(kUnexpectedErrorText) + error.Message;
            else
                checksPassed = !checksFailed;
        }
        // Closing is attempted even after a failed lookup or call, and its failure replaces any
        // earlier error text.
        if (!loader.Close(library))
            errorText = kCannotUnloadText;
    }
    // Example: a missing export leaves errorText as kLibraryErrorText followed by kNoExportText,
    // and the result false.
    if (!errorText.empty())
        errorText.insert(0, kLibraryErrorText);
    return checksPassed;
}

std::string VerificationRefusal(const std::string& errorText) {
    return FormatText(kVerificationRefusedText, {errorText});
}

} // namespace tarvel
