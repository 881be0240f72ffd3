/*
 * Integration tests for the PostgreSQL-backed session, query, data set and script classes, logged
 * on to the shared test cluster as the schema owner. Most tests use TOracleSession or
 * TOracleQuery; the redo tests open a TPgConnection directly so they can set its redo bounds. A
 * failed statement raises an EOracleError holding the server text and SQLSTATE and undoes only its
 * own effects: the connection rolls back to a savepoint and runs the later work again. If that
 * work ends differently when run again, the transaction is rolled back and a plain Exception is
 * raised. Other tests cover script transaction control, savepoints, cursors, the statement cache,
 * message-table texts, LOBs and scripts.
 */
#include "PgCluster.h"
#include "db/LOBLocator.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleScript.h"
#include "db/OracleSession.h"
#include "db/postgres/PgConnection.h"
#include "db/postgres/PgErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

using test::TPgCluster;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// With the statement cache on, as the main session has it.
std::unique_ptr<TOracleSession> OwnerSession() {
    // Takes LogonDatabase from the cluster so the session reaches the test server;
    // SetConnected(true) logs on at once, so callers get a live session.
    auto session = std::make_unique<TOracleSession>(TDbEngine::PostgreSQL);
    session->StatementCache = true;
    auto logon = TPgCluster::Get().Owner();
    session->LogonUsername = logon.User;
    session->LogonPassword = logon.Password;
    session->LogonDatabase = logon.LogonDatabase();
    session->SetConnected(true);
    return session;
}

// Returns the EOracleError the action throws and lets any other exception propagate; when nothing
// is thrown it records a test failure and returns an empty error so the caller's checks still run.
EOracleError ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOracleError& e) {
        return e;
    }
    ADD_FAILURE() << "no EOracleError";
    return EOracleError("", 0);
}

TEST(SessionTest, BadLogonsGiveTheEngineErrorText) {
    auto logon = TPgCluster::Get().Owner();
    TOracleSession session(TDbEngine::PostgreSQL);
    session.LogonUsername = "VELMORA"; // user names are not case-sensitive
    session.LogonPassword = "wrong";
    session.LogonDatabase = logon.LogonDatabase();
    // what() holds the server's message followed by a SQLSTATE line, here 28P01 for a failed
    // password check.
    EOracleError e = ErrorOf([&] { session.SetConnected(true); });
    EXPECT_THAT(e.what(), StartsWith("ERROR:  password authentication failed"));
    EXPECT_THAT(e.what(), HasSubstr("SQLSTATE: 28P01"));
    EXPECT_FALSE(session.Connected());

    session.LogonPassword = logon.Password;
    // A socket path that does not exist fails the connection itself, giving 08001 instead of an
    // authentication code.
    session.LogonDatabase = "host=/nonexistent/socket dbname=velmora";
    e = ErrorOf([&] { session.SetConnected(true); });
    EXPECT_THAT(e.what(), StartsWith("ERROR:  "));
    EXPECT_THAT(e.what(), HasSubstr("SQLSTATE: 08001"));

    session.LogonDatabase = ""; // the environment names the test server
    session.SetConnected(true);
    EXPECT_TRUE(session.Connected());

    // A query on a session that never logged on fails with 08003 and does not connect by itself.
    TOracleSession never(TDbEngine::PostgreSQL);
    TOracleQuery q(&never);
    q.SetSQL("select 1");
    EXPECT_THAT(ErrorOf([&] { q.Execute(); }).what(), HasSubstr("SQLSTATE: 08003"));
}

TEST(SessionTest, StatementThatFailsToPrepareRaisesItsOwnErrorAndUndoesOnlyItself) {
    auto session = OwnerSession();
    session->Execute("create temp table prepared_rows (id int)", {});
    session->Execute("insert into prepared_rows values (1)", {});
    const std::vector<TBindValue> id = {{"ID", otInteger, TVariant(1)}};
    // Each statement fails when the server prepares it: a missing table, a missing column, a
    // missing procedure, and integer compared with date, which has no such operator.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"select * from no_such_table where id = :id", "42P01"},
        {"select no_such_column from prepared_rows where id = :id", "42703"},
        {"call no_such_procedure(:id)", "42883"},
        {"select * from prepared_rows where id = :id::date", "42883"},
    };
    for (const auto& [sql, state] : cases) {
        const std::string text = ErrorOf([&] { session->Execute(sql, id); }).what();
        EXPECT_THAT(text, HasSubstr("SQLSTATE: " + state)) << sql;
        // The error must be the statement's own and not a later report that the transaction was
        // aborted, and the row inserted earlier must still count as 1.
        EXPECT_THAT(text, ::testing::Not(HasSubstr("aborted"))) << sql;
    }
    EXPECT_EQ(session->Execute("select count(*) from prepared_rows where id = :id", id)
                  .Rows.at(0)
                  .at(0)
                  .AsInteger(),
              1);
}

