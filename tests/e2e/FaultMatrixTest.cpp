// Faults planted in the demo release, run end to end by the real runner in the terminal face
// against the fixture's cluster with real backups and restores. After every failure the
// product's schema dumps as it did before the run.
#include "ReleaseRun.h"
#include "core/FileUtils.h"

#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The kill test passes this process environment to posix_spawn, followed by the fixture's
// variables.
extern char** environ;

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// This is the runner's message that the database was restored from the backup.
const char* const kRestoredText = "Базу данних успішно відновленно з резервної копії.";
// This is the message that errors arose during the modification. It is expected when the run ends
// without a restore.
const char* const kNotRestoredText = "При модифікації виникли помилки.";
// This fragment of the message says a plug-in worked wrongly. It shows up in stderr and in the
// saved report.
const char* const kPluginFailedText = "відпрацювала зовсім невірно";
// The statement inserts into a table that does not exist, so the script containing it fails.
const char* const kFailingStatement = "insert into no_such_table values (1);\n";

class FaultMatrixTest : public ReleaseRunTest {
protected:
    // Runs the release with a planted fault and checks the database is as it was.
    TProgramResult RunFailing(int exitCode) {
        // The dump is taken before the run and compared after it. The run must also leave the
        // installed version at the starting version and leave nothing in TMPDIR.
        const std::string before = Dump();
        TProgramResult result = RunRelease();
        EXPECT_EQ(result.ExitCode, exitCode) << result.Out << result.Err;
        EXPECT_TRUE(Dump() == before) << "the schema changed\n" << result.Err;
        EXPECT_EQ(InstalledVersion(), "1.0.2.0");
        EXPECT_THAT(LeftWorkingFolders(), testing::IsEmpty());
        return result;
    }

    void ExpectRestored(const TProgramResult& result) {
        // Passing the text through Shown is needed because the terminal prints Latin I/i. A
        // restored failure also saves its report to patch.pdt.out in the error folder.
        EXPECT_THAT(result.Err, HasSubstr(Shown(kRestoredText)));
        EXPECT_TRUE(fs::exists(ErrorDir / "patch.pdt.out"));
    }
};

// The clean run is the baseline. It exits 0, reaches the last version, reports the backup on
// stdout and the success on stderr, and leaves no working folder and no error file.
TEST_F(FaultMatrixTest, CleanRunEndsAtTheLastVersion) {
    const TProgramResult result = RunRelease();
    EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    EXPECT_EQ(InstalledVersion(), "1.0.4.0");
    EXPECT_THAT(result.Err, HasSubstr(Shown("Модифікація успішно виконана.")));
    EXPECT_THAT(result.Out, HasSubstr(Shown("Підготовано резервну копію БД.")));
    EXPECT_TRUE(LeftWorkingFolders().empty());
    EXPECT_TRUE(fs::is_empty(ErrorDir));
}

TEST_F(FaultMatrixTest, FailingStatementIsRestored) {
    Update.Write("Upd1.0.4.0/990_failing_statement.sql", kFailingStatement);
    const TProgramResult result = RunFailing(3);
    ExpectRestored(result);
    EXPECT_THAT(SavedReportText(), HasSubstr("no_such_table"));
    // rfind with position 0 tests for the prefix. A file whose name starts with Backup_velmora in
    // the error folder is the saved copy of the backup.
    bool backupCopy = false;
    for (const auto& entry : fs::directory_iterator(ErrorDir))
        backupCopy = backupCopy || entry.path().filename().string().rfind("Backup_velmora", 0) == 0;
    EXPECT_TRUE(backupCopy);
}

TEST_F(FaultMatrixTest, PluginAnsweringFalseIsRestored) {
    // The separately built plug-in is copied in as a .so step. Its check answers false, which
    // sends the run into the restore.
    Update.Write("Upd1.0.4.0/500_incomplete_plugin.so", ReadFileBytes(TARVEL_PLUGIN_INCOMPLETE));
    const TProgramResult result = RunFailing(3);
    ExpectRestored(result);
    EXPECT_THAT(result.Err, HasSubstr(Shown("відпрацювала зовсім невірно")));
    EXPECT_THAT(SavedReportText(), HasSubstr(kPluginFailedText));
}

TEST_F(FaultMatrixTest, FailingBlobPackageIsRestored) {
    // A .bfb step is a ZIP holding package.xml and the lob file it names. This record targets a
    // table that does not exist, so loading it fails.
    Update.Write("Upd1.0.4.0/302_failing_package.bfb",
                 ZipBytes({{"package.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><blob_package>"
                            "<record table_name=\"no_such_blob_table\">"
                            "<key_field field=\"id\">1</key_field><field_type>CLOB</field_type>"
                            "<lob field=\"body\">body</lob></record></blob_package>"},
                           {"body.vbv", "text"}}));
    const TProgramResult result = RunFailing(3);
    ExpectRestored(result);
    EXPECT_THAT(SavedReportText(), HasSubstr("no_such_blob_table"));
}

