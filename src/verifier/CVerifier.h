#pragma once

#include "verifier/CheckSet.h"
#include "verifier/VerifierApi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tarvel {

class TOracleQuery;
class TOracleSessionEx;

// Runs the check set a module (the Verifier library, or any file with a resource bundle)
// carries, on a session of its own logged on with the caller's logon values.
class TcVerifier {
public:
    // Names of the check-set resources, and of the files they are written to in the module's
    // folder while the set is loaded.
    static constexpr const char* kRowsFile = "xml_verifier.xml";
    static constexpr const char* kTransformFile = "transform_file.xtr";

    explicit TcVerifier(std::filesystem::path moduleFile);
    ~TcVerifier();
    TcVerifier(const TcVerifier&) = delete;
    TcVerifier& operator=(const TcVerifier&) = delete;

    // Receives the report text of every failed check.
    void SetOnMessage(std::function<void(const std::string&)> onMessage);
    // Copies user, password, database and engine into the runner's own session (created here).
    // Does nothing without logon values. Raises EConvertError for an unknown engine.
    void SetLogon(const TVerifierLogon* logon);
    // Reads the check set from the module's resources through files in the module's folder that
    // are gone again when it returns, then logs the runner's session on. Raises Exception for a
    // missing resource, a file that cannot be written, a malformed set or an assertion, and
    // EOracleError when the logon fails.
    void LoadCheckSet();
    // Runs the checks of the database's program version in set order, passing each failed
    // check's report to OnMessage. Shows a warning and runs nothing when the database holds no
    // program version. Raises EConvertError for a version that is not a number, and what a
    // check raises (EOracleError from the server).
    void RunChecks();

    const TCheckSet& CheckSet() const { return Checks; }

private:
    std::int64_t GetProgramVersion();
    void RunCheck(const TCheckRow& row);

    std::filesystem::path ModuleFile;
    std::unique_ptr<TOracleQuery> CheckQuery;
    TCheckSet Checks;
    std::function<void(const std::string&)> OnMessage;
    std::unique_ptr<TOracleSessionEx> Session;
};

} // namespace tarvel