TEST(SessionTest, StoppedServerRefusesLogonWithAnEngineError) {
    TPgCluster& cluster = TPgCluster::Get();
    cluster.Stop();
    TOracleSession session(TDbEngine::PostgreSQL);
    session.LogonUsername = TPgCluster::OwnerUser;
    session.LogonPassword = TPgCluster::OwnerPassword;
    EOracleError e = ErrorOf([&] { session.SetConnected(true); });
    // The cluster is started again right after the logon attempt and before any check, so later
    // tests find it running.
    cluster.Start();
    EXPECT_THAT(e.what(), StartsWith("ERROR:  "));
    EXPECT_FALSE(session.Connected());
}

TEST(SessionTest, QueryBindsVariablesAndHandsBackColumnsOfTheSameName) {
    auto session = OwnerSession();
    TOracleQuery q(session.get());
    // Quotes, comments, casts and dollar quoting keep their colons.
    q.SetSQL("select :a::int + 1 as next, ':a' as quoted, $$:b$$ as dollar, :b as b -- :c\n"
             "/* :c */ , :a as a");
    q.DeclareVariable("a", otInteger);
    // Names match without regard to case, with or without a leading colon.
    q.DeclareVariable(":B", otString);
    q.SetVariable("A", 41);
    q.SetVariable("b", "text");
    q.Execute();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field("NEXT").AsInteger(), 42);
    EXPECT_EQ(q.FieldAsString("quoted"), ":a");
    EXPECT_EQ(q.FieldAsString("dollar"), ":b");
    EXPECT_EQ(q.GetVariable("b").AsString(), "text");
    q.Next();
    EXPECT_TRUE(q.Eof());

    q.Clear();
    // The result column shares its name with a declared variable, so executing copies the column's
    // value into that variable.
    q.SetSQL("select 'x' as result, :setting_name as echo");
    q.DeclareVariable("result", otString);
    q.DeclareVariable("setting_name", otString);
    q.SetVariable("setting_name", "S");
    q.Execute();
    EXPECT_EQ(q.GetVariable("result").AsString(), "x");
}

TEST(SessionTest, BadStatementsRaiseAndLeaveTheTransactionUsable) {
    auto session = OwnerSession();
    TOracleQuery q(session.get());
    q.SetSQL("create table t_bad (id int primary key)");
    q.Execute();
    q.SetSQL("insert into t_bad values (1)");
    q.Execute();

    q.SetSQL("selec 1");
    EXPECT_THAT(ErrorOf([&] { q.Execute(); }).what(),
                AllOf(StartsWith("ERROR:  syntax error"), HasSubstr("SQLSTATE: 42601")));

    q.SetSQL("select * from t_bad where id = :id and id <> :other");
    q.DeclareVariable("id", otInteger);
    q.SetVariable("id", 1);
    EOracleError e = ErrorOf([&] { q.Execute(); });
    // A variable used in the text but never declared is refused before the statement runs, with
    // its name upper-cased and SQLSTATE 42P02.
    EXPECT_THAT(e.what(), AllOf(StartsWith("ERROR:  no value for the bind variable :OTHER"),
                                HasSubstr("SQLSTATE: 42P02")));

    // One statement per call, whichever protocol carries it.
    q.SetSQL("select 1 ; \n");
    // A trailing semicolon and whitespace are accepted, but two statements in one call are refused
    // with 42601.
    q.Execute();
    q.SetSQL("select 1; select 2");
    EXPECT_THAT(ErrorOf([&] { q.Execute(); }).what(),
                AllOf(HasSubstr("cannot insert multiple commands"), HasSubstr("SQLSTATE: 42601")));

    q.SetSQL("select count(*) as n from t_bad");
    q.Execute();
    EXPECT_EQ(q.Field("n").AsInteger(), 1); // earlier work survived the failed statements
    // The rollback also undoes the create table, so the next count fails with 42P01, undefined
    // table.
    session->Rollback();
    EXPECT_THAT(ErrorOf([&] { q.Execute(); }).what(), HasSubstr("SQLSTATE: 42P01"));
}

