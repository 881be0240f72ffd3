/*
 * Exercises the shared test PostgreSQL cluster: password logons, re-creating a login, stopping and
 * starting the server, a startup state that refuses logons, and the watchdog that cleans up after
 * a program that dies with its server running. TryLogon returns libpq's verbose message, so the
 * tests can look for SQLSTATE codes in it: 28P01 for a wrong password and 57P03 for a server still
 * starting up. The last two tests work as a pair. The watchdog test reruns this same program,
 * filtered to the child test, and the child writes its data folder to a report file and then kills
 * itself.
 */
#include "PgCluster.h"

#include "RunProgram.h"
#include "core/FileSystem.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <thread>
#include <unistd.h>

namespace tarvel::test {
namespace {

// Connects with verbose errors so that a refused logon shows its SQLSTATE; returns "" on success.
std::string TryLogon(const TPgLogon& logon) {
    PGconn* conn = PQconnectStart(logon.ConnInfo().c_str());
    // Verbosity is set before the first poll, so the message of any failure during the handshake
    // already carries the SQLSTATE.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // The first value only lets the loop run; it then calls PQconnectPoll until the state is OK or
    // FAILED.
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED)
        st = PQconnectPoll(conn);
    std::string error = st == PGRES_POLLING_OK ? "" : PQerrorMessage(conn);
    PQfinish(conn);
    return error;
}

TEST(PgClusterTest, OwnerLogsOnWithItsPasswordOnlyAndFindsTheProductTables) {
    TPgCluster& cluster = TPgCluster::Get();
    EXPECT_EQ(TryLogon(cluster.Owner()), "");
    TPgLogon wrong = cluster.Owner();
    wrong.Password = "not-the-password";
    // A refusal with 28P01 shows that the role exists and only the password was rejected.
    EXPECT_NE(TryLogon(wrong).find("28P01"), std::string::npos);

    EXPECT_EQ(cluster.QueryAsAdmin("select count(*) from pg_tables where schemaname = 'velmora'"
                                   " and tablename in ('dict_setting', 'dict_messages')"),
              "2");
    // CreateLogin is called twice with the same name; the old password then fails, so an existing
    // role is dropped and made again rather than kept.
    TPgLogon other = cluster.CreateLogin("other_user", "other-pw");
    EXPECT_EQ(TryLogon(other), "");
    cluster.CreateLogin("other_user", "new-pw");
    EXPECT_NE(TryLogon(other), "");
}

TEST(PgClusterTest, ServerControlStopsStartsAndHoldsTheServerInStartup) {
    TPgCluster& cluster = TPgCluster::Get();
    // When the cluster starts, PGHOST is set to its socket folder, so other libpq clients in this
    // process find the test server.
    EXPECT_STREQ(std::getenv("PGHOST"), cluster.SocketDir().c_str());
    cluster.Stop();
    EXPECT_NE(TryLogon(cluster.Owner()), "");
    cluster.StartNotAcceptingLogons();
    // 57P03 means the server runs but is still in startup; it stays in that state until
    // FinishStartup promotes it.
    EXPECT_NE(TryLogon(cluster.Owner()).find("57P03"), std::string::npos);
    cluster.FinishStartup();
    EXPECT_EQ(TryLogon(cluster.Owner()), "");
    cluster.Stop();
    cluster.Start();
    EXPECT_EQ(TryLogon(cluster.Owner()), "");
}

// Runs in a child program only: starts the cluster, tells where it lives, and dies hard.
TEST(PgClusterTest, ChildKilledWithItsServerRunning) {
    // Only the watchdog test sets this variable, so a normal run of the whole suite skips this
    // test.
    const char* report = std::getenv("TARVEL_PG_KILL_REPORT");
    if (!report)
        GTEST_SKIP() << "started only by WatchdogRemovesTheServerOfAKilledProgram";
    TPgCluster& cluster = TPgCluster::Get();
    {
        std::ofstream out(report);
        // The stream is closed at the end of the block, which flushes the path to disk before
        // SIGKILL ends the process without unwinding.
        out << cluster.DataDir();
    }
    // SIGKILL runs no destructors and no gtest TearDown, so only the watchdog can still stop the
    // server and remove the folders.
    raise(SIGKILL);
}

TEST(PgClusterTest, WatchdogRemovesTheServerOfAKilledProgram) {
    std::string report =
        (std::filesystem::temp_directory_path() / ("tarvel-kill-" + std::to_string(getpid())))
            .string();
    test::TProgramRun child;
    child.Arguments = {"--gtest_filter=PgClusterTest.ChildKilledWithItsServerRunning"};
    child.Environment = {{"TARVEL_PG_KILL_REPORT", report}};
    child.Timeout = std::chrono::seconds(300);
    // The child is this same test program, run with a filter for the child test.
    test::RunProgram(DefaultFileSystem().ProgramFile(), child);
    std::string dataDir;
    std::ifstream(report) >> dataDir;
    std::filesystem::remove(report);
    ASSERT_FALSE(dataDir.empty());
    // The watchdog reacts to the closed pipe in its own process, so the test polls every 100 ms,
    // for up to 60 s, until the folder is gone.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::exists(dataDir) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dataDir));
}

} // namespace
} // namespace tarvel::test
