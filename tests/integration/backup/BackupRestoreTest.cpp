// Backup and restore of a real PostgreSQL cluster, stopped and started through pg_ctl as the
// service commands of a machine configuration.
#include "BackupFakes.h"
#include "PgCluster.h"
#include "ScriptedDialogs.h"
#include "ScriptedFileDialog.h"
#include "TempDir.h"
#include "backup/BackupInfo.h"
#include "backup/DbBackup.h"
#include "backup/FileHelpers.h"
#include "backup/HostName.h"
#include "backup/MachineConfig.h"
#include "backup/OpenFileScan.h"
#include "backup/PostgresProfile.h"
#include "backup/SilentBackupHelper.h"
#include "backup/SystemServiceControl.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/Process.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"
#include "db/OracleSessionEx.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using test::TPgCluster;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Regular files below a folder: relative path -> size and checksum.
using TTreeSnapshot = std::map<std::string, std::pair<std::uint64_t, std::uint32_t>>;

// Walks the folder recursively and keeps regular files only; the symlink check is needed because
// is_regular_file follows links. Each key is the path relative to the folder and each value is the
// size with a zlib CRC-32 seeded with 0, the pair a zip entry stores, so the result compares
// directly with SnapshotOfArchive.
TTreeSnapshot SnapshotOf(const fs::path& folder) {
    TTreeSnapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        const std::string data = ReadFileBytes(entry.path());
        snapshot[entry.path().lexically_relative(folder).string()] = {
            data.size(), static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()))};
    }
    return snapshot;
}

// The archive's files below the folder, in the same form.
TTreeSnapshot SnapshotOfArchive(const fs::path& archive, const fs::path& folder) {
    TZipReader reader;
    reader.Open(archive);
    TTreeSnapshot snapshot;
    for (const TZipEntry& entry : reader.Directory()) {
        // Entry names are made absolute and given forward slashes so they compare with the
        // absolute data folder: var\lib\pgdata\base\1 becomes /var/lib/pgdata/base/1, which
        // relative to /var/lib/pgdata gives base/1, the key SnapshotOf makes.
        std::string name = "/" + entry.FullName();
        std::replace(name.begin(), name.end(), '\\', '/');
        if (entry.PathName.empty())
            continue;
        snapshot[fs::path(name).lexically_relative(folder).string()] = {entry.UncompressedSize,
                                                                        entry.Crc};
    }
    return snapshot;
}

std::vector<std::string> EntryNames(const fs::path& archive) {
    TZipReader reader;
    reader.Open(archive);
    std::vector<std::string> names;
    for (const TZipEntry& entry : reader.Directory())
        names.push_back(entry.FullName());
    return names;
}

TProcessResult RunTool(const std::string& program, std::vector<std::string> arguments) {
    TProcessRun run;
    run.Arguments = std::move(arguments);
    return DefaultProcessRunner().Run(program, run);
}

// Dumps the schema, without comments, as the cluster admin against the owner database. It uses
// EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions returning
// void.
std::string SchemaDump() {
    TPgCluster& cluster = TPgCluster::Get();
    const test::TPgLogon admin = cluster.Admin();
    const std::string conn =
        cluster.As(admin.User, admin.Password, TPgCluster::OwnerDatabase).ConnInfo();
    const TProcessResult dump =
        RunTool(cluster.ToolPath("pg_dump"), {"--schema-only", "--no-comments", "-d", conn});
    EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
    // Each dump guards itself with a random key of its own.
    std::string schema;
    std::istringstream lines(dump.Out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("\\restrict ", 0) != 0 && line.rfind("\\unrestrict ", 0) != 0)
            schema += line + "\n";
    return schema;
}

// Looks the table up by name in pg_tables in any schema; the count comes back as text, so exactly
// one match gives "1".
bool TableExists(const std::string& table) {
    return TPgCluster::Get().QueryAsAdmin("select count(*) from pg_tables where tablename = '" +
                                          table + "'") == "1";
}

// Read and write for the owner and nothing else (0600); archives are compared against it with ==,
// so any extra bit fails.
fs::perms PrivateMode() {
    return fs::perms::owner_read | fs::perms::owner_write;
}