// A failure must undo that statement alone, also the rows it changed before failing, and
// nothing before it, though the savepoint it rolls back to is older than the statement.
TEST(SessionTest, FailedStatementUndoesOnlyItselfWithTheRowsItChangedBeforeFailing) {
    TPgCluster::Get().ExecAsOwner(
        "create table t_partial (id int constraint t_partial_pk primary key, hits int)");
    // Reads from another connection, so it sees only committed rows; with none, string_agg yields
    // null, which the test expects as an empty string.
    const auto committed = [] {
        return TPgCluster::Get().QueryAsAdmin(
            "select string_agg(id || ':' || hits, ',' order by id) from velmora.t_partial");
    };
    const auto range = [](int first, int last) {
        return std::vector<TBindValue>{{"FIRST", otInteger, TVariant(first)},
                                       {"LAST", otInteger, TVariant(last)}};
    };
    const std::string insertRange =
        "insert into t_partial select g, 0 from generate_series(:first::int, :last) g";
    const std::string duplicateOne = "ERROR:  duplicate key value violates unique constraint "
                                     "\"t_partial_pk\"\nDETAIL:  Key (id)=(1) already exists.\n"
                                     "SQLSTATE: 23505";
    const std::string divisionByZero = "ERROR:  division by zero\nSQLSTATE: 22012";
    struct TStep {
        std::string Sql;
        std::vector<TBindValue> Binds;
        std::string Error; // empty: succeeds
    };
    // Trace: the first insert fails on its own duplicate and leaves nothing; rows 1 to 3 go in
    // with 0; the update would add 5 and 10 to rows 1 and 2 but fails on row 3; row 0 goes in but
    // is undone on row 1; the last step adds 1 to row 2, so the sum is 1.
    const std::vector<TStep> steps = {
        // the first of its transaction, sent together with the BEGIN
        {"insert into t_partial values (1, 0), (1, 0)", {}, duplicateOne},
        {insertRange, range(1, 3), ""},
        // rows 1 and 2 are updated before row 3 divides by zero
        {"update t_partial set hits = hits + 10 / (3 - id)", {}, divisionByZero},
        // the prepared statement again: row 0 goes in before row 1 collides
        {insertRange, range(0, 2), duplicateOne},
        {"update t_partial set hits = hits + 1 where id = :first", range(2, 2), ""},
    };
    auto session = OwnerSession();
    for (const auto& step : steps) {
        if (step.Error.empty()) {
            session->Execute(step.Sql, step.Binds);
            continue;
        }
        EOracleError e = ErrorOf([&] { session->Execute(step.Sql, step.Binds); });
        EXPECT_EQ(std::string(e.what()), step.Error) << step.Sql;
        // The last five characters of the expected text are the SQLSTATE, and the numeric error
        // code must match its converted value.
        EXPECT_EQ(e.ErrorCode, SqlStateCode(step.Error.substr(step.Error.size() - 5)));
    }
    EXPECT_EQ(session->Execute("select sum(hits) from t_partial", {}).Rows.at(0).at(0),
              TVariant(1));
    EXPECT_EQ(committed(), "");
    session->Commit();
    // Nothing was visible to the other connection before the commit; afterwards only the
    // successful steps remain.
    EXPECT_EQ(committed(), "1:0,2:1,3:0");
}

TEST(SessionTest, StatementsThatEndTheTransactionKeepWorking) {
    TPgCluster::Get().ExecAsOwner("create table t_own (id int)");
    const auto committed = [] {
        return TPgCluster::Get().QueryAsAdmin(
            "select string_agg(id::text, ',' order by id) from velmora.t_own");
    };
    auto session = OwnerSession();
    // Trace: 1 is committed, 2 rolled back, 3 committed by commit and chain, 4 rolled back by
    // rollback and chain, and 5 committed by end, giving 1,3,5.
    for (const char* sql :
         {"insert into t_own values (1)", "/* the script's own */ commit",
          "insert into t_own values (2)", "ROLLBACK", "insert into t_own values (3)",
          "commit and chain", "insert into t_own values (4)", "rollback and chain",
          "insert into t_own values (5)", "end"})
        EXPECT_NO_THROW(session->Execute(sql, {})) << sql;
    EXPECT_EQ(committed(), "1,3,5");
    EXPECT_EQ(session->Execute("select count(*) from t_own", {}).Rows.at(0).at(0), TVariant(3));
}

// A script's own BEGIN with no transaction open gives the transaction the modes it names.
TEST(SessionTest, ScriptsBeginOpensTheTransactionWithItsModes) {
    struct TCase {
        const char* Begin;
        const char* Setting;
        const char* Value;
    };
    const std::vector<TCase> cases = {
        {"start transaction read only", "transaction_read_only", "on"},
        {"begin isolation level serializable", "transaction_isolation", "serializable"},
    };
    for (const TCase& c : cases) {
        auto session = OwnerSession();
        EXPECT_NO_THROW(session->Execute(c.Begin, {})) << c.Begin;
        // No notice may come back, such as a warning that a transaction is already in progress.
        EXPECT_THAT(session->TakeMessages(), IsEmpty()) << c.Begin;
        // The failure is undone on its own, and the transaction keeps the mode its BEGIN named, as
        // the current_setting check shows.
        ErrorOf([&] { session->Execute("select 1 / 0", {}); });
        EXPECT_EQ(session->Execute(std::string("select current_setting('") + c.Setting + "')", {})
                      .Rows.at(0)
                      .at(0)
                      .AsString(),
                  c.Value)
            << c.Begin;
    }
    auto session = OwnerSession();
    // A BEGIN naming a mode that does not exist fails with 42601 and leaves the session usable.
    EXPECT_THAT(ErrorOf([&] { session->Execute("begin isolation level sometimes", {}); }).what(),
                HasSubstr("SQLSTATE: 42601"));
    EXPECT_EQ(session->Execute("select 1", {}).Rows.at(0).at(0), TVariant(1));
}

