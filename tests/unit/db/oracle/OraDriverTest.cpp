/*
 * Runs the Oracle driver end to end against the scripted OCI library of OciStandIn.cpp. Each test
 * scripts answers with StandInRule or StandInLogonError, drives sessions, queries, LOB locators or
 * scripts, then checks the call log, the values handed back and the count of open handles. Fixture
 * tests use the helpers of StandInFixture.h, while the OraErrorText and OraClientLibrary tests run
 * without it and load libraries by path. Expected statement texts are compared byte for byte, with
 * line breaks escaped as the log writes them.
 */
#include "db/oracle/OraDriver.h"

#include "StandInFixture.h"
#include "core/Exceptions.h"
#include "db/DmMain.h"
#include "db/LOBLocator.h"
#include "db/OracleHelpers.h"
#include "db/OracleQuery.h"
#include "db/OracleScript.h"
#include "db/oracle/OciLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace tarvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class OraDriverTest : public StandInTest {};

// True only when some log line equals line exactly; a partial match does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(OraDriverTest, LogonRunsTheAfterLogonStatementsOfTheDialectByteForByte) {
    TdmMain dm(TDbEngine::Oracle);
    dm.ossnMain.LogonUsername = "velmora";
    dm.ossnMain.LogonPassword = "secret";
    // The seed block is made to fail with ORA-06550, so the logon must succeed despite a failing
    // after-logon statement.
    StandInRule("dbms_random.initialize", "error", "6550|ORA-06550: line 3, column 3");
    ASSERT_TRUE(ConnectMainSession(dm.ossnMain, "Velmora"));

    const auto log = Log();
    // The client's own statement cache, sized as the session asks.
    EXPECT_TRUE(Has(log, "logon user=velmora password=secret database= mode=4"));
    EXPECT_TRUE(Has(log, "cache 40"));
    // The order is fixed, and the last block's line breaks are carriage returns, which the log
    // shows escaped.
    EXPECT_THAT(Prepared(),
                ElementsAre("begin dbms_output.enable(null); end;",
                            "alter session set nls_sort=UKRAINIAN",
                            "alter session set NLS_TERRITORY = UKRAINE",
                            "alter session set nls_date_format='dd.mm.yyyy hh24:mi:ss'",
                            "begin\\r  execute immediate 'alter session set "
                            "tracefile_identifier='||user||'_'||to_char(sysdate, "
                            "'yyyymmddhh24mi');\\r  dbms_random.initialize(:Seed);\\rend;"));
    // The driver binds the seed under the upper-cased name, although the block text writes :Seed.
    const auto seed = LogLines("bind :SEED ");
    ASSERT_EQ(seed.size(), 1u);
    EXPECT_THAT(seed[0], StartsWith("bind :SEED type=1 value="));
    EXPECT_TRUE(dm.ossnMain.Connected()); // the failed seed block does not fail the logon

    // Disconnecting rolls back before logging off, so these must be the last two log lines.
    dm.ossnMain.SetConnected(false);
    const auto end = Log();
    EXPECT_THAT(std::vector<std::string>(end.end() - 2, end.end()),
                ElementsAre("rollback", "logoff"));
}

TEST_F(OraDriverTest, ClientIsLoadedAtTheFirstLogonAndSpeaksUtf8) {
    // The path list is a callback, and constructing the driver leaves the log empty: nothing is
    // called until the first Connect.
    TOraDriver driver([] { return std::vector<std::string>{TARVEL_OCI_STANDIN}; });
    EXPECT_TRUE(Log().empty());
    auto connection = driver.Connect("velmora", "secret", "//db.school.local/XE");
    EXPECT_THAT(Log(),
                ElementsAre("env mode=1 charset=873 ncharset=873",
                            "logon user=velmora password=secret "
                            "database=//db.school.local/XE mode=4",
                            "prepare begin dbms_output.enable(null); end;", "execute iters=1"));
}

TEST_F(OraDriverTest, RefusedLogonIsAnOracleError) {
    // The failing logon stores the message with a trailing "\n", so what() must come back without
    // it.
    StandInLogonError(1017, "ORA-01017: invalid username/password; logon denied");
    TOracleSessionEx session(TDbEngine::Oracle);
    session.LogonUsername = "velmora";
    try {
        session.SetConnected(true);
        FAIL() << "logon succeeded";
    } catch (const EOracleError& e) {
        EXPECT_STREQ(e.what(), "ORA-01017: invalid username/password; logon denied");
        EXPECT_EQ(e.ErrorCode, 1017);
    }
    EXPECT_FALSE(session.Connected());
    // Code 0 clears the refusal, and the same session object can then connect.
    StandInLogonError(0, "");
    session.SetConnected(true);
    EXPECT_TRUE(session.Connected());
}

