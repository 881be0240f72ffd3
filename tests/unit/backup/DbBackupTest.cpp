/*
 * Tests TDbBackup with the Oracle XE profile on a fake server tree: which files enter the archive
 * and under what names, the stop and start calls on the scripted service, deleting stray files,
 * the stop question, and the failure paths. The fixture wires fakes into TBackupPorts and points
 * the machine configuration at the tree. PrepareBackUpDatabase is called before BackUpDatabase. An
 * engine from SilentEngine logs to Host.Log and asks nothing; the engine built without a log
 * callback asks before stopping the server.
 */
#include "backup/DbBackup.h"

#include "BackupFakes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "backup/HostName.h"
#include "backup/OracleXeProfile.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ZipReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// An Oracle XE server folder with its data files, online logs and parameter files, driven by a
// service that only pretends.
class OracleXeBackupTest : public ::testing::Test {
protected:
    // Each file's content is its own relative name, so every file is non-empty and distinct.
    // other/not-archived lies outside what the profile archives.
    void SetUp() override {
        for (const char* name :
             {"oradata/XE/system.dbf", "oradata/XE/users.dbf", "oradata/XE/sub/undo.dbf",
              "app/oracle/flash_recovery_area/XE/onlinelog/log1.log",
              "app/oracle/product/10.2.0/server/dbs/orapwXE",
              "app/oracle/product/10.2.0/server/dbs/initXE.ora",
              "app/oracle/product/10.2.0/server/dbs/spfileXE.ora", "other/not-archived"}) {
            fs::create_directories((Server() / name).parent_path());
            WriteFileBytes(Server() / name, name);
        }
        WriteFileBytes(Dir / "machine.ini", "[SERVER]\nPATH=" + Server().string() + "\n");
        // Order: service control, disk, open-file scan, host names, a null fifth member, then the
        // machine configuration path.
        Ports = {&Services, &Disk, &OpenFiles, &HostNames, nullptr, Dir / "machine.ini"};
    }
    fs::path Server() const { return Dir / "XE"; }
    // The log callback sends every engine message into Host.Log, where the tests read it.
    std::unique_ptr<TDbBackup> SilentEngine() {
        auto engine = std::make_unique<TDbBackup>(
            std::make_unique<TOracleXeProfile>(), Ports, Host.ProgressWindow(), nullptr,
            [this](const std::string& line) { Host.Log.push_back(line); }, nullptr);
        engine->ArchiveFileName = Dir / "b.bkp";
        return engine;
    }
    // Reads the backup.inf entry of the archive into memory.
    std::string InfoOf(const fs::path& archive) {
        TZipReader reader;
        reader.Open(archive);
        return reader.ExtractToMemory("backup.inf");
    }

    test::TTempDir Dir;
    test::TScriptedServiceControl Services;
    test::TFakeDiskSpace Disk;
    test::TFakeOpenFileScan OpenFiles;
    TSystemHostName HostNames;
    test::TRecordingHost Host;
    test::TScriptedDialogs Dialogs;
    TBackupPorts Ports;
};

// Expected entry names are the server path without its leading slash, written with backslashes,
// followed by backup.inf.
TEST_F(OracleXeBackupTest, ArchivesTheListedFilesAndNothingElse) {
    auto engine = SilentEngine();
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    ASSERT_TRUE(engine->BackUpDatabase());
    TZipReader reader;
    reader.Open(Dir / "b.bkp");
    std::vector<std::string> names;
    for (const TZipEntry& entry : reader.Directory())
        names.push_back(entry.FullName());
    const std::string root = Server().relative_path().string();
    std::vector<std::string> expected;
    for (const char* name :
         {"oradata/XE/system.dbf", "oradata/XE/users.dbf", "oradata/XE/sub/undo.dbf",
          "app/oracle/flash_recovery_area/XE/onlinelog/log1.log",
          "app/oracle/product/10.2.0/server/dbs/orapwXE",
          "app/oracle/product/10.2.0/server/dbs/initXE.ora",
          "app/oracle/product/10.2.0/server/dbs/spfileXE.ora"}) {
        std::string full = root + "/" + name;
        std::replace(full.begin(), full.end(), '/', '\\');
        expected.push_back(full);
    }
    expected.push_back("backup.inf");
    // Everything but the last entry is sorted, so the comparison also proves that backup.inf is
    // written last.
    std::sort(names.begin(), names.end() - 1);
    std::sort(expected.begin(), expected.end() - 1);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Services.Calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(Host.Log, std::vector<std::string>{"Резервну копію бази даних створено"});
    EXPECT_TRUE(Dialogs.Shown.empty()); // silent: no stop question
}