TEST(SessionTest, SavepointsOfTheScriptAndTheCallerOutliveFailedStatements) {
    TPgCluster::Get().ExecAsOwner("create table t_marks (id int)");
    auto session = OwnerSession();
    const auto run = [&](int id) {
        session->Execute("insert into t_marks values (" + std::to_string(id) + ")", {});
    };
    const auto fail = [&] { ErrorOf([&] { session->Execute("select 1 / 0", {}); }); };
    // Trace: 2 is undone by the script's rollback to a, 5 by the caller's RollbackToSavepoint, and
    // each failure in between leaves the savepoints in place, so 1,3,4,6 are committed.
    run(1);
    session->Execute("savepoint a", {});
    run(2);
    fail();
    session->Execute("rollback to savepoint a", {});
    run(3);
    fail();
    run(4);
    session->Savepoint("b");
    run(5);
    fail();
    session->RollbackToSavepoint("b");
    run(6);
    fail();
    session->Commit();
    EXPECT_EQ(TPgCluster::Get().QueryAsAdmin(
                  "select string_agg(id::text, ',' order by id) from velmora.t_marks"),
              "1,3,4,6");
}

// A connection whose redo savepoint moves on only as the bounds say, whatever the machine's
// speed.
std::unique_ptr<TPgConnection> OwnerConnection(const TPgConnection::TRedoBounds& bounds) {
    const auto logon = TPgCluster::Get().Owner();
    // Goes to the driver directly, not through TOracleSession, so SetRedoBounds can be called on
    // the concrete connection.
    std::unique_ptr<IDbConnection> conn =
        DriverFor(TDbEngine::PostgreSQL).Connect(logon.User, logon.Password, logon.LogonDatabase());
    std::unique_ptr<TPgConnection> pg(dynamic_cast<TPgConnection*>(conn.release()));
    pg->SetRedoBounds(bounds);
    return pg;
}

std::string ValueOf(IDbConnection& conn, const std::string& sql) {
    // Reads the first column of the first row as text; at() throws std::out_of_range when there
    // are no rows.
    return conn.Execute(sql, {}).Rows.at(0).at(0).AsString();
}

// Work outside the transaction, here a sequence value, shows whether a statement ran again
// after a later failure.
TEST(SessionTest, RedoBoundsKeepEarlierWorkFromRunningAgain) {
    using std::chrono::hours;
    using std::chrono::milliseconds;
    struct TCase {
        const char* Name;
        TPgConnection::TRedoBounds Bounds;
        const char* Statement;
        const char* LastValue;
    };
    // Runs again unseen: the same tag, no rows, no notices.
    const char* const quick = "do $$ begin perform nextval('s_bound'); end $$";
    // A sequence value is not undone by a rollback, so last_value 2 shows the statement ran again
    // after the failure. Under each bound that is exceeded, the redo savepoint moves past the
    // statement and the value stays 1.
    const std::vector<TCase> cases = {
        {"within the bounds", {hours(1), 1000, 1 << 20}, quick, "2"},
        {"longer than the time bound",
         {milliseconds(50), 1000, 1 << 20},
         "do $$ begin perform nextval('s_bound'); perform pg_sleep(0.2); end $$",
         "1"},
        {"more statements than allowed", {hours(1), 1, 1 << 20}, quick, "1"},
        {"more bytes than allowed", {hours(1), 1000, 16}, quick, "1"},
    };
    for (const TCase& c : cases) {
        // Recreated for each case so each run starts from an unused sequence.
        TPgCluster::Get().ExecAsOwner("drop sequence if exists s_bound; create sequence s_bound");
        auto conn = OwnerConnection(c.Bounds);
        conn->Execute(c.Statement, {});
        EXPECT_THROW(conn->Execute("select 1 / 0", {}), EOracleError) << c.Name;
        EXPECT_EQ(ValueOf(*conn, "select last_value from s_bound"), c.LastValue) << c.Name;
    }
}

