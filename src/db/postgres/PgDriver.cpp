/*
 * Logs on to PostgreSQL through libpq without blocking indefinitely, turns a refused logon into an
 * error carrying the server's SQLSTATE, and hands the logged-on connection to TPgConnection. The
 * driver object registers itself during static initialization, so linking this file is enough to
 * make the engine available. The remaining members delegate to the dialect, error-code and
 * script-splitting helpers.
 */
#include "db/postgres/PgDriver.h"

#include "core/StringUtils.h"
#include "db/postgres/PgConnection.h"
#include "db/postgres/PgErrors.h"
#include "db/postgres/PgScriptSplitter.h"
#include "db/postgres/PostgresDialect.h"

#include <cctype>
#include <poll.h>

namespace tarvel {

namespace {

// Bounds each wait inside the logon loop, not the whole logon, so a logon that makes slow progress
// can take longer in total.
constexpr int LogonTimeoutMs = 30000;

// Accepts exactly five digits or upper-case letters: "28P01" passes, while "28p01" and "2801" do
// not.
bool IsSqlState(const std::string& s) {
    if (s.size() != 5)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) &&
            !std::isupper(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// libpq's verbose logon failure: "...failed: FATAL:  28P01: text\nDETAIL:  ...\nLOCATION: ...".
EOracleError LogonError(const std::string& message) {
    for (const char* severity : {"FATAL:  ", "ERROR:  "}) {
        std::size_t at = message.find(severity);
        if (at == std::string::npos)
            continue;
        // Both severity prefixes are eight characters long, so start points at the first character
        // of the SQLSTATE.
        std::size_t start = at + 8;
        std::string state = message.substr(start, 5);
        if (!IsSqlState(state) || message.compare(start + 5, 2, ": ") != 0)
            continue;
        std::string text;
        // Skips the five-character state and the ": " that follows it.
        std::size_t pos = start + 7;
        bool first = true;
        // Keeps the first line, then any DETAIL or HINT lines, skips LOCATION lines, and stops at
        // the first other line.
        while (pos < message.size()) {
            std::size_t end = message.find('\n', pos);
            std::string line = message.substr(pos, end == std::string::npos ? end : end - pos);
            pos = end == std::string::npos ? message.size() : end + 1;
            if (line.empty() || line.rfind("LOCATION:", 0) == 0)
                continue;
            if (!first && line.rfind("DETAIL:", 0) != 0 && line.rfind("HINT:", 0) != 0)
                break;
            text += (first ? "" : "\n") + line;
            first = false;
        }
        return PgError(text, state);
    }
    // Reached when no severity prefix is followed by a valid SQLSTATE; the whole trimmed message
    // becomes a client-side connection failure.
    return PgError(std::string(Trim(message)), "08001");
}

TPgDriver Driver;
// Every program linking this target can log on to PostgreSQL.
const bool Registered = (RegisterDriver(TDbEngine::PostgreSQL, Driver), true);

} // namespace

std::unique_ptr<IDbConnection> TPgDriver::Connect(const std::string& user,
                                                  const std::string& password,
                                                  const std::string& database) {
    // Unquoted names fold to lower case on this engine.
    const std::string lowerUser = AsciiLowerCase(user);
    std::vector<const char*> keys = {"user", "password", "application_name", "client_encoding"};
    std::vector<const char*> values = {lowerUser.c_str(), password.c_str(), "tarvel", "UTF8"};
    if (!database.empty()) {
        keys.push_back("dbname");
        values.push_back(database.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // Passing 1 for expand_dbname lets the database argument be either a full connection string or
    // a plain database name.
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (!conn)
        throw PgError("out of memory", "08001");
    // Verbose errors carry the SQLSTATE of a refused logon, which libpq does not expose.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // Starting from WRITING makes the first wait for writability, as libpq expects after starting
    // a connection.
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && st != PGRES_POLLING_OK &&
           st != PGRES_POLLING_FAILED) {
        pollfd pfd{PQsocket(conn),
                   static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        int ready = poll(&pfd, 1, LogonTimeoutMs);
        if (ready == 0) {
            PQfinish(conn);
            throw PgError("timeout expired", "08001");
        }
        st = PQconnectPoll(conn);
    }
    // Covers both a connection reported bad and a poll that ended in failure.
    if (PQstatus(conn) != CONNECTION_OK) {
        EOracleError error = LogonError(PQerrorMessage(conn));
        PQfinish(conn);
        throw error;
    }
    // Later statement errors use the default format, whose text the connection layer parses.
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    return std::make_unique<TPgConnection>(conn);
}

const TDialect& TPgDriver::Dialect() const {
    return PostgresDialect();
}

EOracleError TPgDriver::NotConnectedError() const {
    return PgError("no connection to the server", "08003");
}

EOracleError TPgDriver::MakeError(int code, const std::string& text) const {
    return PgError(text, SqlStateText(code));
}

std::vector<std::string> TPgDriver::SplitScript(const std::string& script) const {
    return SplitPsqlScript(script);
}

bool TPgDriver::ErrorCodeOfText(const std::string& text, int& code) const {
    static const std::string marker = "\nSQLSTATE: ";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    // If fewer than five characters follow the marker, the shorter string fails IsSqlState.
    const std::string state = text.substr(at + marker.size(), 5);
    if (!IsSqlState(state))
        return false;
    code = SqlStateCode(state);
    return true;
}

} // namespace tarvel