class BackupRestoreTest : public ::testing::Test {
protected:
    // Once for the program: the later tests work with the archive the first one makes.
    static void SetUpTestSuite() {
        // RestoreFaultTest derives from this fixture, so gtest calls SetUpTestSuite for both
        // suites; the guard keeps the second call from rewriting the configuration and creating
        // backup_probe again.
        if (Dir != nullptr)
            return;
        TPgCluster& cluster = TPgCluster::Get();
        // A static local lives until the program ends, so the folder and the good archive in it
        // outlive every test of both suites; Dir only points at it.
        static test::TTempDir folder;
        Dir = &folder;
        DataDir = fs::path(cluster.DataDir());
        // The machine configuration names the data directory as the server path and gives the
        // cluster's pg_ctl command lines as the service's start, stop and status commands.
        WriteFileBytes(Dir->Path() / "machine.ini",
                       "[SERVER]\nPATH=" + DataDir.string() + "\n[SERVICE]\nName=pg-test\n" +
                           "Start=" + cluster.ControlCommandLine("start") + "\n" +
                           "Stop=" + cluster.ControlCommandLine("stop") + "\n" +
                           "Status=" + cluster.ControlCommandLine("status") + "\n");
        // Enough rows that unpacking takes a noticeable while.
        cluster.ExecAsOwner("create table backup_probe (id int primary key, note text);"
                            "insert into backup_probe select g, md5(g::text) || md5((g * 7)::text)"
                            " from generate_series(1, 50000) g");
        fs::create_directories(Dir->Path() / "work");
    }
    // Restarts the cluster when an earlier test left it stopped, as the failed-start test does,
    // then builds a new service control and recording wrapper, so each test records its calls on a
    // fresh wrapper.
    void SetUp() override {
        TPgCluster& cluster = TPgCluster::Get();
        if (!cluster.RefreshRunning())
            cluster.Start();
        Services = std::make_unique<TSystemServiceControl>(TMachineConfig(Config()),
                                                           DefaultProcessRunner());
        Wrapper = std::make_unique<test::TServiceControlWrapper>(*Services);
        // Ports keeps the wrapper's pointer and addresses of this fixture's members, so it has to
        // be assembled after Wrapper and is only good while the fixture lives.
        Ports = {Wrapper.get(), &Disk, &OpenFiles, &HostName, &DefaultProcessRunner(), Config()};
    }

    static fs::path Config() { return Dir->Path() / "machine.ini"; }
    static fs::path Work() { return Dir->Path() / "work"; }
    static fs::path GoodArchive() { return Dir->Path() / "good.bkp"; }

    // Builds a backup engine on the Postgres profile and the fixture's ports, shows progress in
    // Host's window and appends each log line to Host.Log, which the tests compare whole.
    std::unique_ptr<TDbBackup> Engine(const fs::path& archive) {
        auto engine = std::make_unique<TDbBackup>(
            std::make_unique<TPostgresProfile>(), Ports, Host.ProgressWindow(), nullptr,
            [this](const std::string& line) { Host.Log.push_back(line); }, nullptr);
        engine->ArchiveFileName = archive;
        return engine;
    }

    // A copy of the good archive whose backup.inf is replaced by `info` (none when empty).
    fs::path ArchiveWithInfo(const std::string& name, const std::string& info) {
        // The copy is taken from the good archive each time, overwriting an earlier copy of the
        // same name, and zip -d removes its backup.inf before TZipWriter adds the replacement.
        const fs::path copy = Dir->Path() / name;
        fs::copy_file(GoodArchive(), copy, fs::copy_options::overwrite_existing);
        EXPECT_EQ(RunTool("zip", {"-q", "-d", copy.string(), "backup.inf"}).ExitCode, 0);
        if (!info.empty()) {
            TZipWriter writer;
            writer.ZipName = copy;
            writer.AddFromMemory("backup.inf", info);
        }
        return copy;
    }

    std::string GoodInfoText() {
        TZipReader reader;
        reader.Open(GoodArchive());
        return reader.ExtractToMemory("backup.inf");
    }