// A statement that shows otherwise when it runs again after a later failure leaves the work
// since the transaction began in doubt, and what its caller saw untrue: the transaction is
// rolled back and the run told.
TEST(SessionTest, WorkThatEndsOtherwiseWhenRunAgainRollsTheTransactionBack) {
    TPgCluster::Get().ExecAsOwner(
        "create table t_again (id int); insert into t_again values (1), (2); create sequence "
        "s_fails; create sequence s_rows; create sequence s_seen; create sequence s_note; "
        "create sequence s_null");
    // Each statement ends differently the second time it runs: a division by zero, a different row
    // count, a different value, null instead of empty text, or a different notice.
    const std::vector<std::string> statements = {
        "select 1 / (nextval('s_fails') - 2)", // fails the second time
        "update t_again set id = id where id <= (select nextval('s_rows'))", // UPDATE 1, then 2
        "select nextval('s_seen')",                                          // 1, then 2
        "select case when nextval('s_null') = 1 then '' end",      // empty text, then null
        "do $$ begin raise notice '%', nextval('s_note'); end $$", // notice 1, then 2
    };
    for (const std::string& sql : statements) {
        // Only the time bound is given, at one hour.
        auto conn = OwnerConnection({std::chrono::hours(1)});
        conn->Execute("insert into t_again values (3)", {});
        conn->Execute("do $$ begin raise notice 'told once'; end $$", {});
        conn->Execute(sql, {});
        // Clears the notices reported so far, so the check after the failure sees only what
        // running again would add.
        conn->TakeMessages();
        try {
            conn->Execute("select 1 / 0", {});
            ADD_FAILURE() << "no error: " << sql;
        } catch (const EOracleError& e) {
            // The mismatch must be reported as a plain Exception whose text ends with the
            // statement, not as the engine error of the division.
            ADD_FAILURE() << "an engine error: " << e.what();
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Після помилки інструкції не вдалося повторити попередню роботу "
                      "транзакції, транзакцію скасовано. Інструкція, що закінчилася інакше: " +
                          sql);
        }
        // The told once notice was reported when it first ran and must not be reported again.
        EXPECT_THAT(conn->TakeMessages(), IsEmpty()) << sql; // told when it first ran
        // The insert of 3 was rolled back with the transaction, so only the two committed rows
        // remain.
        EXPECT_EQ(ValueOf(*conn, "select count(*) from t_again"), "2") << sql;
        conn->Execute("insert into t_again values (4)", {});
        conn->Rollback();
    }
}

// SQLSTATE 0A000 marks a cached plan gone stale, but a statement may raise it itself: then it
// fails as any other, and is not run again (a statement failing so each time would run for ever).
TEST(SessionTest, CachedStatementRaisingFeatureNotSupportedItselfFails) {
    // The function raises 0A000 only when the sequence gives 1, so it fails on its first call and
    // would succeed on a second.
    TPgCluster::Get().ExecAsOwner(
        "create sequence s_unsupported; create function f_unsupported(v int) returns int "
        "language plpgsql as $$ begin if nextval('s_unsupported') = 1 then raise exception "
        "'not here' using errcode = 'feature_not_supported'; end if; return v; end $$");
    auto session = OwnerSession();
    const std::vector<TBindValue> one = {{"V", otInteger, TVariant(1)}};
    // Had 0A000 been taken as a stale cached plan, the call would have run again with nextval 2
    // and succeeded, leaving last_value 2.
    EXPECT_EQ(
        std::string(ErrorOf([&] { session->Execute("select f_unsupported(:v)", one); }).what()),
        "ERROR:  not here\nSQLSTATE: 0A000");
    // it fails the first time only, so that running it again would show as a success
    EXPECT_EQ(
        session->Execute("select last_value from s_unsupported", {}).Rows.at(0).at(0).AsString(),
        "1");
}

// Work run again after a failure must run as it first ran, though the statement cache has
// since parsed one of its statements anew for a table changed meanwhile.
TEST(SessionTest, WorkRunsAgainAsItRanThoughTheCacheHasParsedItAnew) {
    TPgCluster::Get().ExecAsOwner("create table t_reparsed (id int)");
    auto conn = OwnerConnection({std::chrono::hours(1)});
    // With room for one statement, the select :v + 1 below pushes the query out of the cache.
    conn->SetStatementCacheSize(1);
    const std::vector<TBindValue> one = {{"V", otInteger, TVariant(1)}};
    const std::string query = "select * from t_reparsed where id = :v";
    conn->Execute(query, one);
    conn->Execute("alter table t_reparsed add column note text", {});
    conn->Execute("select :v + 1", one); // pushes the query out of the cache
    conn->Execute(query, one);           // parsed anew, now with two columns
    // The failure makes the query run again; it must run with its second parsing and not count as
    // ending otherwise, so an engine error is expected here.
    EXPECT_THROW(conn->Execute("select 1 / 0", {}), EOracleError);
    EXPECT_EQ(conn->Execute(query, one).Columns.size(), 2u);
}

