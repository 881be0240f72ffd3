// Runs only where TARVEL_TEST_ORACLE names a reachable database as user/password@connect (the
// connect string may be left out: ORACLE_SID or TWO_TASK then picks the database). The user
// needs CREATE TABLE, CREATE PROCEDURE and SELECT on v$session; every object the tests make is
// named TARVEL_LIVE_* and dropped again.

#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "UpdateFolder.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"
#include "db/DmMain.h"
#include "db/LOBLocator.h"
#include "db/OracleHelpers.h"
#include "db/OracleQuery.h"
#include "db/OracleScript.h"
#include "engine/FrmUtilitesUpdateExecute.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kPackagePassword = "K7QX2M9ZT4WB8RJ5NC3VD6HY1PLF0G";

struct TLogon {
    std::string User, Password, Database;
};

// Parses "user/password@connect": "u/p@db" gives User "u", Password "p", Database "db". The split
// is at the first '@' and then the first '/'. With no '@', Database is empty and substr(0, npos)
// keeps the whole text. With no '/', Password is empty. An unset or empty variable returns false.
bool LiveLogon(TLogon& logon) {
    const char* value = std::getenv("TARVEL_TEST_ORACLE");
    if (!value || !*value)
        return false;
    std::string text = value;
    const std::size_t at = text.find('@');
    logon.Database = at == std::string::npos ? "" : text.substr(at + 1);
    text = text.substr(0, at);
    const std::size_t slash = text.find('/');
    logon.User = text.substr(0, slash);
    logon.Password = slash == std::string::npos ? "" : text.substr(slash + 1);
    return true;
}

class OracleLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LiveLogon(Logon))
            GTEST_SKIP() << "TARVEL_TEST_ORACLE names no database";
        Dm = std::make_unique<TdmMain>(TDbEngine::Oracle);
        Dm->ossnMain.LogonUsername = Logon.User;
        Dm->ossnMain.LogonPassword = Logon.Password;
        Dm->ossnMain.LogonDatabase = Logon.Database;
        ASSERT_TRUE(ConnectMainSession(Dm->ossnMain, "Tarvel"));
        // Leftovers from an earlier aborted run are dropped first, so the create below does not
        // fail on an existing table.
        DropScratch();
        // One column for each kind the typed-bind test sends: integer, string, float, date, CLOB
        // and BLOB.
        Run("create table tarvel_live_t (id number(10) primary key, name varchar2(100), "
            "rate number, stamp date, body clob, picture blob)");
    }

    void TearDown() override {
        if (Dm && Dm->ossnMain.Connected()) {
            // The view goes first, and only when this run created it, so a schema's own
            // dict_setting stays untouched.
            if (CreatedSettingView)
                Run("drop view dict_setting");
            DropScratch();
            Dm->ossnMain.SetConnected(false);
        }
    }

    TDbResult Run(const std::string& sql, const std::vector<TBindValue>& binds = {}) {
        return Dm->ossnMain.Execute(sql, binds);
    }

    // Each drop is tried on its own. The error for a missing object is swallowed so the remaining
    // drops still run.
    void DropScratch() {
        for (const char* object :
             {"table tarvel_live_t", "table tarvel_live_setting", "package tarvel_live_pck"}) {
            try {
                Run(std::string("drop ") + object);
            } catch (const EOracleError&) {
                // not there
            }
        }
    }

    TLogon Logon;
    bool CreatedSettingView = false;
    std::unique_ptr<TdmMain> Dm;
    TScriptedDialogs Dialogs;
};

TEST_F(OracleLiveTest, AfterLogonSettingsHoldAgainAfterReconnect) {
    // Dropping and re-opening the connection checks that the logon-time session settings are
    // applied again, here through NLS_DATE_FORMAT.
    Dm->ossnMain.SetConnected(false);
    Dm->ossnMain.SetConnected(true);
    TDbResult res = Run("select value from nls_session_parameters where parameter = "
                        "'NLS_DATE_FORMAT'");
    ASSERT_EQ(res.Rows.size(), 1u);
    EXPECT_EQ(res.Rows[0][0].AsString(), "dd.mm.yyyy hh24:mi:ss");
}