// With nothing held open, the info records Garbage=True and no file is deleted. When the server
// held a file before stopping, Garbage=False and unheld files in the archived folders are deleted.
TEST_F(OracleXeBackupTest, StrayFilesGoOnlyWhenTheServerHoldsSomeOpen) {
    {
        auto engine = SilentEngine();
        ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
        ASSERT_TRUE(engine->BackUpDatabase());
        EXPECT_THAT(InfoOf(Dir / "b.bkp"), HasSubstr("Garbage=True"));
        EXPECT_TRUE(fs::exists(Server() / "oradata/XE/users.dbf"));
    }
    // The server holds one data file open until it stops.
    OpenFiles.HeldOpen = {Server() / "oradata/XE/system.dbf"};
    // Stopping clears the held set, so during the backup the engine sees system.dbf free.
    Services.OnStop = [this] { OpenFiles.HeldOpen.clear(); };
    auto engine = SilentEngine();
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    ASSERT_TRUE(engine->BackUpDatabase());
    EXPECT_THAT(InfoOf(Dir / "b.bkp"), HasSubstr("Garbage=False"));
    EXPECT_FALSE(fs::exists(Server() / "oradata/XE/users.dbf")); // not held open: stray
    EXPECT_TRUE(fs::exists(Server() / "oradata/XE/system.dbf"));
    EXPECT_FALSE(fs::exists(Server() / "app/oracle/flash_recovery_area/XE/onlinelog/log1.log"));
    EXPECT_TRUE(fs::exists(Server() / "oradata/XE/sub/undo.dbf")); // subfolders stay
    EXPECT_TRUE(fs::exists(Server() / "other/not-archived"));
}

// Answering No returns false before any service call and before the archive is created.
TEST_F(OracleXeBackupTest, TheStopQuestionWhenNotSilent) {
    TDbBackup engine(std::make_unique<TOracleXeProfile>(), Ports, nullptr);
    engine.ArchiveFileName = Dir / "b.bkp";
    ASSERT_TRUE(engine.PrepareBackUpDatabase(""));
    Dialogs.Answer(mrNo);
    EXPECT_FALSE(engine.BackUpDatabase());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Операція \"Резервне копіювання БД\" призведе до зупинки сервера БД. \r"
              "Проведіть відключення всіх клієнтів від бази даних. Продовжити?");
    EXPECT_TRUE(Services.Calls.empty());
    EXPECT_FALSE(fs::exists(Dir / "b.bkp"));
}

// A paused service is started before the usual stop and start. The same engine then runs again
// without a new prepare: a stopped service that cannot start throws ENotStartServer.
TEST_F(OracleXeBackupTest, AStoppedServiceIsStartedFirstAndMustStart) {
    Services.State = ssPaused;
    auto engine = SilentEngine();
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    EXPECT_TRUE(engine->BackUpDatabase());
    EXPECT_EQ(Services.Calls, (std::vector<std::string>{"start", "stop", "start"}));

    Services.State = ssStopped;
    Services.StartWorks = false;
    Services.Calls.clear();
    EXPECT_THROW(engine->BackUpDatabase(), ENotStartServer);
    // An empty last label text shows the progress display was reset even on the exception path.
    EXPECT_TRUE(Host.TotalLabel.Texts.back().empty()); // progress released
}

// The held parameter file cannot be opened, so it is skipped and logged, the validity check is
// skipped, and the operation shows as cancelled. The service is still restarted, and the earlier
// content of b.bkp is found in b.bkp2 with owner read and write only.
TEST_F(OracleXeBackupTest, ASkippedFileEndsThePassWithoutCheckAndKeepsTheEarlierArchive) {
    WriteFileBytes(Dir / "b.bkp", "the earlier archive");
    const fs::path held = Server() / "app/oracle/product/10.2.0/server/dbs/initXE.ora";
    OpenFiles.HeldOpen = {held};
    auto engine = SilentEngine();
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    EXPECT_FALSE(engine->BackUpDatabase());
    EXPECT_EQ(Host.Log,
              std::vector<std::string>{"Наступні файли були пропущені: \r\n" + held.string() +
                                       " - помилка при спробі відкрити."});
    EXPECT_THAT(Host.DetailLabel.Texts, Not(Contains(HasSubstr("Перевірка валідності"))));
    EXPECT_THAT(Host.TotalLabel.Texts, Contains("Операцію відмінено"));
    EXPECT_THAT(Host.DetailLabel.Texts, Contains("Дочекайтесь відновлення роботи сервера."));
    EXPECT_EQ(Services.Calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(ReadFileBytes(Dir / "b.bkp2"), "the earlier archive");
    EXPECT_EQ(fs::status(Dir / "b.bkp2").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// When the stop fails the pass aborts with a log line and no archive. When only the restart fails,
// both the failure and the success lines are logged, yet the result is false.
TEST_F(OracleXeBackupTest, ServiceThatWillNotStopOrStartAgain) {
    Services.StopWorks = false;
    auto engine = SilentEngine();
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    EXPECT_FALSE(engine->BackUpDatabase());
    EXPECT_EQ(Host.Log, std::vector<std::string>{"Операцію перервано. Сервер не вдалося зупинити"});
    EXPECT_FALSE(fs::exists(Dir / "b.bkp"));

    Host.Log.clear();
    Services.StopWorks = true;
    Services.StartWorks = false;
    EXPECT_FALSE(engine->BackUpDatabase());
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"Не вдалося запустити сервер БД",
                                                  "Резервну копію бази даних створено"}));
}

} // namespace
} // namespace tarvel