// A cursor's moves and its closing outlast a rollback: a later failure must not run them again.
TEST(SessionTest, CursorWorkOutlivesALaterFailure) {
    struct TCase {
        const char* Statement; // before the failure
        const char* Check;     // after it
        const char* Expected;
    };
    // Trace: the held cursor yields 1, 2, 3; fetching or moving one row takes 1, so the next fetch
    // gives 2, and 3 would show the move was repeated after the failure.
    const std::vector<TCase> cases = {
        {"fetch 1 from c", "fetch 1 from c", "2"},
        {"move 1 in c", "fetch 1 from c", "2"},
        {"close c", "select count(*) from pg_cursors", "0"},
    };
    for (const TCase& c : cases) {
        auto session = OwnerSession();
        session->Execute("declare c cursor with hold for select generate_series(1, 3)", {});
        // The commit makes the cursor outlive its transaction, so it is later work that cannot be
        // rolled back.
        session->Commit();
        session->Execute(c.Statement, {});
        EXPECT_THROW(session->Execute("select 1 / 0", {}), EOracleError) << c.Statement;
        EXPECT_EQ(session->Execute(c.Check, {}).Rows.at(0).at(0).AsString(), c.Expected)
            << c.Statement;
    }
}

// Work that ends otherwise when run again ends the transaction: ApplyUpdates raises that, not
// the failed rollback to its savepoint, which went with the transaction.
TEST(SessionTest, ApplyUpdatesRaisesTheFailureThatEndedTheTransaction) {
    TPgCluster::Get().ExecAsOwner("create table t_apply (id int); insert into t_apply values (1), "
                                  "(2); create sequence s_apply");
    auto session = OwnerSession();
    TOracleDataSet ds(session.get());
    ds.SetSQL("select id from t_apply order by id");
    ds.CachedUpdates = true;
    ds.Open();
    for (int id : {11, 12}) {
        ds.Edit();
        ds.FieldByName("id").SetValue(TVariant(id));
        ds.Post();
        ds.Next();
    }
    // Trace: the first record runs nextval 1, dividing by -1; the second divides by zero; when
    // running again the first gets nextval 2 and divides by zero, so it ends otherwise.
    const std::vector<std::string> writes = {"select 1 / (nextval('s_apply') - 2)", "select 1 / 0"};
    std::size_t row = 0;
    // Each record applied runs the next statement in turn and returns true.
    ds.OnApplyRecord = [&](TOracleDataSet&, char) {
        session->Execute(writes.at(row++), {});
        return true;
    };
    try {
        session->ApplyUpdates({&ds}, false);
        ADD_FAILURE() << "no error";
    } catch (const EOracleError& e) {
        ADD_FAILURE() << "an engine error: " << e.what();
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), StartsWith("Після помилки інструкції не вдалося повторити"));
    }
    // The failed apply leaves the cached updates pending.
    EXPECT_TRUE(ds.UpdatesPending());
}

TEST(SessionTest, ConstraintViolationsReadTheMessageTable) {
    auto session = OwnerSession();
    TPgCluster::Get().ExecAsOwner(
        "create table t_msg (id int constraint t_msg_pk primary key);"
        "insert into dict_messages values ('T_MSG_PK', 'Такий запис уже є')");
    TOracleQuery q(session.get());
    q.SetSQL("insert into t_msg values (1)");
    q.Execute();
    // Without a message table the server's own constraint text comes back.
    EOracleError plain = ErrorOf([&] { q.Execute(); });
    EXPECT_THAT(plain.what(), StartsWith("ERROR:  duplicate key value"));

    // With a table set, the violated constraint's name in upper case is looked up and its text
    // replaces the message, while the error code stays the same.
    session->MessageTable = "dict_messages";
    EOracleError readable = ErrorOf([&] { q.Execute(); });
    EXPECT_EQ(std::string(readable.what()), "ERROR:  Такий запис уже є\nSQLSTATE: 23505");
    EXPECT_EQ(readable.ErrorCode, plain.ErrorCode);
}

TEST(SessionTest, CommitRollbackAndDisconnectFollowRollbackOnDisconnect) {
    TPgCluster::Get().ExecAsOwner("create table t_tx (id int)");
    auto count = [] { return TPgCluster::Get().QueryAsAdmin("select count(*) from velmora.t_tx"); };
    auto session = OwnerSession();
    TOracleQuery q(session.get());
    q.SetSQL("insert into t_tx values (1)");
    q.Execute();
    // Each statement runs in an open transaction, so the other connection sees nothing until
    // Commit.
    EXPECT_EQ(count(), "0"); // nothing commits by itself
    session->Commit();
    EXPECT_EQ(count(), "1");
    q.Execute();
    session->Rollback();
    EXPECT_EQ(count(), "1");

    q.Execute();
    // With RollbackOnDisconnect set, logging off drops the uncommitted row; with it cleared,
    // logging off commits it, so the count becomes 2.
    session->RollbackOnDisconnect = true;
    session->SetConnected(false);
    EXPECT_EQ(count(), "1");
    session->SetConnected(true);
    session->RollbackOnDisconnect = false;
    q.Execute();
    session->SetConnected(false);
    EXPECT_EQ(count(), "2");
}

