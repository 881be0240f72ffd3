#pragma once

#include "core/ResourceBundle.h"
#include "db/OracleSession.h"
#include "runner/LibraryLoader.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel {

// The file the Verifier library is written to in the working folder, only during a verification.
inline constexpr std::string_view kVerifierFileName = "Verifier.so";

// What RunUpdate shows when the verification did not pass; %s takes the error text.
inline constexpr std::string_view kVerificationRefusedText =
    "Встановлена версія програми не задовольняє вимогам модифікації.%s";

// Runs the data checks of the release's Verifier library before an update. When isNeedVerify is
// false it returns true and touches nothing. Otherwise it writes the resource PATCHVERIFIER of
// `resources` to workFolder/Verifier.so, loads it, calls RunVerifier with the logon values of
// `session` (its connection is not used), unloads the library and deletes the file.
//
// Returns "checks passed": false when a check failed (the library showed its reports) and in
// every case in which the call did not complete; errorText then explains the library failure
// (empty when the checks failed). Failures of loading, lookup, the call and unloading become
// errorText and never raise; writing the library file raises the file error, and the file is
// deleted in every case in which it was written.
bool RunVerification(bool isNeedVerify, const TOracleSession& session,
                     const std::filesystem::path& workFolder, const TResourceBundle& resources,
                     std::string& errorText, ILibraryLoader& loader = SystemLibraryLoader());

// The refusal RunUpdate shows when RunVerification returned false.
std::string VerificationRefusal(const std::string& errorText);

} // namespace tarvel
