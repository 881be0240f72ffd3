#include "db/oracle/OraErrors.h"

#include "db/DbDriver.h"

#include <cstdio>

namespace tarvel {

namespace {

constexpr int NotConnectedCode = 3114;

std::string WithCode(int code, const std::string& text) {
    if (text.rfind("ORA-", 0) == 0)
        return text;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
    return prefix + text;
}

bool IsConstraintCode(int code) {
    return code == 1 || code == 2290 || code == 2291 || code == 2292;
}

// "ORA-00001: unique constraint (OWNER.NAME) violated" names OWNER.NAME.
std::string ConstraintName(const std::string& message) {
    const std::size_t open = message.find('(');
    const std::size_t close = message.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return "";
    const std::string qualified = message.substr(open + 1, close - open - 1);
    const std::size_t dot = qualified.rfind('.');
    return dot == std::string::npos ? qualified : qualified.substr(dot + 1);
}

} // namespace

EOracleError OraError(int code, const std::string& text) {
    return EOracleError(WithCode(code, text), code);
}

void RaiseOraError(int code, const std::string& text) {
    const std::string message = WithCode(code, text);
    if (IsConstraintCode(code)) {
        if (std::string name = ConstraintName(message); !name.empty())
            throw EOracleConstraintError(message, code, name);
    }
    throw EOracleError(message, code);
}

bool IsLostSessionCode(int code) {
    switch (code) {
    case 28:    // your session has been killed
    case 1012:  // not logged on
    case 1033:  // initialisation or shutdown in progress
    case 1034:  // not available
    case 1089:  // immediate shutdown in progress
    case 2396:  // exceeded maximum idle time
    case 3113:  // end-of-file on communication channel
    case 3114:  // not connected
    case 3135:  // connection lost contact
    case 12537: // connection closed
    case 12547: // lost contact
    case 12571: // packet writer failure
        return true;
    default:
        return false;
    }
}

EOracleError OraNotConnectedError() {
    return OraError(NotConnectedCode, "not connected to ORACLE");
}

} // namespace tarvel