TEST_F(OraDriverTest, PlsqlBlockHandsBackNamedInOutBinds) {
    auto session = LoggedOnSession();
    // The "out" rule answers the dialect's ReadSetting block by writing into its RESULT bind,
    // which is empty when bound.
    StandInRule("from dict_setting", "out", "RESULT=1.0.3.0");
    TVariant result;
    session->ExecuteWithParams(session->Dialect().ReadSetting, {"", "PROGRAM_VERSION"}, result);
    EXPECT_EQ(result, TVariant("1.0.3.0"));
    EXPECT_TRUE(Has(Log(), "bind :RESULT type=1 value="));
    EXPECT_TRUE(Has(Log(), "bind :SETTING_NAME type=1 value=PROGRAM_VERSION"));

    // All three rules match the same block and apply in turn, writing N, STAMP and RATE.
    StandInRule(":n := :n + 1", "out", "N=42");
    StandInRule(":n := :n + 1", "out", "STAMP=2009-08-17 14:35:12");
    StandInRule(":n := :n + 1", "out", "RATE=~");
    TOracleQuery query(session.get());
    query.SetSQL("begin\n  :n := :n + 1;\n  :stamp := sysdate;\n  :rate := null;\nend;");
    query.DeclareVariable("n", otInteger);
    query.DeclareVariable("stamp", otDate);
    query.DeclareVariable("rate", otFloat);
    query.DeclareVariable("unused", otString);
    query.SetVariable("n", 41);
    query.SetVariable("rate", 2.5);
    query.Execute();
    EXPECT_EQ(query.GetVariable("n"), TVariant(42));
    EXPECT_EQ(query.GetVariable("stamp").AsString(), "17.08.2009 14:35:12");
    EXPECT_TRUE(query.GetVariable("rate").IsNull());
    EXPECT_TRUE(Has(Log(), "bind :N type=3 value=41"));
    // Values are logged as bound, before the rules write into them: stamp has no value yet, and
    // rate still holds 2.5.
    EXPECT_TRUE(Has(Log(), "bind :STAMP type=12 value=null"));
    EXPECT_TRUE(Has(Log(), "bind :RATE type=4 value=2.5"));
    EXPECT_TRUE(LogLines("bind :UNUSED").empty()); // declared but not in the text
}

TEST_F(OraDriverTest, ClobWrittenAndReadWholeThroughLobLocator) {
    auto session = LoggedOnSession();
    const std::string body = "ТАБЕЛЬ УСПІШНОСТІ\r\nучень; клас / рік";
    // The locator is filled before it is bound, so the bind log shows its whole text with the CRLF
    // escaped.
    TLOBLocator written(*session, otCLOB);
    written.Write(body.data(), body.size());
    TOracleQuery update(session.get());
    update.SetSQL("update doc_template set body = :body where template_id = :id");
    update.DeclareVariable("body", otCLOB);
    update.DeclareVariable("id", otString);
    update.SetComplexVariable("body", &written);
    update.SetVariable("id", "GRADE_SHEET");
    update.Execute();
    EXPECT_TRUE(Has(Log(), "lob temporary clob"));
    EXPECT_TRUE(Has(Log(), "lob write " + std::to_string(body.size())));
    EXPECT_TRUE(
        Has(Log(), "bind :BODY type=112 value=lob:ТАБЕЛЬ УСПІШНОСТІ\\r\\nучень; клас / рік"));
    // One row is reported because every non-SELECT execution counts one.
    EXPECT_EQ(update.Feedback(), "1 row updated.");

    const std::string stored = "Табель; клас / рік";
    // The "~" cell makes PICTURE null, and the CLOB cell holds the stored text itself.
    StandInRule("select body", "rows", ("BODY:CLOB|PICTURE:BLOB\n" + stored + "|~").c_str());
    TOracleQuery select(session.get());
    select.SetSQL("select body, picture from doc_template");
    select.Execute();
    EXPECT_EQ(select.FieldType(0), TFieldType::ftMemo);
    EXPECT_EQ(select.FieldType(1), TFieldType::ftBlob);
    EXPECT_EQ(select.Field("BODY"), TVariant(stored));
    EXPECT_TRUE(select.Field("PICTURE").IsNull());
    // One fetch yields the row, and the next finds the end.
    EXPECT_THAT(LogLines("fetch"), ElementsAre("fetch row 1", "fetch end"));

    // The out rule writes the body straight into the locator bound to :doc.
    StandInRule("into :doc", "out", ("DOC=" + body).c_str());
    TLOBLocator read(*session, otCLOB);
    TOracleQuery block(session.get());
    block.SetSQL("begin select body into :doc from doc_template; end;");
    block.DeclareVariable("doc", otCLOB);
    block.SetComplexVariable("doc", &read);
    block.Execute();
    EXPECT_EQ(read.AsString(), body);
    std::string firstWord(12, '\0');
    // Twelve bytes hold the first six Cyrillic letters, two UTF-8 bytes each, since reading starts
    // at the beginning.
    EXPECT_EQ(read.Read(firstWord.data(), firstWord.size()), 12u);
    EXPECT_EQ(firstWord, "ТАБЕЛЬ");
}