TEST_F(FaultMatrixTest, FailingReportArchiveIsRestored) {
    // The procedure that stores the demo's reports is gone by the time its archive loads.
    Update.Write("Upd1.0.4.0/840_drop_report_store.sql",
                 "drop procedure pck_report.report_insert;\n");
    const TProgramResult result = RunFailing(3);
    ExpectRestored(result);
    EXPECT_THAT(SavedReportText(), HasSubstr("850_VELMORA_ALL_REPORTS.RBZ"));
    EXPECT_THAT(SavedReportText(), HasSubstr("Звіти не експортовано"));
}

TEST_F(FaultMatrixTest, ErrorRaisedMidRunIsRestored) {
    // This .bfb step is not a ZIP at all, so the archive error raised partway through the run ends
    // up in the saved report.
    Update.Write("Upd1.0.4.0/303_damaged_package.bfb", "this is no ZIP archive");
    const TProgramResult result = RunFailing(3);
    ExpectRestored(result);
    EXPECT_THAT(SavedReportText(), HasSubstr("Not a zip archive"));
}

TEST_F(FaultMatrixTest, ServerNotStartingAfterTheBackupEndsAsAFailure) {
    // With /bin/false as the start command, the server cannot be started again after the backup.
    // The run exits 4 with the not-restored message and no success message, and stdout says the
    // backup was not done.
    WriteMachineConfig("/bin/false");
    const TProgramResult result = RunFailing(4);
    EXPECT_THAT(result.Err, HasSubstr(Shown(kNotRestoredText)));
    EXPECT_THAT(result.Err, testing::Not(HasSubstr(Shown("Модифікація успішно виконана"))));
    EXPECT_THAT(result.Out, HasSubstr(Shown("Резервне копіювання не виконано.")));
}

TEST_F(FaultMatrixTest, BackupCorruptedBeforeTheRestoreLeavesTheRolledBackDatabase) {
    // This plug-in overwrites the second half of UpdateBackup.bkp in each working folder under
    // TMPDIR that starts with '{', and then answers false. The restore therefore meets a damaged
    // archive. The run exits 4 and never claims a restore, yet the schema must still dump as
    // before.
    Update.Write("Upd1.0.4.0/500_corrupting_plugin.so",
                 ReadFileBytes(TARVEL_PLUGIN_CORRUPTS_BACKUP));
    const TProgramResult result = RunFailing(4);
    EXPECT_THAT(result.Err, HasSubstr(Shown(kNotRestoredText)));
    EXPECT_THAT(result.Err, testing::Not(HasSubstr(Shown(kRestoredText))));
    EXPECT_THAT(SavedReportText(), HasSubstr(kPluginFailedText));
}

TEST_F(FaultMatrixTest, RunnerKilledInTheMiddleOfTheUpdateLeavesTheDatabaseAsItWas) {
    // The step sleeps for 20 seconds so that the test can find its statement in pg_stat_activity
    // while the update is running.
    Update.Write("Upd1.0.4.0/950_slow_step.sql", "select pg_sleep(20);\n");
    const std::string before = Dump();
    // The test packs the release and spawns it directly instead of calling RunRelease, because it
    // needs the child's pid in order to kill it.
    const fs::path release = PackRelease();
    ASSERT_TRUE(WaitUntilOwnerSessionsEnd());

    // Each envp pointer points into a string in env, so env must stay alive and unchanged until
    // posix_spawn has returned.
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        env.emplace_back(*entry);
    for (const auto& [name, value] : Environment())
        env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = release.string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams of the child go to /dev/null, so none of its output is captured.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    const std::string sleeping = "select count(*) from pg_stat_activity where usename = "
                                 "'velmora' and query like '%pg_sleep(20)%'";
    // The backup comes first; on a loaded machine it can take minutes.
    bool inTheUpdate = false;
    // The loop polls 6000 times at 100 ms intervals, which waits up to ten minutes for the
    // sleeping step to appear.
    for (int i = 0; i < 6000 && !inTheUpdate; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        try {
            // The query runs against the postgres database and returns "1" once the owner's
            // session is executing the sleep.
            inTheUpdate = Cluster.QueryAsAdmin(sleeping, "postgres") == "1";
        } catch (const std::exception&) {
            // The server is down while the backup packs its files.
        }
    }
    // The kill comes before the assertion, so the child never outlives the test, even when the
    // step was never seen. SIGKILL gives the runner no chance to restore, and waitpid reaps the
    // child.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(inTheUpdate);
    // WIFSIGNALED confirms that the child ended by the signal and not by exiting on its own.
    EXPECT_TRUE(WIFSIGNALED(status));

    // The server rolls the orphaned transaction back once its backend notices the client gone.
    EXPECT_TRUE(WaitUntilOwnerSessionsEnd());
    // Nothing from the killed run may persist: the dump and the installed version must match the
    // state before the run.
    EXPECT_TRUE(Dump() == before);
    EXPECT_EQ(InstalledVersion(), "1.0.2.0");
}

} // namespace
} // namespace tarvel::test