    // These outlive a single test: SchemaBeforeBackup is filled by the first backup test and read
    // by the restore test, so the tests depend on running in the order written.
    static test::TTempDir* Dir;
    static fs::path DataDir;
    static std::string SchemaBeforeBackup;

    std::unique_ptr<TSystemServiceControl> Services;
    std::unique_ptr<test::TServiceControlWrapper> Wrapper;
    test::TFakeDiskSpace Disk;
    TProcOpenFileScan OpenFiles;
    TSystemHostName HostName;
    test::TRecordingHost Host;
    test::TScriptedFileDialog FileDialog;
    test::TScriptedDialogs Dialogs;
    TBackupPorts Ports;
};

test::TTempDir* BackupRestoreTest::Dir = nullptr;
fs::path BackupRestoreTest::DataDir;
std::string BackupRestoreTest::SchemaBeforeBackup;

// Has to run first: it makes the good archive that the other tests copy, edit and restore from.
TEST_F(BackupRestoreTest, BackupWithTheSessionConnected) {
    TOracleSessionEx session(TDbEngine::PostgreSQL);
    const test::TPgLogon owner = TPgCluster::Get().Owner();
    session.LogonUsername = owner.User;
    session.LogonPassword = owner.Password;
    session.LogonDatabase = owner.LogonDatabase();
    session.LogOn();
    SchemaBeforeBackup = SchemaDump();

    bool connectedAtStop = true;
    TTreeSnapshot stopped;
    // BeforeStop records whether the session was still connected when the server was told to stop,
    // and AfterStop snapshots the data directory while nothing writes to it, which is the state
    // the archive has to match.
    Wrapper->BeforeStop = [&] { connectedAtStop = session.Connected(); };
    Wrapper->AfterStop = [&] { stopped = SnapshotOf(DataDir); };
    TSilentBackupHelper helper(session, Host, Work(), FileDialog, Ports, {"tarvel"});
    ASSERT_TRUE(helper.PrepareBackup());
    ASSERT_TRUE(helper.Backup()) << testing::PrintToString(Host.Log);

    EXPECT_FALSE(connectedAtStop);
    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(Wrapper->Calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_TRUE(TPgCluster::Get().RefreshRunning());
    EXPECT_EQ(Host.Log, std::vector<std::string>{"Резервну копію бази даних створено"});
    EXPECT_THAT(Host.DetailLabel.Texts, Contains("Архівація: 100%"));
    EXPECT_THAT(Host.DetailLabel.Texts, Contains("Перевірка валідності: 100%"));

    const fs::path archive = helper.ArchiveFileName();
    EXPECT_EQ(fs::status(archive).permissions(), PrivateMode());
    ASSERT_FALSE(stopped.empty());
    // Size and CRC of every archived file under the data directory equal those of the stopped
    // directory, with no file missing or extra.
    EXPECT_EQ(SnapshotOfArchive(archive, DataDir), stopped);
    EXPECT_EQ(EntryNames(archive).back(), "backup.inf");
    EXPECT_FALSE(fs::exists(GetTempFolder(true) + "backup.inf"));
    const TProcessResult test = RunTool("unzip", {"-tq", archive.string()});
    EXPECT_EQ(test.ExitCode, 0) << test.Out;

    helper.CopyBackupTo(GoodArchive());
    TBackupInfo info;
    ASSERT_TRUE(ParseBackupInfo(GoodInfoText(), info));
    // stat -c %m prints the mount point holding the data directory followed by a newline, and
    // backup.inf records that mount point as the drive.
    const TProcessResult mount = RunTool("stat", {"-c", "%m", DataDir.string()});
    EXPECT_EQ(info.Drive + "\n", mount.Out);
    EXPECT_EQ(info.SizeMBytes, helper.Engine().Info().SizeMBytes);
    EXPECT_EQ(fs::status(GoodArchive()).permissions(), PrivateMode());
}

TEST_F(BackupRestoreTest, RestoreBringsBackExactlyTheBackedUpFiles) {
    ASSERT_TRUE(fs::exists(GoodArchive()));
    TPgCluster& cluster = TPgCluster::Get();
    // Changes made after the backup are a new table, most probe rows deleted and a stray file, and
    // the restore must undo all of them; the ASSERT_NE makes sure the schema dump sees them.
    cluster.ExecAsOwner(
        "create table after_backup (x int); delete from backup_probe where id > 10");
    WriteFileBytes(DataDir / "created_after_backup", "stray");
    ASSERT_NE(SchemaDump(), SchemaBeforeBackup);

    TOracleSessionEx session(TDbEngine::PostgreSQL);
    TSilentBackupHelper helper(session, Host, Work(), FileDialog, Ports, {"tarvel"});
    // The helper restores from its own archive file name, so the good archive is copied there
    // first.
    fs::copy_file(GoodArchive(), helper.ArchiveFileName(), fs::copy_options::overwrite_existing);
    ASSERT_TRUE(helper.Restore()) << testing::PrintToString(Host.Log);

    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Host.Log, std::vector<std::string>{"Базу даних відновлено з резервної копії"});
    EXPECT_EQ(Wrapper->Calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(SchemaDump(), SchemaBeforeBackup);
    EXPECT_EQ(cluster.QueryAsAdmin("select count(*) from velmora.backup_probe"), "50000");
    EXPECT_FALSE(fs::exists(DataDir / "created_after_backup"));
    // The staging folder sits beside the data directory under a hidden name, so /srv/pgdata would
    // use /srv/.pgdata.restore. It must be gone once the restore succeeds.
    EXPECT_FALSE(
        fs::exists(DataDir.parent_path() / ("." + DataDir.filename().string() + ".restore")));
    EXPECT_THAT(Host.DetailLabel.Texts, Contains("Розархівування: 100%"));
}

// Backup faults: each ends with its texts in the log and leaves the data directory alone.
TEST_F(BackupRestoreTest, BackupWhenTheStopCommandFails) {
    // A marker in the data directory shows that a failed stop leaves the files where they were; no
    // archive is written and start is never called.
    WriteFileBytes(DataDir / "tarvel_marker", "x");
    Wrapper->FailStop = true;
    auto engine = Engine(Work() / "stopfails.bkp");
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    EXPECT_FALSE(engine->BackUpDatabase());
    EXPECT_EQ(Host.Log, std::vector<std::string>{"Операцію перервано. Сервер не вдалося зупинити"});
    EXPECT_EQ(Wrapper->Calls, std::vector<std::string>{"stop"});
    EXPECT_TRUE(TPgCluster::Get().RefreshRunning());
    EXPECT_FALSE(fs::exists(Work() / "stopfails.bkp"));
    EXPECT_TRUE(fs::exists(DataDir / "tarvel_marker"));
    fs::remove(DataDir / "tarvel_marker");
}

TEST_F(BackupRestoreTest, BackupWhenTheStartCommandFailsAtTheEnd) {
    // With start failing, the archive is still written and valid, both messages are logged in that
    // order, and the cluster stays stopped until the next SetUp starts it.
    Wrapper->FailStart = true;
    auto engine = Engine(Work() / "startfails.bkp");
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    EXPECT_FALSE(engine->BackUpDatabase());
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"Не вдалося запустити сервер БД",
                                                  "Резервну копію бази даних створено"}));
    EXPECT_FALSE(TPgCluster::Get().RefreshRunning());
    EXPECT_EQ(RunTool("unzip", {"-tq", (Work() / "startfails.bkp").string()}).ExitCode, 0);
    fs::remove(Work() / "startfails.bkp");
}