TEST_F(OraDriverTest, LobLargerThanMemoryIsAClearError) {
    auto session = LoggedOnSession();
    // The #LEN cell claims a length with nothing behind it; the driver must refuse it with its own
    // message and leave the session usable.
    StandInRule("select body", "rows", "BODY:CLOB\n#LEN=4611686018427387904");
    TOracleQuery select(session.get());
    select.SetSQL("select body from doc_template");
    try {
        select.Execute();
        FAIL() << "a LOB beyond memory was read";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "LOB розміром 4611686018427387904 байт не вміщується в пам'ять програми");
    }
    EXPECT_TRUE(session->IsAlive());
}

TEST_F(OraDriverTest, ErrorsReadOraCodeAndText) {
    auto session = LoggedOnSession();
    StandInRule("from missing_table", "error", "942|ORA-00942: table or view does not exist");
    TOracleQuery query(session.get());
    query.SetSQL("select * from missing_table");
    try {
        query.Execute();
        FAIL() << "no error";
    } catch (const EOracleError& e) {
        // The trailing line break of the error record is not part of what().
        EXPECT_STREQ(e.what(), "ORA-00942: table or view does not exist");
        EXPECT_EQ(e.ErrorCode, 942);
        int code = 0;
        EXPECT_TRUE(GetOraErrorCode(e, code));
        EXPECT_EQ(code, 942);
    }
    EXPECT_TRUE(session->IsAlive());

    // A violated constraint reads its text from the message table when it has one.
    session->MessageTable = "dict_messages";
    // The constraint name is bound without its schema prefix, as the last check shows, and the
    // message table's row replaces the text after the code.
    StandInRule("insert into pupil", "error",
                "1|ORA-00001: unique constraint (VELMORA.PK_PUPIL) violated");
    StandInRule("from dict_messages", "rows", "ERROR_MESSAGE:VARCHAR2\nТакий учень уже є");
    query.SetSQL("insert into pupil (pupil_id) values (1)");
    try {
        query.Execute();
        FAIL() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_STREQ(e.what(), "ORA-00001: Такий учень уже є");
        EXPECT_EQ(e.ErrorCode, 1);
    }
    EXPECT_TRUE(Has(Log(), "bind :CONSTRAINT_NAME type=1 value=PK_PUPIL"));
}

TEST(OraErrorText, CodeIsTheFiveDigitsAfterTheFirstOraMarker) {
    // A text without five digits after an ORA- marker returns false, with code expected at -1, the
    // value it starts with; the marker need not open the text.
    const std::vector<std::pair<std::string, int>> cases = {
        {"ORA-01033: ORACLE initialization or shutdown in progress", 1033},
        {"Помилка виконання: ORA-00942: table or view does not exist", 942},
        {"ORA-x: not a number", -1},
        {"ORA-123", -1},
        {"ERROR:  text\nSQLSTATE: 42P01", -1},
    };
    for (const auto& [text, expected] : cases) {
        int code = -1;
        EXPECT_EQ(DriverFor(TDbEngine::Oracle).ErrorCodeOfText(text, code), expected >= 0) << text;
        EXPECT_EQ(code, expected) << text;
    }
    int code = 0;
    // GetOraErrorCode also reads the code from the text of a plain Exception.
    EXPECT_TRUE(GetOraErrorCode(Exception("ORA-20001: QVN rule"), code));
    EXPECT_EQ(code, 20001);
}

