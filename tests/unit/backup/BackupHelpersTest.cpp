/*
 * Unit tests for the backup support helpers: the machine configuration reader and its command-line
 * splitter, the temp-folder, free-space, size, mask-delete and locked-file helpers, process
 * running, the save-file-name check with its dialogs, and service control driven by configured
 * commands. Tests that touch real files work inside a TTempDir. Disk space, open-file scans and
 * dialogs come from fakes, so each test sets the answers the helpers see. TMPDIR and
 * TARVEL_MACHINE_CONFIG are changed, then restored or unset before the test returns, because later
 * tests in the same process read them. Checks that rely on missing write permission are skipped
 * for the superuser.
 */
#include "BackupFakes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "backup/FileHelpers.h"
#include "backup/MachineConfig.h"
#include "backup/OpenFileScan.h"
#include "backup/SystemServiceControl.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/Process.h"

#include <cstdlib>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// The PATH value keeps its inner space as written. Start's single quotes and Status's double
// quotes are stripped by the splitter, so a quoted path with a space stays one argument. Stop is
// absent from the file and comes back as an empty list.
TEST(MachineConfigTest, ReadsServerAndServiceAndSplitsCommandLines) {
    test::TTempDir dir;
    WriteFileBytes(dir / "m.ini", "[SERVER]\nPATH=/srv/pg data\n[SERVICE]\nName=pg\n"
                                  "Start=/usr/bin/pg_ctl -D '/srv/pg data' start\n"
                                  "Status=\"/bin/my tool\" status\n");
    const TMachineConfig config(dir / "m.ini");
    EXPECT_TRUE(config.IsServerInstalled());
    EXPECT_EQ(config.ServerPath(), "/srv/pg data");
    EXPECT_EQ(config.ServiceName(), "pg");
    EXPECT_THAT(config.StartCommand(),
                ElementsAre("/usr/bin/pg_ctl", "-D", "/srv/pg data", "start"));
    EXPECT_THAT(config.StatusCommand(), ElementsAre("/bin/my tool", "status"));
    EXPECT_TRUE(config.StopCommand().empty());

    // Traced: backslash-space joins "a b". Inside double quotes, \" gives a literal quote. Inside
    // single quotes the backslash is literal, so 'e\' closes at its second quote and gives e\,
    // then f follows. Blank input gives no arguments, and an unclosed quote throws.
    EXPECT_THAT(TMachineConfig::SplitCommandLine(R"(a\ b "c \"d\"" 'e\' f)"),
                ElementsAre("a b", "c \"d\"", "e\\", "f"));
    EXPECT_THAT(TMachineConfig::SplitCommandLine("  "), ElementsAre());
    EXPECT_THROW(TMachineConfig::SplitCommandLine("a 'b"), Exception);
}

// A server counts as installed only when the file exists, its SERVER section has a PATH key and
// the file is writable.
TEST(MachineConfigTest, ServerInstalledNeedsTheFileItsPathKeyAndWriteAccess) {
    test::TTempDir dir;
    EXPECT_FALSE(TMachineConfig(dir / "missing.ini").IsServerInstalled());
    WriteFileBytes(dir / "nopath.ini", "[SERVER]\nOther=1\n");
    EXPECT_FALSE(TMachineConfig(dir / "nopath.ini").IsServerInstalled());
    WriteFileBytes(dir / "empty.ini", "[SERVER]\nPATH=\n");
    // An empty PATH value still counts, because only the key's presence is checked.
    EXPECT_TRUE(TMachineConfig(dir / "empty.ini").IsServerInstalled());
    if (geteuid() != 0) { // the superuser may write any file
        // With owner read only, write access is gone and the same file no longer counts.
        fs::permissions(dir / "empty.ini", fs::perms::owner_read);
        EXPECT_FALSE(TMachineConfig(dir / "empty.ini").IsServerInstalled());
    }
    // The variable overrides the default file. It is removed at once so later tests see the
    // built-in path.
    setenv("TARVEL_MACHINE_CONFIG", (dir / "empty.ini").c_str(), 1);
    EXPECT_EQ(TMachineConfig::DefaultFile(), dir / "empty.ini");
    unsetenv("TARVEL_MACHINE_CONFIG");
    EXPECT_EQ(TMachineConfig::DefaultFile(), "/etc/velmora/InstalledComponents.ini");
}

// Both spellings of TMPDIR come out the same: true asks for exactly one trailing slash, false for
// none. The old value is put back afterwards, or the variable is unset if there was none.
TEST(FileHelpersTest, TempFolderWithAndWithoutSlash) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    for (const char* value : {"/var/tmp", "/var/tmp/"}) {
        setenv("TMPDIR", value, 1);
        EXPECT_EQ(GetTempFolder(true), "/var/tmp/");
        EXPECT_EQ(GetTempFolder(false), "/var/tmp");
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// The third argument is a right shift of the byte count. 1536*1024 = 1572864 bytes: shifted by 20
// this is 1, with the half MiB truncated; shifted by 10 it is 1536 KiB. An empty path gives 0
// whatever the disk reports.
TEST(FileHelpersTest, FreeSpaceIsShiftedAndEmptyPathGivesZero) {
    test::TFakeDiskSpace disk;
    disk.Available = 1536 * 1024; // 1.5 MiB
    EXPECT_EQ(DiskFreeSpace(disk, "/", 20), 1u);
    EXPECT_EQ(DiskFreeSpace(disk, "/", 10), 1536u);
    EXPECT_EQ(DiskFreeSpace(disk, "", 0), 0u);
    // The statvfs-backed probe is asked about the real disk; a folder that does not exist reports
    // 0 instead of failing.
    TStatvfsDiskSpace real;
    EXPECT_GT(real.AvailableBytes("/"), 0u);
    EXPECT_EQ(real.AvailableBytes("/no/such/folder"), 0u);
}

// The 3 GiB sparse file is larger than a signed 32-bit count can hold, so the sizes must be
// 64-bit. FileSizeOf gives 0 for a missing path and for a folder. DirectorySize adds every file at
// any depth: (3<<30) + 10.
TEST(FileHelpersTest, SizesCountEveryFileBelowTheFolder) {
    test::TTempDir dir;
    {
        const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(ftruncate(fd, 3LL << 30), 0); // sparse: 3 GiB without the disk space
        close(fd);
    }
    fs::create_directories(dir / "sub/deeper");
    WriteFileBytes(dir / "sub/deeper/ten", "0123456789");
    EXPECT_EQ(FileSizeOf(dir / "big"), 3ULL << 30);
    EXPECT_EQ(FileSizeOf(dir / "missing"), 0u);
    EXPECT_EQ(FileSizeOf(dir / "sub"), 0u);
    EXPECT_EQ(DirectorySize(dir.Path()), (3ULL << 30) + 10);
    EXPECT_EQ(DirectorySize(dir / "missing"), 0u);
}

// Masks match only the folder's own entries, never subfolders. Files in the open set are kept, and
// a mask that matches nothing does not stop the masks after it.
TEST(FileHelpersTest, DeleteByMaskTakesOnlyMatchingFilesOfTheFolderItself) {
    test::TTempDir dir;
    for (const char* name : {"a.dbf", "b.dbf", "c.log", "sub/d.dbf"}) {
        fs::create_directories((dir / name).parent_path());
        WriteFileBytes(dir / name, "x");
    }
    test::TFakeOpenFileScan scan;
    scan.HeldOpen = {dir / "b.dbf"};
    // The fake's set becomes the skip list, so b.dbf survives even though it matches *.dbf.
    const TOpenFiles open = scan.HeldOpenByOthers();
    DeleteFilesByMask(dir.Path(), {"*.dbf", "*.none", "*.log"}, &open);
    EXPECT_FALSE(fs::exists(dir / "a.dbf"));
    EXPECT_TRUE(fs::exists(dir / "b.dbf"));     // held open
    EXPECT_TRUE(fs::exists(dir / "c.log"));     // after a mask that matched nothing
    EXPECT_TRUE(fs::exists(dir / "sub/d.dbf")); // not in subfolders
}

// Uses the real scan: THeldOpenFile keeps sub/held.dat open in a way this scan counts as another
// holder. Unlike deletion, the search reaches into subfolders, and the result is a single string
// of paths.
TEST(FileHelpersTest, LockedFilesAreThoseAnotherProcessHoldsOpen) {
    test::TTempDir dir;
    fs::create_directories(dir / "sub");
    WriteFileBytes(dir / "free.dat", "x");
    WriteFileBytes(dir / "sub/held.dat", "x");
    auto holder = std::make_unique<test::THeldOpenFile>(dir / "sub/held.dat");
    TProcOpenFileScan scan;
    EXPECT_EQ(ListLockedFiles(dir.Path(), {"*.*"}, scan), (dir / "sub/held.dat").string());
    // A file this process itself holds open is not locked against it.
    const int own = open((dir / "free.dat").c_str(), O_RDONLY);
    EXPECT_EQ(ListLockedFiles(dir.Path(), {"*.*"}, scan), (dir / "sub/held.dat").string());
    close(own);
    // Once the holder is released nothing is listed, and a missing folder also gives an empty
    // string.
    holder.reset();
    EXPECT_EQ(ListLockedFiles(dir.Path(), {"*.*"}, scan), "");
    EXPECT_EQ(ListLockedFiles(dir / "missing", {"*.*"}, scan), "");
}

// RunAndWait returns the child's exit status, 7 here, and calls the progress callback once with
// 100 when the child ends. RunHidden gives -1 both for a program that cannot be started and for an
// empty argument list.
TEST(FileHelpersTest, RunAndWaitGivesTheExitCodeAndReportsTheEnd) {
    std::vector<int> progress;
    EXPECT_EQ(RunAndWait(DefaultProcessRunner(), {"/bin/sh", "-c", "exit 7"},
                         [&progress](int p) { progress.push_back(p); }),
              7);
    EXPECT_THAT(progress, ElementsAre(100));
    EXPECT_EQ(RunHidden(DefaultProcessRunner(), {"/no/such/program"}), -1);
    EXPECT_EQ(RunHidden(DefaultProcessRunner(), {}), -1);
}

// CheckSaveFileName goes through free space, the folder, an existing file and writability, with
// one dialog for each refusal. A new name in an existing folder passes with no dialog and does not
// create the file.
TEST(CheckSaveFileNameTest, ChecksTheDiskTheFolderAndTheFile) {
    test::TTempDir dir;
    test::TFakeDiskSpace disk;
    {
        test::TScriptedDialogs dialogs;
        EXPECT_TRUE(CheckSaveFileName((dir / "new.bkp").string(), disk));
        EXPECT_TRUE(dialogs.Shown.empty());
        EXPECT_FALSE(fs::exists(dir / "new.bkp"));
    }
    WriteFileBytes(dir / "old.bkp", "keep");
    {
        test::TScriptedDialogs dialogs;
        // For an existing file, Cancel refuses and OK accepts; neither answer changes the file's
        // contents.
        dialogs.Answer(mrCancel);
        EXPECT_FALSE(CheckSaveFileName((dir / "old.bkp").string(), disk));
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Text,
                  "Файл " + (dir / "old.bkp").string() + " вже існує.\r\nБажаєте перезаписати?");
        EXPECT_EQ(ReadFileBytes(dir / "old.bkp"), "keep");
        dialogs.Answer(mrOk);
        EXPECT_TRUE(CheckSaveFileName((dir / "old.bkp").string(), disk));
        EXPECT_EQ(ReadFileBytes(dir / "old.bkp"), "keep");
    }
    {
        test::TScriptedDialogs dialogs;
        dialogs.Answer(mrCancel);
        // For a missing folder the confirmation names the folder with a trailing slash. Cancel
        // creates nothing; OK creates the whole a/b chain.
        EXPECT_FALSE(CheckSaveFileName((dir / "a/b/x.bkp").string(), disk));
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Text,
                  "Директорія " + (dir / "a/b").string() + "/ не існує.\r\nСтворити директорію?");
        EXPECT_EQ(dialogs.Shown[0].Kind, TMsgKind::mkConfirmation);
        EXPECT_FALSE(fs::exists(dir / "a"));
        dialogs.Answer(mrOk);
        EXPECT_TRUE(CheckSaveFileName((dir / "a/b/x.bkp").string(), disk));
        EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    }
    {
        test::TScriptedDialogs dialogs;
        // 1023 bytes is under one KiB, so both names are refused with an error dialog each. A bare
        // name with no folder part is refused the same way.
        disk.Available = 1023; // less than a kibibyte
        EXPECT_FALSE(CheckSaveFileName((dir / "y.bkp").string(), disk));
        EXPECT_FALSE(CheckSaveFileName("y.bkp", disk)); // no folder part
        ASSERT_EQ(dialogs.Shown.size(), 2u);
        EXPECT_EQ(dialogs.Shown[0].Text, "Диск заповнено або він захищений від запису.");
        EXPECT_EQ(dialogs.Shown[0].Kind, TMsgKind::mkError);
    }
    if (geteuid() != 0) {
        test::TScriptedDialogs dialogs;
        // Resetting the optional value returns the fake to its default. A folder with only read
        // and execute for the owner then refuses with a message naming the file.
        disk.Available.reset();
        fs::create_directory(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(CheckSaveFileName((dir / "ro/z.bkp").string(), disk));
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Text,
                  "Неможливо створити або редагувати файл " + (dir / "ro/z.bkp").string() + ".");
    }
}