TEST_F(BackupRestoreTest, BackupWithAFileHeldOpenByAnotherProcess) {
    const fs::path held = DataDir / "held_by_other";
    WriteFileBytes(held, "x");
    // The file is held open while the backup runs and released right after it, before the checks
    // and the cleanup.
    auto holder = std::make_unique<test::THeldOpenFile>(held);
    auto engine = Engine(Work() / "held.bkp");
    ASSERT_TRUE(engine->PrepareBackUpDatabase(""));
    const bool result = engine->BackUpDatabase();
    holder.reset();

    EXPECT_FALSE(result);
    EXPECT_EQ(Host.Log,
              std::vector<std::string>{"Наступні файли були пропущені: \r\n" + held.string() +
                                       " - помилка при спробі відкрити."});
    // A skipped file makes the backup fail before the validity check, yet the server is still
    // started again.
    EXPECT_THAT(Host.DetailLabel.Texts, Not(Contains(HasSubstr("Перевірка валідності"))));
    EXPECT_EQ(Wrapper->Calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_TRUE(TPgCluster::Get().RefreshRunning());
    EXPECT_TRUE(fs::exists(held));
    fs::remove(held);
    fs::remove(Work() / "held.bkp");
}

TEST_F(BackupRestoreTest, TooLittleSpaceForTheBackup) {
    Disk.Available = 0;
    auto engine = Engine(Work() / "nospace.bkp");
    // Measured before the engine runs: the dialog asks for the data size in MB divided by 6 plus
    // one, so 120 MB asks for 21Mb against 0Mb free.
    const std::int32_t size = BytesToMBytes(DirectorySize(DataDir));
    EXPECT_FALSE(engine->PrepareBackUpDatabase(""));
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Операцію перервано. Не вистачає місця на диску для створення файлу копії\r\n"
              "Необхідно: " +
                  std::to_string(size / 6 + 1) + "Mb\r\nДоступно: 0Mb.");
    EXPECT_TRUE(Wrapper->Calls.empty());
}

