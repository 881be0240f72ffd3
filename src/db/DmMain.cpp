/*
 * Sets up the program's main session and the checks made around its logon. TdmMain configures its
 * TOracleSessionEx with no logon values and the AfterLogOn handler, and publishes itself through
 * dmMain. ConnectMainSession then connects that session and reports a failure to the user. The
 * handler runs the dialect's logon statements, seeds the server's random generator and commits.
 * CheckOtherSessions counts a user's sessions with the dialect's query.
 */
#include "db/DmMain.h"

#include "core/StringUtils.h"
#include "db/OracleHelpers.h"
#include "ui/MsgDlg.h"

#include <chrono>
#include <cmath>
#include <random>

namespace tarvel {

TdmMain* dmMain = nullptr;

namespace {

// The first letters of "cервіс" and "cервер" are Latin.
constexpr const char* ConnectFailedText =
    "Неможливо встановити з'єднання з БД зверніться до адміністратора.\r\n\r\nМожливі причини "
    "проблеми: \r\n  - cервіс БД призупинено або від працює некоректно\r\n  - cервер БД не "
    "використовується для обслуговування %PROG_NAME% \r\n  - пароль головного користувача "
    "%PROG_NAME% несанкційовано змінено.";
constexpr const char* ProgNamePlaceholder = "%PROG_NAME%";
constexpr const char* SessionCountField = "US";
constexpr const char* UserNameParam = ":USER_NAME";

// An integer drawn below trunc(now × 2147483647) taken to 32 bits, from a clock-seeded
// generator.
long long DrawSeed() {
    using namespace std::chrono;
    // The clock as a fractional day count since the epoch plus 25569. The product with 2147483647
    // is truncated to 64 bits, and only its low 32 bits, read as signed, form the bound.
    const double days =
        duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
    const auto bound = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(days * 2147483647.0))));
    // A bound whose low 32 bits read as zero or negative gives seed 0 rather than an empty
    // distribution range.
    if (bound <= 0)
        return 0;
    // Seeded from the clock's tick count so that two logons draw different values.
    std::mt19937 generator(static_cast<unsigned>(system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<std::int32_t>(0, bound - 1)(generator);
}

} // namespace

TdmMain::TdmMain(TDbEngine engine) : ossnMain(engine) {
    ossnMain.RollbackOnDisconnect = true;
    ossnMain.OptimizerGoal = TOptimizerGoal::ogChoose;
    ossnMain.MessageTable = "dict_messages";
    ossnMain.StatementCache = true;
    ossnMain.StatementCacheSize = 40;
    ossnMain.Preferences.TrimStringFields = false;
    ossnMain.Debug = false;
    ossnMain.DebugChild = false;
    ossnMain.AfterLogOn = &TdmMain::ossnMainAfterLogOn;
    ossnMain.LogonUsername.clear();
    ossnMain.LogonPassword.clear();
    ossnMain.LogonDatabase.clear();
    // Cleared logon values and a disconnected session, so nothing logs on until the caller fills
    // in the values and calls ConnectMainSession.
    ossnMain.SetConnected(false);
    dmMain = this;
}

TdmMain::~TdmMain() {
    // Clears the global only when it still points here, so a newer module that replaced it stays
    // published.
    if (dmMain == this)
        dmMain = nullptr;
}

void TdmMain::ossnMainAfterLogOn(TOracleSession& session) {
    auto* ex = dynamic_cast<TOracleSessionEx*>(&session);
    // Sessions that are not TOracleSessionEx, or not connected, get no setup.
    if (!ex || !session.Connected())
        return;
    TVariant result;
    // No try here: an error from any of these statements leaves the handler and so fails the
    // logon.
    for (const auto& statement : session.Dialect().AfterLogon)
        ex->ExecuteWithParams(statement, {}, result);
    try {
        ex->ExecuteWithParams(session.Dialect().SeedBlock, {DrawSeed()}, result);
    } catch (const std::exception&) {
        // The seed only varies the server's random numbers; a logon does not fail for it.
    }
    // Settings made inside a transaction would go with the first rollback before a commit.
    session.Commit();
}

bool ConnectMainSession(TOracleSessionEx& session, const std::string& progName) {
    try {
        // Any exception from connecting, such as a refused logon, turns into the message with
        // progName filled in and a false result.
        session.SetConnected(true);
        return true;
    } catch (const std::exception&) {
        MsgDlg(ReplacePlaceholders(ConnectFailedText, {ProgNamePlaceholder}, {progName}),
               TMsgKind::mkError, MsgButtons({btOk}));
        return false;
    }
}

bool CheckOtherSessions(TOracleSession& session, const std::string& userName) {
    TVariant count;
    // Runs first so the count that follows sees sessions opened since the transaction began.
    if (const std::string& refresh = session.Dialect().RefreshSessionList; !refresh.empty())
        OraQueryOpen(refresh, {}, {}, session);
    OraQueryGetValue(session.Dialect().OtherSessions, SessionCountField, {UserNameParam},
                     {userName}, session, count);
    // Exactly one means only the caller's own session; 0 or 2 give false.
    return count.AsInteger() == 1;
}

} // namespace tarvel