TEST_F(OracleLiveTest, TypedBindsAndLobsGoAndComeBackWhole) {
    // A Cyrillic heading plus 100000 'x' is far past what a VARCHAR2 holds in SQL, so only a whole
    // LOB round trip passes.
    const std::string body = "ТАБЕЛЬ УСПІШНОСТІ\r\n" + std::string(100000, 'x');
    TOracleQuery insert(&Dm->ossnMain);
    insert.SetSQL("insert into tarvel_live_t values (:id, :name, :rate, :stamp, :body, :picture)");
    insert.DeclareVariable("id", otInteger);
    insert.DeclareVariable("name", otString);
    insert.DeclareVariable("rate", otFloat);
    insert.DeclareVariable("stamp", otDate);
    insert.DeclareVariable("body", otCLOB);
    insert.DeclareVariable("picture", otBLOB);
    insert.SetVariable("id", 1);
    insert.SetVariable("name", "Учень");
    insert.SetVariable("rate", 4.75);
    insert.SetVariable("stamp", IsoToDateTime("2009-08-17 14:35:12"));
    // The CLOB goes through a locator on the same session, filled first and then bound with
    // SetComplexVariable.
    TLOBLocator lob(Dm->ossnMain, otCLOB);
    lob.SetAsString(body);
    insert.SetComplexVariable("body", &lob);
    // The explicit length 4 keeps the embedded NUL; without it the string would end at the first
    // byte.
    insert.SetVariable("picture", TBytes{std::string("\0\1\2\xff", 4)});
    insert.Execute();
    EXPECT_EQ(insert.Feedback(), "1 row created.");

    TOracleQuery select(&Dm->ossnMain);
    select.SetSQL("select * from tarvel_live_t");
    select.Execute();
    EXPECT_EQ(select.Field("ID"), TVariant(1));
    EXPECT_EQ(select.Field("NAME"), TVariant("Учень"));
    EXPECT_EQ(select.Field("RATE"), TVariant(4.75));
    // STAMP comes back as text in the session date format checked by the reconnect test.
    EXPECT_EQ(select.Field("STAMP").AsString(), "17.08.2009 14:35:12");
    EXPECT_EQ(select.Field("BODY"), TVariant(body));
    EXPECT_EQ(select.Field("PICTURE"), TVariant(TBytes{std::string("\0\1\2\xff", 4)}));
}

TEST_F(OracleLiveTest, PlsqlOutBindsAndSettingReader) {
    TVariant result;
    // The parameters bind by position: "" for the out :result and "ok" for :name.
    Dm->ossnMain.ExecuteWithParams("begin :result := upper(:name) || '!'; end;", {"", "ok"},
                                   result);
    EXPECT_EQ(result, TVariant("OK!"));
    std::string value = "stale";
    // With no such table the reader sets value to empty rather than leaving "stale".
    ReadDictSetting("PROGRAM_VERSION", value, Dm->ossnMain); // no dict_setting table here
    EXPECT_EQ(value, "");
}

TEST_F(OracleLiveTest, ErrorsSavepointsAndSessionCount) {
    try {
        Run("select * from tarvel_live_missing");
        FAIL() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 942);
        EXPECT_THAT(e.what(), ::testing::StartsWith("ORA-00942: "));
    }
    Dm->ossnMain.Savepoint("tarvel_sp");
    Run("insert into tarvel_live_t (id) values (2)");
    // Rolling back to the savepoint undoes only the insert made after it, so the count returns to
    // 0.
    Dm->ossnMain.RollbackToSavepoint("tarvel_sp");
    EXPECT_EQ(Run("select count(*) from tarvel_live_t").Rows[0][0].AsInteger(), 0);
    // The user name is upper-cased, as v$session stores unquoted names; with no other session the
    // check passes.
    EXPECT_TRUE(CheckOtherSessions(Dm->ossnMain, AsciiUpperCase(Logon.User)));
}