// State comes from the status command's exit code: 3 reads as stopped, 0 as running, 5 as unknown.
// Start succeeds on exit 0. Stop writes 3 but exits 1, so NetStopService fails while the state
// still reads stopped. With state 5, CanOpenService and NetStartService both return false.
TEST(ServiceControlTest, ConfiguredCommandsDecideStateAndResults) {
    test::TTempDir dir;
    // The status command answers with the code kept in a file; start and stop change it.
    const std::string state = (dir / "state").string();
    WriteFileBytes(dir / "state", "3");
    WriteFileBytes(dir / "m.ini", "[SERVICE]\nName=db\n"
                                  "Status=/bin/sh -c 'exit $(cat " +
                                      state + ")'\nStart=/bin/sh -c 'echo 0 > " + state +
                                      "'\nStop=/bin/sh -c 'echo 3 > " + state + "; exit 1'\n");
    TSystemServiceControl services(TMachineConfig(dir / "m.ini"), DefaultProcessRunner());
    EXPECT_EQ(services.GetServiceState("db"), ssStopped);
    EXPECT_TRUE(services.CanOpenService("db", kServiceStart));
    EXPECT_TRUE(services.NetStartService("db"));
    EXPECT_EQ(services.GetServiceState("db"), ssRunning);
    EXPECT_FALSE(services.NetStopService("db")); // exit code 1
    EXPECT_EQ(services.GetServiceState("db"), ssStopped);
    WriteFileBytes(dir / "state", "5");
    EXPECT_EQ(services.GetServiceState("db"), ssUnknown);
    EXPECT_FALSE(services.CanOpenService("db", kServiceStart));
    EXPECT_FALSE(services.NetStartService("db"));

    // The configuration file does not exist, so no commands are configured. A service name that
    // does not exist then reads as unknown and cannot be started.
    TSystemServiceControl systemd(TMachineConfig(dir / "none.ini"), DefaultProcessRunner());
    EXPECT_EQ(systemd.GetServiceState("tarvel-no-such-service"), ssUnknown);
    EXPECT_FALSE(systemd.NetStartService("tarvel-no-such-service"));
}

} // namespace
} // namespace tarvel
