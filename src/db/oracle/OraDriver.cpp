/*
 * Loads the Oracle client library and its OCI environment on the first Connect, logs sessions on
 * through it, and hands each session to a TOraConnection together with its own error handle. The
 * other methods answer dialect questions by handing them to the Oracle error helpers and the
 * SQL*Plus script helpers. A file-scope driver instance is registered for the Oracle engine during
 * static initialization. The environment is freed only in the destructor, so connections handed
 * out keep a pointer into it.
 */
#include "db/oracle/OraDriver.h"

#include "db/Dialect.h"
#include "db/oracle/OciLibrary.h"
#include "db/oracle/OraConnection.h"
#include "db/oracle/OraErrors.h"
#include "db/oracle/SqlPlusScript.h"

#include <cctype>

namespace tarvel {

using namespace oci;

namespace {

// The "%s" is replaced by the path of the library that was loaded, in Load.
constexpr const char* EnvironmentFailedText =
    "Клієнтська бібліотека Oracle %s не змогла створити своє середовище (OCIEnvNlsCreate)";

// The registered instance; the comma expression below runs RegisterDriver while this translation
// unit's statics are initialized.
TOraDriver Driver;
// Every program linking this target can log on to Oracle once the client is installed.
const bool Registered = (RegisterDriver(TDbEngine::Oracle, Driver), true);

} // namespace

// A null candidates function falls back to DefaultClientLibraryPaths.
TOraDriver::TOraDriver(TCandidates candidates)
    : Candidates(candidates ? std::move(candidates) : DefaultClientLibraryPaths) {}

TOraDriver::~TOraDriver() {
    // Env is set only after a successful creation, so a driver that never connected frees nothing.
    if (Env)
        Library->Api().HandleFree(Env, OCI_HTYPE_ENV);
}

void TOraDriver::Load() {
    // Env doubles as the loaded flag: once set, later Connect calls reuse the same library and
    // environment.
    if (Env)
        return;
    auto library = std::make_unique<TOciLibrary>(Candidates());
    OCIEnv* env = nullptr;
    // UTF-8 both ways, whatever NLS_LANG says: texts inside the program are UTF-8.
    if (library->Api().EnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                                    nullptr, AL32UTF8, AL32UTF8) != OCI_SUCCESS ||
        !env) {
        std::string text = EnvironmentFailedText;
        text.replace(text.find("%s"), 2, library->Path());
        throw Exception(text);
    }
    // Both members are set only here, after success; on failure the local unique_ptr unloads the
    // library and the next Connect starts over from the candidates.
    Library = std::move(library);
    Env = env;
}

std::unique_ptr<IDbConnection> TOraDriver::Connect(const std::string& user,
                                                   const std::string& password,
                                                   const std::string& database) {
    Load();
    const TOciApi& api = Library->Api();
    // Each session gets a fresh error handle; the connection takes it over on success.
    void* errorHandle = nullptr;
    if (api.HandleAlloc(Env, &errorHandle, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
        throw OraError(0, "OCIHandleAlloc failed");
    auto* error = static_cast<OCIError*>(errorHandle);
    OCISvcCtx* service = nullptr;
    // OCI_LOGON2_STMTCACHE asks for a session with a client-side statement cache.
    const sword rc = api.Logon2(
        Env, error, &service, reinterpret_cast<const OraText*>(user.data()),
        static_cast<ub4>(user.size()), reinterpret_cast<const OraText*>(password.data()),
        static_cast<ub4>(password.size()), reinterpret_cast<const OraText*>(database.data()),
        static_cast<ub4>(database.size()), OCI_LOGON2_STMTCACHE);
    // OCI_SUCCESS_WITH_INFO still means logged on, so only other codes are refusals.
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
        sb4 code = 0;
        char text[4096] = {};
        api.ErrorGet(error, 1, nullptr, &code, reinterpret_cast<OraText*>(text), sizeof text,
                     OCI_HTYPE_ERROR);
        // The message of the first error record, with trailing blanks and newlines cut.
        std::string message = text;
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
            message.pop_back();
        // The error handle is freed here only on refusal; after success TOraConnection owns it.
        api.HandleFree(error, OCI_HTYPE_ERROR);
        throw OraError(code, message);
    }
    return std::make_unique<TOraConnection>(api, Env, error, service);
}

const TDialect& TOraDriver::Dialect() const {
    return OracleDialect();
}

EOracleError TOraDriver::NotConnectedError() const {
    return OraNotConnectedError();
}

EOracleError TOraDriver::MakeError(int code, const std::string& text) const {
    return OraError(code, text);
}

std::vector<std::string> TOraDriver::SplitScript(const std::string& script) const {
    return SplitSqlPlusScript(script);
}

bool TOraDriver::ErrorCodeOfText(const std::string& text, int& code) const {
    // Example: "ERROR: ORA-00942: ..." has "ORA-" at 7, needs at least 16 characters, reads
    // "00942" at 11..15 and gives 942; "ORA-12" is too short and gives false. Only the first
    // "ORA-" is looked at.
    const std::size_t at = text.find("ORA-");
    if (at == std::string::npos || text.size() < at + 9)
        return false;
    int value = 0;
    for (std::size_t i = at + 4; i < at + 9; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    code = value;
    return true;
}

bool TOraDriver::SkipsClientCommand(const std::string& command, std::string& note) const {
    // note is written only when the command is to be skipped.
    if (!IsSqlPlusCommand(command))
        return false;
    note = SqlPlusSkippedText;
    return true;
}

} // namespace tarvel
