/*
 * Integration tests for the main data module's session helpers, run against the shared PostgreSQL
 * test cluster. The fixture stores the cluster owner's logon on dm.ossnMain, and each test
 * connects it with ConnectMainSession before checking what the server reports. The tests cover the
 * session settings applied on each connect and reconnect, the dialog shown when logon fails, the
 * count of other sessions of a user, parameter binding in ExecuteWithParams, reading dict_setting,
 * the single-row rule of OraQueryGetValue, and the readiness probe.
 */
#include "PgCluster.h"
#include "ScriptedDialogs.h"
#include "db/DmMain.h"
#include "db/ManageBaseConnect.h"
#include "db/OracleHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace tarvel {
namespace {

using test::TPgCluster;
using ::testing::HasSubstr;

class MainSessionTest : public ::testing::Test {
protected:
    // Get() brings the shared cluster up before any logon; only the credentials are stored here,
    // so each test connects for itself.
    void SetUp() override {
        TPgCluster::Get();
        dm.ossnMain.LogonUsername = TPgCluster::OwnerUser;
        dm.ossnMain.LogonPassword = TPgCluster::OwnerPassword;
    }

    // A show statement returns one column named after the setting, so the setting name also serves
    // as the field to read.
    std::string Show(const std::string& setting) {
        TVariant value;
        OraQueryGetValue("show " + setting, setting, {}, {}, dm.ossnMain, value);
        return value.AsString();
    }

    // The tests expect constructing the module to make it the global dmMain and to leave its main
    // session disconnected.
    TdmMain dm{TDbEngine::PostgreSQL};
};

TEST_F(MainSessionTest, ConnectsWithTheSessionSettingsEveryTime) {
    EXPECT_EQ(dmMain, &dm);
    EXPECT_TRUE(dm.ossnMain.RollbackOnDisconnect);
    EXPECT_EQ(dm.ossnMain.MessageTable, "dict_messages");
    EXPECT_EQ(dm.ossnMain.StatementCacheSize, 40);
    EXPECT_FALSE(dm.ossnMain.Connected());
    // ConnectMainSession is expected to set DateStyle to German, DMY on the connection it opens.
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));
    EXPECT_EQ(Show("DateStyle"), "German, DMY");

    TManageBaseConnect manager(&dm.ossnMain);
    TVariant ignored;
    // Changes the style on this connection only; if Connect did not apply the session settings
    // again, Show would return the changed style.
    dm.ossnMain.ExecuteWithParams("set DateStyle = 'ISO, MDY'", {}, ignored);
    manager.Disconnect();
    EXPECT_FALSE(manager.IsConnected());
    manager.Connect();
    EXPECT_TRUE(manager.IsConnected());
    EXPECT_EQ(Show("DateStyle"), "German, DMY");

    try {
        // A null session is refused by an assertion, and the test pins the source and line that
        // assertion reports.
        TManageBaseConnect broken(nullptr);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Source, "Tarvel/cUpdatePatchHelpers");
        EXPECT_EQ(e.Line, 226);
    }
}

TEST_F(MainSessionTest, DateSettingsOutliveARollbackBeforeTheFirstCommit) {
    // The rollback comes before any commit and must not undo the date style; with German, DMY
    // '05.06.2009' reads as day 5 of month 6, giving 2009-06-05.
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));
    dm.ossnMain.Rollback();
    EXPECT_EQ(Show("DateStyle"), "German, DMY");
    TVariant day;
    OraQueryGetValue("select to_char('05.06.2009'::date, 'yyyy-mm-dd') as day", "day", {}, {},
                     dm.ossnMain, day);
    EXPECT_EQ(day.AsString(), "2009-06-05");
}

TEST_F(MainSessionTest, FailedConnectionShowsTheMessageWithTheProgramName) {
    // Captures each message box instead of showing it, so the dialogs can be counted and read.
    test::TScriptedDialogs dialogs;
    dm.ossnMain.LogonPassword = "wrong";
    // Both attempts fail on the wrong password; the second dialog's text must carry the program
    // name passed, while the empty name gives the fixed text checked below.
    EXPECT_FALSE(ConnectMainSession(dm.ossnMain, ""));
    EXPECT_FALSE(ConnectMainSession(dm.ossnMain, "Велмора"));
    ASSERT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(dialogs.Shown[0].Kind, TMsgKind::mkError);
    EXPECT_EQ(dialogs.Shown[0].Text,
              "Неможливо встановити з'єднання з БД зверніться до адміністратора.\r\n\r\n"
              "Можливі причини проблеми: \r\n  - cервіс БД призупинено або від працює "
              "некоректно\r\n  - cервер БД не використовується для обслуговування  \r\n"
              "  - пароль головного користувача  несанкційовано змінено.");
    EXPECT_THAT(dialogs.Shown[1].Text, HasSubstr("обслуговування Велмора \r\n"));
    EXPECT_FALSE(dm.ossnMain.Connected());
}

