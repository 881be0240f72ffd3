#pragma once

#include "core/Exceptions.h"

#include <string>

namespace tarvel {

// "ORA-nnnnn: text" with the code as ErrorCode. A text the client already wrote in that form
// is kept as it is; a violated constraint named in it gives EOracleConstraintError.
EOracleError OraError(int code, const std::string& text);
[[noreturn]] void RaiseOraError(int code, const std::string& text);

// Codes with which the client reports that the session or the server is gone.
bool IsLostSessionCode(int code);

// The error of work on a session that is not logged on (ORA-03114).
EOracleError OraNotConnectedError();

} // namespace tarvel