TEST_F(OraDriverTest, UnknownBindTypeIsAClearErrorAndLeavesTheSessionUsable) {
    auto session = LoggedOnSession();
    // The count is taken after logon, so only the query's own handles are compared.
    const int before = StandInOpenHandles();
    TOracleQuery query(session.get());
    query.SetSQL("update pupil set note = :note, photo = :photo");
    // The BLOB variable needs a temporary LOB, so the count after the failure also covers that
    // LOB.
    query.DeclareVariable("photo", otBLOB);
    query.DeclareVariable("note", 999);
    EXPECT_THROW(
        {
            try {
                query.Execute();
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(),
                             "Змінна :NOTE має тип 999, який драйвер Oracle не підтримує");
                throw;
            }
        },
        Exception);
    EXPECT_EQ(StandInOpenHandles(), before); // the statement and its temporary LOB are gone
    // Redeclaring the variable with a known type lets the same query run, and RowsProcessed is 1
    // because every non-SELECT counts one row.
    query.DeclareVariable("note", otString);
    query.Execute();
    EXPECT_EQ(query.RowsProcessed(), 1);
}

TEST_F(OraDriverTest, ScriptOutputCarriesDbmsOutputAndSkipsSqlPlusSettings) {
    auto session = LoggedOnSession();
    // Both rules match the put_line block; their lines are queued because logon enabled
    // DBMS_OUTPUT, and the driver collects them after the block.
    StandInRule("put_line", "output", "Перенесено 3 записи");
    StandInRule("put_line", "output", "Готово");
    StandInRule("drop table", "error", "942|ORA-00942: table or view does not exist");
    TOracleScript script(session.get());
    int errors = 0;
    // OnError runs once per failing command, and the drop is the only one.
    script.OnError = [&errors](TOracleScript&, const EOracleError&) { ++errors; };
    script.SetText("set serveroutput on\n"
                   "begin\n"
                   "  dbms_output.put_line('...');\n"
                   "end;\n"
                   "/\n"
                   "drop table old_pupil;\n");
    // One failed command makes Execute return false, though the script still runs to its end.
    EXPECT_FALSE(script.Execute());
    EXPECT_EQ(errors, 1);
    // SQL commands are echoed without their closing semicolon and PL/SQL blocks as written; each
    // is followed by its output, its result or error, and a blank line, all with CRLF breaks.
    EXPECT_EQ(script.Output, "set serveroutput on\r\n"
                             "Команду SQL*Plus пропущено.\r\n"
                             "\r\n"
                             "begin\r\n"
                             "  dbms_output.put_line('...');\r\n"
                             "end;\r\n"
                             "Перенесено 3 записи\r\n"
                             "Готово\r\n"
                             "PL/SQL procedure successfully completed.\r\n"
                             "\r\n"
                             "drop table old_pupil\r\n"
                             "ORA-00942: table or view does not exist\r\n"
                             "\r\n");
    // The SQL*Plus setting must never reach the server.
    for (const auto& text : Prepared())
        EXPECT_THAT(text, Not(HasSubstr("serveroutput")));
}

TEST_F(OraDriverTest, StoredUnitWithCompilationErrorsFailsItsCommand) {
    auto session = LoggedOnSession();
    // A warning returns success with information, yet the script counts the unit as failed and
    // goes on with the next command.
    StandInRule("procedure broken", "warning", "24344|ORA-24344: success with compilation error");
    TOracleScript script(session.get());
    script.SetText("create or replace procedure broken is\nbegin\n  null\nend;\n/\n"
                   "create table t (id number);\n");
    EXPECT_FALSE(script.Execute());
    EXPECT_THAT(script.Output, HasSubstr("end;\r\nORA-24344: success with compilation error\r\n"));
    EXPECT_THAT(script.Output, HasSubstr("create table t (id number)\r\nTable created.\r\n"));
}