TEST_F(MainSessionTest, OtherSessionsOfTheSchemaUserRefuseTheRun) {
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));
    // The tests expect true only when the named user has exactly one session, the caller's own: a
    // user with no session is also refused.
    EXPECT_TRUE(CheckOtherSessions(dm.ossnMain, "VELMORA"));
    EXPECT_FALSE(CheckOtherSessions(dm.ossnMain, "SOMEONE_ELSE")); // count 0

    TOracleSessionEx second(TDbEngine::PostgreSQL);
    second.LogonUsername = TPgCluster::OwnerUser;
    second.LogonPassword = TPgCluster::OwnerPassword;
    second.SetConnected(true);
    EXPECT_FALSE(CheckOtherSessions(dm.ossnMain, "VELMORA"));
    second.SetConnected(false);
    bool alone = false; // the server lets a closed backend go a moment later
    // Polls up to 100 times at 50 ms, about five seconds, for the server to drop the closed
    // backend.
    for (int i = 0; i < 100 && !alone; ++i) {
        alone = CheckOtherSessions(dm.ossnMain, "VELMORA");
        if (!alone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(alone);
}

TEST_F(MainSessionTest, ExecuteWithParamsBindsByPositionOrByPairs) {
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));
    TOracleSessionEx& s = dm.ossnMain;
    TVariant result;
    const std::string sql = "select :setting_name || '-' || coalesce(:other, 'none') as result";
    // Two values for two variables bind by position: A to :setting_name, B to :other.
    s.ExecuteWithParams(sql, {"A", "B"}, result);
    EXPECT_EQ(result.AsString(), "A-B");
    // Names are stored upper-cased and can be looked up with or without a colon.
    ASSERT_EQ(s.SessionParams.size(), 3u);
    EXPECT_EQ(s.SessionParams[0].Name, "SETTING_NAME");
    EXPECT_EQ(s.SessionParam(":other").AsString(), "B");

    // When the count differs, the values are read as name and value pairs matched without regard
    // to case; the unknown name is skipped.
    s.ExecuteWithParams(sql, {"other", "Y", "SETTING_NAME", "X", "unknown", "Z"}, result);
    EXPECT_EQ(result.AsString(), "X-Y");
    // Two values match two variables again, so they bind by position and the name itself becomes
    // the first value.
    s.ExecuteWithParams(sql, {"setting_name", "X"}, result); // as many values as variables
    EXPECT_EQ(result.AsString(), "setting_name-X");

    // With no result column the out value is reset to unassigned, even though it held a value from
    // the previous call.
    s.ExecuteWithParams("select 1 as one", {}, result);
    EXPECT_TRUE(result.IsUnassigned());
}

TEST_F(MainSessionTest, ReadDictSettingReadsTrimmedValuesAndEmptyForNone) {
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));
    TPgCluster::Get().ExecAsOwner("insert into dict_setting values ('PROGRAM_VERSION', ' 1.0.8.6 ')"
                                  " on conflict do nothing;"
                                  "insert into dict_setting values ('EMPTY', null)"
                                  " on conflict do nothing");
    std::string value = "stale";
    // The stored value has spaces at both ends and is returned trimmed.
    ReadDictSetting("PROGRAM_VERSION", value);
    EXPECT_EQ(value, "1.0.8.6");
    // A missing setting and a null value both overwrite the variable with an empty string.
    ReadDictSetting("NO_SUCH_SETTING", value);
    EXPECT_EQ(value, "");
    value = "stale";
    ReadDictSetting("EMPTY", value);
    EXPECT_EQ(value, "");

    dm.ossnMain.SetConnected(false);
    // On a closed session the read raises the engine error.
    EXPECT_THROW(ReadDictSetting("PROGRAM_VERSION", value), EOracleError);
}

TEST_F(MainSessionTest, OraQueryGetValueWantsExactlyOneRow) {
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));
    TVariant value;
    // Binds :N to 21 and reads the TWICE column, giving 42.
    OraQueryGetValue("select :n::int * 2 as twice", "TWICE", {":N"}, {21}, dm.ossnMain, value);
    EXPECT_EQ(value.AsInteger(), 42);
    try {
        OraQueryGetValue("select 1 as x union all select 2", "X", {}, {}, dm.ossnMain, value);
        FAIL();
    } catch (const EOracleError&) {
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Помилка в функції OraQueryGetValue модуля uOracleDOA: запит "
                               "повертає більше одного рядка");
    }
    EXPECT_THROW(
        {
            try {
                OraQueryGetValue("select 1 as x where false", "X", {}, {}, dm.ossnMain, value);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Помилка в функції OraQueryGetValue модуля uOracleDOA: "
                                       "запит не повертає жодного рядка");
                throw;
            }
        },
        Exception);
    EXPECT_EQ(value.AsInteger(), 42); // untouched by the failures
}

TEST(ServerProbeTest, ServerIsNotReadyWhileItIsStillStarting) {
    TPgCluster& cluster = TPgCluster::Get();
    // True while the server runs, even though it refuses the probe's dummy logon; false only while
    // it starts and does not yet accept logons.
    EXPECT_TRUE(IsOracleServerReady(TDbEngine::PostgreSQL)); // a refused dummy logon is fine
    cluster.StartNotAcceptingLogons();
    EXPECT_FALSE(IsOracleServerReady(TDbEngine::PostgreSQL));
    cluster.FinishStartup();
    EXPECT_TRUE(IsOracleServerReady(TDbEngine::PostgreSQL));
    cluster.Stop();
    EXPECT_TRUE(IsOracleServerReady(TDbEngine::PostgreSQL)); // stopped is not "starting"
    cluster.Start();
}

} // namespace
} // namespace tarvel
