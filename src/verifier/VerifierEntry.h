#pragma once

#include "verifier/VerifierApi.h"

#include <filesystem>

namespace tarvel {

// RunVerifier's work inside the library whose file is `moduleFile`: the result window and the
// message dialogs are Qt windows when the process runs a Qt application, the terminal otherwise
// (RunVerifierOnTerminal).
// The library's dialogs go through its own port, whatever port the calling program installed in
// its own copy of the dialog units. What the checks raise passes to the caller.
bool RunVerifierInProcess(const TVerifierLogon* logon, const std::filesystem::path& moduleFile);

} // namespace tarvel