TEST(SessionTest, StatementCacheSurvivesTableChanges) {
    auto session = OwnerSession();
    session->StatementCache = true;
    session->StatementCacheSize = 2;
    // Logs off and on again after setting the cache size, so the new connection starts with it.
    session->SetConnected(false);
    session->SetConnected(true);
    TOracleQuery q(session.get());
    q.SetSQL("create table t_cache (id int)");
    q.Execute();
    q.SetSQL("select * from t_cache where id = :id or :id is null");
    q.DeclareVariable("id", otInteger);
    q.Execute();
    EXPECT_EQ(q.FieldCount(), 1);
    TOracleQuery ddl(session.get());
    ddl.SetSQL("alter table t_cache add column name text");
    ddl.Execute();
    q.Execute();
    // The altered table must give the cached statement two columns instead of the one it was
    // prepared with.
    EXPECT_EQ(q.FieldCount(), 2);
    // Five distinct statements through a cache of two force statements out of it, and each must
    // still give 1 + i.
    for (int i = 0; i < 5; ++i) { // more distinct statements than the cache holds
        TOracleQuery other(session.get());
        other.SetSQL("select :v + " + std::to_string(i) + " as r");
        other.DeclareVariable("v", otInteger);
        other.SetVariable("v", 1);
        other.Execute();
        EXPECT_EQ(other.Field("r").AsInteger(), 1 + i);
    }
}

TEST(SessionTest, LobsAndTypedValuesRoundTrip) {
    auto session = OwnerSession();
    TOracleQuery q(session.get());
    q.SetSQL("create table t_lob (id int, b bytea, c text, d timestamp, f float8, "
             "s varchar(20), n numeric(10,0))");
    q.Execute();
    auto blob = TLOBLocator::CreateTemporary(*session, otBLOB);
    // The length is given so the string keeps its embedded zero bytes, 11 bytes in all.
    const std::string bytes("\0\1\2\xff binary", 11);
    blob->Write(bytes.data(), bytes.size());
    auto clob = TLOBLocator::CreateTemporary(*session, otCLOB);
    clob->SetAsString("Текст із 'лапками'");
    q.SetSQL("insert into t_lob values (:id, :b, :c, :d, :f, :s, :n)");
    q.DeclareVariable("id", otInteger);
    q.DeclareVariable("b", otBLOB);
    q.DeclareVariable("c", otCLOB);
    q.DeclareVariable("d", otDate);
    q.DeclareVariable("f", otFloat);
    q.DeclareVariable("s", otString);
    q.DeclareVariable("n", otInteger);
    q.SetVariable("id", 1);
    q.SetComplexVariable("b", blob.get());
    q.SetComplexVariable("c", clob.get());
    q.SetVariable("d", IsoToDateTime("2009-08-17 14:35:12"));
    q.SetVariable("f", 2.5);
    q.SetVariable("s", TVariant::Null());
    q.SetVariable("n", 7);
    q.Execute();
    EXPECT_EQ(q.RowsProcessed(), 1);
    // RowsProcessed and Feedback come from the server's command tag for the insert.
    EXPECT_EQ(q.Feedback(), "INSERT 0 1");

    TOracleQuery r(session.get());
    r.SetSQL("select * from t_lob");
    r.Execute();
    EXPECT_EQ(r.Field("b"), TVariant(TBytes{bytes}));
    EXPECT_EQ(r.FieldAsString("c"), "Текст із 'лапками'");
    // The timestamp reads back as text in day, month, year order.
    EXPECT_EQ(r.Field("d").AsString(), "17.08.2009 14:35:12");
    EXPECT_EQ(r.Field("f").AsFloat(), 2.5);
    EXPECT_TRUE(r.FieldIsNull("s"));
    EXPECT_EQ(r.Field("n"), TVariant(7));
    // bytea maps to a blob, text to a memo, numeric with no scale to an integer, and varchar(20)
    // reports size 20.
    EXPECT_EQ(r.FieldType(r.FieldIndex("b")), TFieldType::ftBlob);
    EXPECT_EQ(r.FieldType(r.FieldIndex("c")), TFieldType::ftMemo);
    EXPECT_EQ(r.FieldType(r.FieldIndex("n")), TFieldType::ftInteger);
    EXPECT_EQ(r.FieldSize(r.FieldIndex("s")), 20);

    TOracleQuery subst(session.get());
    subst.SetSQL("select count(*) as n from t_lob where :where_clause");
    subst.DeclareVariable("where_clause", otSubst);
    // A substitution variable is pasted into the SQL text as it is, as FinalSQL shows, instead of
    // being bound.
    subst.SetVariable("where_clause", TSubstitution{"id = 2"});
    subst.Execute();
    EXPECT_EQ(subst.FinalSQL(), "select count(*) as n from t_lob where id = 2");
    EXPECT_EQ(subst.Field("n").AsInteger(), 0);
}