// Restore faults: the data directory keeps what it had, a table made after the backup included.
class RestoreFaultTest : public BackupRestoreTest {
protected:
    void SetUp() override {
        BackupRestoreTest::SetUp();
        // fault_probe is made after the good archive exists, so finding it after a failed restore
        // shows the old files stayed; if not exists lets every test of the suite run this.
        TPgCluster::Get().ExecAsOwner("create table if not exists fault_probe (x int)");
    }
    void ExpectDataUntouched() {
        EXPECT_TRUE(TableExists("fault_probe"));
        EXPECT_TRUE(TPgCluster::Get().RefreshRunning());
    }
};

TEST_F(RestoreFaultTest, AnArchiveWithOneByteFlipped) {
    const fs::path archive = Dir->Path() / "flipped.bkp";
    fs::copy_file(GoodArchive(), archive, fs::copy_options::overwrite_existing);
    TZipReader reader;
    reader.Open(archive);
    std::string data = ReadFileBytes(archive);
    const auto biggest = std::max_element(
        reader.Directory().begin(), reader.Directory().end(),
        [](const TZipEntry& a, const TZipEntry& b) { return a.CompressedSize < b.CompressedSize; });
    // The entry's data follows its name in the local header (and a short extra field).
    std::string name = biggest->FullName();
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::size_t at = data.find(name);
    ASSERT_NE(at, std::string::npos);
    // The byte 64 past the end of the name plus half the compressed size lies inside the entry's
    // data when the extra field is shorter than 64 bytes; XOR with 0x20 flips a single bit there.
    data[at + name.size() + 64 + biggest->CompressedSize / 2] ^= 0x20;
    WriteFileBytes(archive, data);

    auto engine = Engine(archive);
    ASSERT_TRUE(engine->PrepareRestoreDatabase());
    // Checksums are checked after the server is stopped but before unpacking begins, so the log
    // has only the mismatch, no unpacking progress appears and the server is started again.
    EXPECT_FALSE(engine->RestoreDatabase());
    ASSERT_EQ(Host.Log.size(), 1u) << testing::PrintToString(Host.Log);
    EXPECT_THAT(Host.Log[0], HasSubstr("У наступних файлів не співпадають контрольні суми:"));
    EXPECT_THAT(Host.DetailLabel.Texts, Not(Contains(HasSubstr("Розархівування"))));
    EXPECT_EQ(Wrapper->Calls, (std::vector<std::string>{"stop", "start"}));
    ExpectDataUntouched();
}

