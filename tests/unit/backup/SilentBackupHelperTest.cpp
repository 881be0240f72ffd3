/*
 * Tests TSilentBackupHelper, which prepares and runs a TDbBackup for a PostgreSQL session. It
 * covers the /fast switch, the free-space bound for the archive, the file dialog offered when
 * space is short, the archive's removal with the helper, and the dialog shown when no server is
 * installed. The fixture builds a 600 MiB sparse data folder, a machine configuration naming it,
 * and a work folder that holds the default archive.
 */
#include "backup/SilentBackupHelper.h"

#include "BackupFakes.h"
#include "ScriptedDialogs.h"
#include "ScriptedFileDialog.h"
#include "TempDir.h"
#include "backup/DbBackup.h"
#include "backup/HostName.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "db/OracleSessionEx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// A server folder of a PostgreSQL profile whose files add up to 600 MiB (sparse), with a
// machine configuration naming it.
class SilentBackupHelperTest : public ::testing::Test {
protected:
    // ftruncate gives the file its 600 MiB size without using disk blocks, so the size check sees
    // 600 MiB.
    void SetUp() override {
        fs::create_directories(Data());
        const int fd = open((Data() / "big").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(ftruncate(fd, 600LL << 20), 0);
        close(fd);
        fs::create_directories(Dir / "work");
        WriteFileBytes(Dir / "machine.ini", "[SERVER]\nPATH=" + Data().string() + "\n");
        Ports = {&Services, &Disk, &OpenFiles, &HostNames, nullptr, Dir / "machine.ini"};
    }
    fs::path Data() const { return Dir / "data"; }
    fs::path Work() const { return Dir / "work"; }
    // By default the arguments hold only a program name, so no switch is given.
    std::unique_ptr<TSilentBackupHelper> Helper(std::vector<std::string> arguments = {"tarvel"}) {
        return std::make_unique<TSilentBackupHelper>(Session, Host, Work(), FileDialog, Ports,
                                                     std::move(arguments));
    }

    test::TTempDir Dir;
    test::TScriptedServiceControl Services;
    test::TFakeDiskSpace Disk;
    test::TFakeOpenFileScan OpenFiles;
    TSystemHostName HostNames;
    test::TRecordingHost Host;
    test::TScriptedFileDialog FileDialog;
    TOracleSessionEx Session{TDbEngine::PostgreSQL};
    TBackupPorts Ports;
};

// Only /fast, exactly and as the first argument, makes Backup and Restore return true with no
// service call and no archive. In every other case a real backup starts: the stopped service is
// started, fails, and ENotStartServer follows after a single start call.
TEST_F(SilentBackupHelperTest, FastSwitchOnlyExactlyAsFirstArgument) {
    test::TScriptedDialogs dialogs;
    Services.State = ssStopped;
    Services.StartWorks = false; // a backup that really runs ends in ENotStartServer
    const struct {
        std::vector<std::string> Arguments;
        bool Fast;
    } cases[] = {{{"tarvel", "/fast"}, true},
                 {{"tarvel", "/FAST"}, false},
                 {{"tarvel"}, false},
                 {{"tarvel", "-x", "/fast"}, false}};
    for (const auto& c : cases) {
        Services.Calls.clear();
        auto helper = Helper(c.Arguments);
        if (c.Fast) {
            EXPECT_TRUE(helper->Backup());
            EXPECT_TRUE(helper->Restore());
            EXPECT_TRUE(Services.Calls.empty());
            EXPECT_FALSE(fs::exists(helper->ArchiveFileName()));
        } else {
            EXPECT_THROW(helper->Backup(), ENotStartServer) << c.Arguments.back();
            EXPECT_EQ(Services.Calls, std::vector<std::string>{"start"});
        }
    }
}

// 600/6 = 100 MiB, and the message asks for 101Mb, so 100 MiB free is refused while 101 MiB
// passes. The recorded size is the data's full 600 MiB.
TEST_F(SilentBackupHelperTest, FreeSpaceBoundsForTheArchive) {
    // 600 MiB of files need a sixth of it: 101 MiB free passes, 100 MiB does not.
    auto helper = Helper();
    EXPECT_EQ(helper->ArchiveFileName(), Work() / "UpdateBackup.bkp");
    Disk.Available = 101ULL << 20;
    {
        test::TScriptedDialogs dialogs;
        EXPECT_TRUE(helper->PrepareBackup());
        EXPECT_TRUE(dialogs.Shown.empty());
        EXPECT_TRUE(FileDialog.Shown.empty());
        EXPECT_EQ(helper->Engine().Info().SizeMBytes, 600);
    }
    Disk.Available = 100ULL << 20;
    {
        test::TScriptedDialogs dialogs;
        EXPECT_FALSE(helper->PrepareBackup());
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Text,
                  "Операцію перервано. Не вистачає місця на диску для створення файлу копії\r\n"
                  "Необхідно: 101Mb\r\nДоступно: 100Mb.");
        EXPECT_EQ(dialogs.Shown[0].Kind, TMsgKind::mkError);
        ASSERT_EQ(FileDialog.Shown.size(), 1u); // and then cancelled
        // The offered dialog starts in the work folder with the default archive name and the .bkp
        // filter selected.
        const TSaveDialogRequest& request = FileDialog.Shown[0];
        EXPECT_EQ(request.Filter, "Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*");
        EXPECT_EQ(request.FilterIndex, 1);
        EXPECT_EQ(request.DefaultExt, "bkp");
        EXPECT_EQ(request.InitialDir, Work().string());
        EXPECT_EQ(request.FileName, "UpdateBackup.bkp");
    }
}