TEST_F(OracleLiveTest, ScriptBySqlPlusRulesWithDbmsOutput) {
    TOracleScript script(&Dm->ossnMain);
    // Semicolons and slashes inside the string literal and the q'[...]' quote must not split
    // commands. "set serveroutput on" makes the dbms_output line appear in Output ahead of the
    // exec's completion message.
    script.SetText("set serveroutput on\r\n"
                   "create or replace package tarvel_live_pck is\r\n"
                   "  procedure hello;\r\n"
                   "end;\r\n"
                   "/\r\n"
                   "create or replace package body tarvel_live_pck is\r\n"
                   "  procedure hello is begin dbms_output.put_line('Привіт; /'); end;\r\n"
                   "end;\r\n"
                   "/\r\n"
                   "exec tarvel_live_pck.hello\r\n"
                   "insert into tarvel_live_t (id, name) values (3, q'[a; /]');\r\n");
    EXPECT_TRUE(script.Execute()) << script.Output;
    EXPECT_THAT(script.Output, HasSubstr("Привіт; /\r\nPL/SQL procedure successfully completed."));
    EXPECT_THAT(script.Output, HasSubstr("Package body created."));
    EXPECT_EQ(Run("select name from tarvel_live_t where id = 3").Rows[0][0].AsString(), "a; /");
}

TEST_F(OracleLiveTest, UpdateRunRecordsItsSteps) {
    Run("create table tarvel_live_setting (setting_id varchar2(40), setting_value varchar2(40))");
    Run("insert into tarvel_live_setting values ('PROGRAM_VERSION', '1.0.0.0')");
    Dm->ossnMain.Commit();
    // The engine reads and records dict_setting: a view of that name over the test's own table,
    // unless the schema has a real one.
    try {
        Run("create view dict_setting as select * from tarvel_live_setting");
        CreatedSettingView = true;
    } catch (const EOracleError&) {
        // A name clash means the schema already holds dict_setting, and writing to it would touch
        // real data.
        GTEST_SKIP() << "the schema has a dict_setting of its own";
    }
    TTempDir work;
    TUpdateFolder update;
    update.Write("Init.ini", "<Type>1</Type>\r\n<Database>\r\n  <User>" +
                                 AsciiUpperCase(Logon.User) +
                                 "</User>\r\n</Database>\r\n<Version>\r\n  <Range>\r\n"
                                 "    <Begin>1.0.0.0</Begin>\r\n    <End>1.0.1.0</End>\r\n"
                                 "  </Range>\r\n</Version>\r\n"
                                 "<Programm Version>1.0.1.0</Programm Version>\r\n");
    // One plain statement plus one slash-ended block, so both the SQL and the PL/SQL paths of a
    // step run.
    update.Write("Upd1.0.1.0/100_data.sql",
                 "insert into tarvel_live_t (id, name) values (10, 'step');\r\n"
                 "begin\r\n  update tarvel_live_t set rate = 1 where id = 10;\r\nend;\r\n/\r\n");
    update.Pack(work / "patch.pdt", kPackagePassword);
    TfrmUtilitesUpdateExecute engine(Dm->ossnMain);
    engine.ModuleUserName = AsciiUpperCase(Logon.User);
    engine.PluginFile = work / "CurrentPatchPlugin.tmp";
    engine.Archive.SetArchiveFile((work / "patch.pdt").string());
    engine.Archive.ArchivePassword = kPackagePassword;
    engine.OpenUpdateArchive();
    std::string message;
    ASSERT_TRUE(engine.CheckVersions(message)) << message;
    engine.SelectVersions();
    engine.ExecuteUpdate();
    EXPECT_FALSE(engine.HasErrors);
    // The recorded version reaches the base table through the view.
    EXPECT_EQ(Run("select setting_value from tarvel_live_setting").Rows[0][0].AsString(),
              "1.0.1.0");
    EXPECT_EQ(Run("select rate from tarvel_live_t where id = 10").Rows[0][0].AsInteger(), 1);
}

} // namespace
} // namespace tarvel::test