TEST_F(RestoreFaultTest, ArchiveFaultsFoundBeforeAnythingIsStopped) {
    const std::string good = GoodInfoText();
    TBackupInfo info;
    ASSERT_TRUE(ParseBackupInfo(good, info));
    // The variants edit the good text. Drive= is six characters long, so the drive value is
    // swapped for /no-such-mount, and an x goes right after the twelve characters of Size(MByte)=
    // so the size no longer converts.
    std::string wrongDrive = good;
    wrongDrive.replace(wrongDrive.find("Drive=") + 6, info.Drive.size(), "/no-such-mount");
    std::string badSize = good;
    badSize.insert(badSize.find("Size(MByte)=") + 12, "x");

    {
        auto engine = Engine(ArchiveWithInfo("noinf.bkp", ""));
        // A missing info file shows a dialog and then throws EAbort; Dialogs.Shown keeps growing
        // across these blocks, hence the counts 1 and 2.
        EXPECT_THROW(engine->PrepareRestoreDatabase(), EAbort);
        ASSERT_EQ(Dialogs.Shown.size(), 1u);
        EXPECT_EQ(Dialogs.Shown[0].Text, "Операцію перервано. Не можу знайти *.inf файлу.");
    }
    {
        auto engine = Engine(ArchiveWithInfo("drive.bkp", wrongDrive));
        // The drive recorded in the info file must match the mount point of the current data
        // directory.
        EXPECT_FALSE(engine->PrepareRestoreDatabase());
        ASSERT_EQ(Dialogs.Shown.size(), 2u);
        EXPECT_EQ(Dialogs.Shown[1].Text,
                  "Операцію перервано.  Неможливо відновити базу для диску " + info.Drive +
                      "\r\n резервне копіювання виконувалось, коли сервер був встановлений на "
                      "диску /no-such-mount\r\n Необхідно встановити сервер на диск "
                      "/no-such-mount або зверніться до служби тех.підтримки.");
    }
    {
        auto engine = Engine(ArchiveWithInfo("size.bkp", badSize));
        EXPECT_THROW(engine->PrepareRestoreDatabase(), EConvertError);
    }
    {
        // Another name ending in .INF serves as well.
        const fs::path archive = ArchiveWithInfo("upper.bkp", "");
        TZipWriter writer;
        writer.ZipName = archive;
        writer.AddFromMemory("INFO.INF", good);
        auto engine = Engine(archive);
        EXPECT_TRUE(engine->PrepareRestoreDatabase());
        EXPECT_EQ(engine->Info().SizeMBytes, info.SizeMBytes);
    }
    {
        auto engine = Engine(Dir->Path() / "missing.bkp");
        EXPECT_FALSE(engine->PrepareRestoreDatabase());
        EXPECT_EQ(Dialogs.Shown.back().Text, "Операцію перервано. Вказаного файлу не існує.");
    }
    {
        const fs::path damaged = Dir->Path() / "damaged.bkp";
        // Cut to its first 4096 bytes, the archive loses its central directory, and reading it
        // throws.
        WriteFileBytes(damaged, ReadFileBytes(GoodArchive()).substr(0, 4096));
        auto engine = Engine(damaged);
        EXPECT_THROW(engine->PrepareRestoreDatabase(), Exception);
    }
    EXPECT_TRUE(Wrapper->Calls.empty());
    EXPECT_TRUE(Host.Log.empty());
    ExpectDataUntouched();
}

TEST_F(RestoreFaultTest, TooLittleSpaceForTheRestore) {
    TBackupInfo info;
    ASSERT_TRUE(ParseBackupInfo(GoodInfoText(), info));
    const std::int64_t current = BytesToMBytes(DirectorySize(DataDir));
    // The restore needs more free space than the archived size less the current size plus 400 MB:
    // an archived size of 900 MB with 300 MB in use sets bound to 1000, which is refused while
    // 1001 passes.
    const std::int64_t bound = info.SizeMBytes - current + 400;
    Disk.Available = static_cast<std::uint64_t>(bound) << 20;
    auto engine = Engine(GoodArchive());
    EXPECT_FALSE(engine->PrepareRestoreDatabase());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Операцію перервано. Не вистачає місця на диску для відновлення бази даних\r"
              "Необхідно: " +
                  std::to_string(info.SizeMBytes) + "Mb\rДоступно: " + std::to_string(bound) +
                  "Mb.");
    Disk.Available = static_cast<std::uint64_t>(bound + 1) << 20;
    EXPECT_TRUE(engine->PrepareRestoreDatabase());
    EXPECT_TRUE(Wrapper->Calls.empty());
    ExpectDataUntouched();
}