TEST_F(OraDriverTest, SavepointRollbackGoesToTheServer) {
    auto session = LoggedOnSession();
    // Savepoints go to the server as statements, while the commit is a client call and logs no
    // prepare.
    session->Savepoint("before_reports");
    session->Execute("insert into rm_dfm (dfm_id) values (1)", {});
    session->RollbackToSavepoint("before_reports");
    session->Commit();
    const auto log = Log();
    const auto at = std::find(log.begin(), log.end(), "prepare savepoint before_reports");
    ASSERT_NE(at, log.end());
    EXPECT_EQ(std::vector<std::string>(at, log.end()),
              (std::vector<std::string>{
                  "prepare savepoint before_reports", "execute iters=1",
                  "prepare insert into rm_dfm (dfm_id) values (1)", "execute iters=1",
                  "prepare rollback to savepoint before_reports", "execute iters=1", "commit"}));
}

TEST_F(OraDriverTest, ServerLostMidScriptFailsTheRestAndANewLogonReplacesIt) {
    auto session = LoggedOnSession();
    // The connection drops during the update, which fails with ORA-03113; the delete then fails
    // with ORA-03114 at prepare, giving two errors.
    StandInRule("update pupil", "lose", "");
    TOracleScript script(session.get());
    script.SetText("insert into pupil values (1);\nupdate pupil set x = 1;\ndelete from pupil;\n");
    EXPECT_FALSE(script.Execute());
    EXPECT_EQ(script.ErrorCount(), 2);
    EXPECT_THAT(script.Output,
                HasSubstr("update pupil set x = 1\r\nORA-03113: end-of-file on communication "
                          "channel\r\n\r\ndelete from pupil\r\nORA-03114: not connected to "
                          "ORACLE\r\n"));
    EXPECT_FALSE(session->IsAlive());
    EXPECT_THROW(session->Commit(), EOracleError);

    // Connecting again makes a new session whose lost flag is clear, hence the second logon line.
    session->SetConnected(true);
    EXPECT_TRUE(session->IsAlive());
    EXPECT_EQ(LogLines("logon ").size(), 2u);
    session->SetConnected(false);
    EXPECT_EQ(StandInOpenHandles(), 1); // the driver's environment alone
}

TEST(OraClientLibrary, MissingLibrarySaysWhatToInstall) {
    // A library that cannot be loaded must raise the general Exception naming the path, not an
    // engine error.
    TOraDriver driver([] { return std::vector<std::string>{"/nonexistent/lib/libclntsh.so"}; });
    try {
        driver.Connect("velmora", "secret", "");
        FAIL() << "connected without a client library";
    } catch (const EOracleError&) {
        FAIL() << "an engine error instead of the missing library";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(),
                    StartsWith("Не знайдено клієнтську бібліотеку Oracle (libclntsh.so). "
                               "Встановіть Oracle Instant Client (пакет Basic або Basic Light) "
                               "і додайте його каталог до LD_LIBRARY_PATH"));
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/lib/libclntsh.so"));
    }
    // Every other engine works all the same.
    EXPECT_NO_THROW(DriverFor(TDbEngine::PostgreSQL).SplitScript("select 1;"));
}

TEST(OraClientLibrary, LibraryWithoutTheCallsIsNotTaken) {
    try {
        // The library loads, but without OCIEnvNlsCreate it is refused, and the message names that
        // function.
        TOciLibrary library({"libz.so.1"});
        FAIL() << "libz taken for the client library";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Бібліотека libz.so.1 не є клієнтською бібліотекою Oracle: у ній "
                               "немає функції OCIEnvNlsCreate");
    }
}

TEST(OraClientLibrary, LookedForInOracleHomeThenOnTheLoadersPath) {
    const char* saved = std::getenv("ORACLE_HOME");
    // The value is copied at once because setenv may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("ORACLE_HOME", "/opt/oracle/product/10.2.0/server", 1);
    // With ORACLE_HOME set, its lib directory is tried first, then the bare name for the loader's
    // own search.
    EXPECT_EQ(DefaultClientLibraryPaths(),
              (std::vector<std::string>{"/opt/oracle/product/10.2.0/server/lib/libclntsh.so",
                                        "libclntsh.so"}));
    unsetenv("ORACLE_HOME");
    EXPECT_EQ(DefaultClientLibraryPaths(), (std::vector<std::string>{"libclntsh.so"}));
    // If ORACLE_HOME was unset at the start, it stays unset afterwards.
    if (saved)
        setenv("ORACLE_HOME", keep.c_str(), 1);
}

} // namespace
} // namespace tarvel::test