TEST(SessionTest, ScriptGoesOnAfterAFailedCommandAndLogsEverything) {
    auto session = OwnerSession();
    TOracleScript script(session.get());
    script.SetText("/**********/\n/* UPD1.0.0.1\\001.SQL */\n/**********/\n"
                   "create table t_script (id int, note text);\n"
                   "insert into t_script values (1, 'a;b');\n"
                   "do $$ begin raise notice 'told once'; end $$;\n"
                   "do $$ begin raise notice 'failing'; perform 1 / 0; end $$;\n"
                   "insert into t_script values ('x');\n"
                   "do $body$ begin raise notice 'hello; notice'; end $body$;\n"
                   "insert into t_script values (3)");
    std::vector<std::string> errors;
    int after = 0;
    // Each failed command is handed to OnError and the script goes on; AfterCommand runs after
    // every command, failed or not.
    script.OnError = [&](TOracleScript&, const EOracleError& e) { errors.push_back(e.what()); };
    script.AfterCommand = [&](TOracleScript&) { ++after; };
    EXPECT_FALSE(script.Execute());
    // The header comment travels with the first command, and semicolons inside quotes and dollar
    // quoting do not split, so seven commands run.
    EXPECT_EQ(after, 7);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[1], HasSubstr("SQLSTATE: 22P02"));
    // Each command is logged with its text, then its notices, then its tag or error, and a blank
    // line, all with CRLF line ends.
    EXPECT_EQ(script.Output,
              "/**********/\r\n/* UPD1.0.0.1\\001.SQL */\r\n/**********/\r\n"
              "create table t_script (id int, note text);\r\nCREATE TABLE\r\n\r\n"
              "insert into t_script values (1, 'a;b');\r\nINSERT 0 1\r\n\r\n"
              "do $$ begin raise notice 'told once'; end $$;\r\nNOTICE:  told once\r\nDO\r\n\r\n"
              "do $$ begin raise notice 'failing'; perform 1 / 0; end $$;\r\n"
              "NOTICE:  failing\r\nERROR:  division by zero\r\nSQLSTATE: 22012\r\n\r\n"
              "insert into t_script values ('x');\r\n"
              "ERROR:  invalid input syntax for type integer: \"x\"\r\nSQLSTATE: 22P02\r\n\r\n"
              "do $body$ begin raise notice 'hello; notice'; end $body$;\r\n"
              "NOTICE:  hello; notice\r\nDO\r\n\r\n"
              "insert into t_script values (3)\r\nINSERT 0 1\r\n\r\n");
    TOracleQuery q(session.get());
    q.SetSQL("select count(*) as n from t_script");
    q.Execute();
    // Rows 1 and 3 went in; the insert of 'x' failed on the integer column.
    EXPECT_EQ(q.Field("n").AsInteger(), 2);
}

TEST(SessionTest, DroppedConnectionFailsThatCommandAndEveryLaterOne) {
    auto session = OwnerSession();
    TOracleScript script(session.get());
    script.SetText("select 1;\n"
                   "select pg_terminate_backend(pg_backend_pid());\n"
                   "select 2;\n"
                   "select 3;");
    int errors = 0;
    script.OnError = [&](TOracleScript&, const EOracleError& e) {
        ++errors;
        EXPECT_THAT(e.what(), StartsWith("ERROR:  "));
    };
    EXPECT_FALSE(script.Execute());
    // Ending its own backend fails the second command, and the two after it fail with no
    // connection, giving three errors.
    EXPECT_EQ(errors, 3);
    EXPECT_THAT(script.Output, HasSubstr("select 3;\r\nERROR:  no connection to the server\r\n"
                                         "SQLSTATE: 08003"));
    TOracleQuery q(session.get());
    q.SetSQL("select 1");
    EXPECT_THAT(ErrorOf([&] { q.Execute(); }).what(), StartsWith("ERROR:  "));
    EXPECT_TRUE(session->Connected());
    // The session still counts as connected but its connection is no longer alive;
    // SetConnected(true) on it logs on again and the query then succeeds.
    EXPECT_FALSE(session->IsAlive());
    session->SetConnected(true); // logs on anew
    q.Execute();
}

} // namespace
} // namespace tarvel