// Without room for a staged copy the files are unpacked in place, which the log says; the
// folder still ends up holding exactly the archived files.
TEST_F(BackupRestoreTest, InPlaceRestoreWhenThereIsNoRoomForAStagedCopy) {
    if (geteuid() != 0)
        GTEST_SKIP() << "unpacking in place writes backup.inf into the root folder";
    TBackupInfo info;
    ASSERT_TRUE(ParseBackupInfo(GoodInfoText(), info));
    WriteFileBytes(DataDir / "created_after_backup", "stray");
    auto engine = Engine(GoodArchive());
    ASSERT_TRUE(engine->PrepareRestoreDatabase());
    // Free space is cut only after preparation passed, so the restore finds no room for the staged
    // copy and falls back to unpacking over the current files.
    Disk.Available = static_cast<std::uint64_t>(info.SizeMBytes + 400) << 20;
    EXPECT_TRUE(engine->RestoreDatabase());
    EXPECT_EQ(Host.Log, (std::vector<std::string>{
                            "Для проміжної копії бази на диску не вистачає місця: файли "
                            "відновлюються поверх поточних.",
                            "Базу даних відновлено з резервної копії"}));
    EXPECT_FALSE(fs::exists(DataDir / "created_after_backup"));
    // The backup.inf written to the root folder while unpacking is not left behind, and
    // fault_probe, made after the backup, is gone.
    EXPECT_FALSE(fs::exists("/backup.inf"));
    EXPECT_FALSE(TableExists("fault_probe"));
}

// A restore killed while it unpacks leaves the old folder or the restored one, whole.
TEST_F(BackupRestoreTest, KilledInTheMiddleOfUnpacking) {
    TPgCluster& cluster = TPgCluster::Get();
    cluster.ExecAsOwner("create table kill_probe (x int)");
    // The server is stopped so the data files stay still while the old state is snapshotted and
    // the child restores.
    cluster.Stop();
    const TTreeSnapshot old = SnapshotOf(DataDir);
    const TTreeSnapshot restored = SnapshotOfArchive(GoodArchive(), DataDir);
    ASSERT_NE(old, restored);
    const fs::path staging =
        DataDir.parent_path() / ("." + DataDir.filename().string() + ".restore");

    // The restore runs in a forked child so it can be killed midway without ending the test
    // program.
    const pid_t child = fork();
    if (child == 0) {
        bool ok = false;
        try {
            test::TScriptedDialogs quiet;
            auto engine = Engine(GoodArchive());
            ok = engine->PrepareRestoreDatabase() && engine->RestoreDatabase();
        } catch (...) {
        }
        // _exit skips the static destructors and atexit handlers the child copied from the test
        // program.
        _exit(ok ? 0 : 1);
    }
    // Killed once a good part of the files has been written beside the data directory.
    bool killed = false;
    // Polls every half millisecond, up to 20000 times, until the staging folder holds more than 4
    // MiB; the error code keeps exists from throwing.
    for (int i = 0; i < 20000 && !killed; ++i) {
        std::error_code error;
        if (fs::exists(staging, error) && DirectorySize(staging) > (4u << 20)) {
            kill(child, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(killed);
    ASSERT_TRUE(WIFSIGNALED(status));

    const TTreeSnapshot after = SnapshotOf(DataDir);
    // Whatever moment the kill hit, the data directory is either wholly the old files or wholly
    // the archived ones, never a mix.
    EXPECT_TRUE(after == old || after == restored);
    cluster.Start();
    EXPECT_EQ(cluster.QueryAsAdmin("select count(*) from velmora.backup_probe"), "50000");

    // The next restore clears what the killed one left behind and completes.
    auto engine = Engine(GoodArchive());
    // kill_probe is absent afterwards only if the archived files replaced the old ones, and the
    // staging folder left by the killed run is gone.
    ASSERT_TRUE(engine->PrepareRestoreDatabase());
    EXPECT_TRUE(engine->RestoreDatabase());
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(TableExists("kill_probe"));
}

} // namespace
} // namespace tarvel