// Only the roomy folder has space. The extension check is case-sensitive, so .BKP is refused like
// .zip, with a second message. Cancelling leaves only the space message. The archive name changes
// only when the choice is accepted.
TEST_F(SilentBackupHelperTest, AnotherFileIsOfferedWhenTheDiskIsFull) {
    fs::create_directories(Dir / "roomy");
    Disk.Available = 0;
    Disk.ByFolder[Dir / "roomy"] = 1ULL << 30;
    const struct {
        std::optional<std::string> Choice;
        bool Result;
        std::size_t Messages; // the space message, and the extension message when refused
    } cases[] = {{(Dir / "roomy/mine.bkp").string(), true, 1},
                 {(Dir / "roomy/mine.BKP").string(), false, 2},
                 {(Dir / "roomy/mine.zip").string(), false, 2},
                 {std::nullopt, false, 1}};
    for (const auto& c : cases) {
        test::TScriptedDialogs dialogs;
        FileDialog.Answer(c.Choice);
        auto helper = Helper();
        EXPECT_EQ(helper->PrepareBackup(), c.Result) << c.Choice.value_or("cancel");
        ASSERT_EQ(dialogs.Shown.size(), c.Messages);
        if (c.Messages == 2) {
            EXPECT_EQ(dialogs.Shown[1].Text, "Операцію перервано. Розширення файла має бути .bkp.");
        }
        EXPECT_EQ(helper->ArchiveFileName(),
                  c.Result ? fs::path(*c.Choice) : Work() / "UpdateBackup.bkp");
    }
}

// CopyBackupTo copies the archive with owner read and write only. Destroying the helper deletes
// the archive at its chosen place, while the copy stays.
TEST_F(SilentBackupHelperTest, TheArchiveGoesWithTheHelperWhereverItIs) {
    fs::create_directories(Dir / "elsewhere");
    Disk.Available = 0;
    Disk.ByFolder[Dir / "elsewhere"] = 1ULL << 30;
    FileDialog.Answer((Dir / "elsewhere/b.bkp").string());
    {
        test::TScriptedDialogs dialogs;
        auto helper = Helper();
        ASSERT_TRUE(helper->PrepareBackup());
        WriteFileBytes(helper->ArchiveFileName(), "archive");
        helper->CopyBackupTo(Dir / "Backup_copy.bkp");
        EXPECT_EQ(ReadFileBytes(Dir / "Backup_copy.bkp"), "archive");
        EXPECT_EQ(fs::status(Dir / "Backup_copy.bkp").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(fs::exists(Dir / "elsewhere/b.bkp"));
    EXPECT_TRUE(fs::exists(Dir / "Backup_copy.bkp"));
}

// A SERVER section without PATH means no server. One dialog appears at construction and another at
// PrepareBackup, although the helper is silent, and nothing is logged.
TEST_F(SilentBackupHelperTest, NoServerInstalledIsADialogEvenWhenSilent) {
    WriteFileBytes(Dir / "machine.ini", "[SERVER]\n");
    test::TScriptedDialogs dialogs;
    auto helper = Helper();
    EXPECT_FALSE(helper->PrepareBackup());
    ASSERT_EQ(dialogs.Shown.size(), 2u); // at construction and when preparing
    EXPECT_EQ(dialogs.Shown[1].Text,
              "Операцію перервано. На даному комп'ютері не встановлено сервер БД.");
    EXPECT_TRUE(Host.Log.empty());
}

} // namespace
} // namespace tarvel
