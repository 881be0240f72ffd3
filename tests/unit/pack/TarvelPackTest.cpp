/*
 * Runs the tarvel-pack program as a child process and checks what it writes: a release built from
 * a runner, PatchParams.ini, a verifier library, service scripts and an update folder or ready
 * archive, carrying version info, a string table and an encrypted update archive as resources. The
 * fixture builds one full set of inputs in a temporary folder and gives the program its own empty
 * TMPDIR, so tests can check that no scratch files remain. Every failing run must exit with code
 * 2, print one line to stderr, and leave the old output and its folder as they were. A second mode
 * writes a check set onto a verifier library.
 */
#include "RunProgram.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestRelease.h"
#include "VerifierRelease.h"
#include "core/FileUtils.h"
#include "core/ResourceBundle.h"
#include "core/StringTableResource.h"
#include "core/VersionInfo.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"
#include "engine/ArchivePassword.h"
#include "engine/UpdateArchive.h"
#include "tarvel-pack/ReleaseBuilder.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using test::TNamedTexts;
using test::TTempDir;

const std::string kPackagePassword = "Q7T1I6T7Z3G5L5P4O7L2Y4V7O4V5U5";
// Exits 0, so running the built release has a known result.
const std::string kRunner = "/bin/true";

using TRun = test::TProgramResult;

class TarvelPack : public ::testing::Test {
protected:
    TTempDir Dir;
    fs::path Update = Dir / "update";
    fs::path Params = Dir / "PatchParams.ini";
    fs::path Verifier = Dir / "Verifier.so";
    fs::path Scripts = Dir / "service";
    fs::path Output = Dir / "out" / "release";
    fs::path Temp = Dir / "tmp"; // the program's TMPDIR

    void SetUp() override {
        // a_first.txt sorts before Init.ini and Notes.ini sits inside a version folder, so the
        // tests can see that the root Init.ini is still stored first. The 20000 bytes of one
        // letter should compress well below 1000 bytes.
        test::WriteFiles(Update, {{"Init.ini", "<TYPE>1</TYPE><VERSION><RANGE><BEGIN>1.0.2.0"
                                               "</BEGIN><END>1.0.9.3</END></RANGE></VERSION>"},
                                  {"Upd1.0.2.0/000_prepare.sql", std::string(20000, 'p')},
                                  {"Upd1.0.2.0/Notes.ini", "not the descriptor"},
                                  {"Upd1.0.9.3/Upd1.0.9.3.0/100_a.sql", "a"},
                                  {"a_first.txt", "sorted before Init.ini"}});
        // The tests open the archive with this same password. With IsNeedVerify 1, --verifier is
        // required, as one bad-input case shows.
        WriteParams({{"FormCaption", "'Оновлення \"Бровко\"'"},
                     {"PackagePassword", kPackagePassword},
                     {"IsNeedVerify", "1"}});
        WriteFileBytes(Verifier, "verifier library bytes");
        // Scripts are stored sorted by name, 850 before 930, and the trailing blank lines of 930
        // are dropped.
        test::WriteFiles(Scripts, {{"930_obj_recompile.sql", "begin\n  null;\nend;\n\n"},
                                   {"850_move_index.sql", "begin null; end;"}});
        fs::create_directories(Output.parent_path());
        fs::create_directories(Temp);
    }

    void WriteParams(const TNamedTexts& values) {
        WriteFileBytes(Params, test::PatchParamsText(values));
    }

    // TMPDIR points at Temp, so every scratch file the program makes can be looked for afterwards.
    TRun Pack(const std::vector<std::string>& arguments) {
        test::TProgramRun run;
        run.Arguments = arguments;
        run.Environment = {{"TMPDIR", Temp}};
        return test::RunProgram(TARVEL_PACK_PROGRAM, run);
    }

    // A complete, valid command line. Tests edit it by option name, which needs each value as the
    // argument after its option; --product-name uses the = form instead.
    std::vector<std::string> FullArguments() {
        return {"--runner",
                kRunner,
                "--params",
                Params.string(),
                "--update-folder",
                Update.string(),
                "--verifier",
                Verifier.string(),
                "--service-scripts",
                Scripts.string(),
                "--output",
                Output.string(),
                "--product-name=Бровко",
                "--file-version",
                "1.0.9.3",
                "--company-name",
                "Velmora",
                "--file-description",
                "Оновлення"};
    }
};

TEST_F(TarvelPack, BuildsARunnableReleaseWithEveryResourceAndAnEncryptedArchive) {
    const TRun run = Pack(FullArguments());
    // The release must run, and each input must be found again as a resource.
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(test::RunProgram(Output).ExitCode, 0);

    const TResourceBundle bundle(Output);
    EXPECT_EQ(bundle.Read(kResPatchParams), ReadFileBytes(Params));
    EXPECT_EQ(bundle.Read(kResPatchVerifier), "verifier library bytes");
    // Entry 1 holds the number of scripts plus one: 3 for two scripts here, 2 for one in the
    // ready-archive test. Each script follows as name##text.
    EXPECT_EQ(DecodeStringTable(bundle.Read(kResStringTable)),
              (TStringTable{{1, "3"},
                            {2, "850_move_index.sql##begin null; end;"},
                            {3, "930_obj_recompile.sql##begin\n  null;\nend;"}}));
    TFileVersionInfo version;
    ASSERT_TRUE(ReadVersionInfo(version, Output));
    EXPECT_EQ(version.ProductName, "Бровко");
    EXPECT_EQ(version.FileVersion, "1.0.9.3");
    EXPECT_EQ(version.CompanyName, "Velmora");
    EXPECT_EQ(version.FileDescription, "Оновлення");

    const fs::path patch = Dir / "patch.pdt";
    bundle.SaveToFile("Patch", patch);
    // unzip -t checks that every entry decrypts with the derived password and matches its CRC.
    EXPECT_EQ(
        test::RunProgram("unzip", {"-tq", "-P", UpdateArchiveZipPassword(kPackagePassword), patch})
            .ExitCode,
        0);
    TZipReader reader;
    reader.Open(patch);
    // Five files, with Init.ini first even though a_first.txt sorts before it.
    ASSERT_EQ(reader.Count(), 5u);
    EXPECT_EQ(reader.Entry(0).FullName(), "Init.ini");
    for (const TZipEntry& entry : reader.Directory())
        EXPECT_TRUE(entry.Encrypted) << entry.FullName();
    // Stored names use backslashes as separators.
    const auto prepare = reader.IndexOf("Upd1.0.2.0\\000_prepare.sql");
    ASSERT_TRUE(prepare);
    // 20000 repeated bytes must come out compressed, not stored.
    EXPECT_LT(reader.Entry(*prepare).CompressedSize, 1000u);

    test::TScriptedDialogs dialogs;
    TUpdateArchive archive;
    archive.SetArchiveFile(patch.string());
    archive.ArchivePassword = kPackagePassword;
    archive.OpenUpdateArchive();
    EXPECT_EQ(archive.Descriptor.RangeEnd, "1.0.9.3");
    EXPECT_EQ(archive.VersionList, (TVersionList{"1.0.2.0", "1.0.9.3.0"}));
    EXPECT_TRUE(dialogs.Shown.empty());
    // The packing run left nothing in its TMPDIR.
    EXPECT_TRUE(fs::is_empty(Temp));
}

TEST_F(TarvelPack, TestSupportPacksAReadyArchiveUnchanged) {
    const fs::path ready = Dir / "ready.zip";
    ASSERT_EQ(
        test::RunProgram(
            "zip", {"-qr", "-P", UpdateArchiveZipPassword(kPackagePassword), ready, "."}, Update)
            .ExitCode,
        0);
    test::TTestRelease release;
    release.Runner = kRunner;
    release.UpdateArchive = ready;
    release.Params = {{"PackagePassword", kPackagePassword}, {"IsNeedVerify", "0"}};
    release.ServiceScripts = {{"960_purge_recyclebin.sql", "begin null; end;"}};
    release.Output = Output;
    // A ready archive is stored byte for byte, and with IsNeedVerify 0 no verifier resource is
    // written.
    test::PackTestRelease(release);
    const TResourceBundle bundle(Output);
    EXPECT_EQ(bundle.Read(kResPatch), ReadFileBytes(ready));
    EXPECT_FALSE(bundle.Contains(kResPatchVerifier));
    EXPECT_EQ(DecodeStringTable(bundle.Read(kResStringTable)),
              (TStringTable{{1, "2"}, {2, "960_purge_recyclebin.sql##begin null; end;"}}));
}

TEST_F(TarvelPack, BadInputGetsOneMessageAndExitCodeTwoAndLeavesNothingBehind) {
    struct TCase {
        const char* Name;
        std::function<void(std::vector<std::string>&)> Change;
        std::string Message;
    };
    // Replaces the value after each occurrence of option given as a separate argument.
    const auto set = [](std::vector<std::string>& arguments, const std::string& option,
                        const std::string& value) {
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == option)
                arguments[i + 1] = value;
    };
    // Erases an option together with the value after it.
    const auto drop = [](std::vector<std::string>& arguments, const std::string& option) {
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == option)
                arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    };
    const fs::path noIni = Dir / "no-ini";
    // The only Init.ini sits inside a version folder, so the root has none.
    test::WriteFiles(noIni, {{"Upd1.0.2.0/Init.ini", "<TYPE>1</TYPE>"}, {"a.sql", "a"}});
    const fs::path wrongArchive = Dir / "wrong.zip";
    // Zipped under a plain password that is not derived from the package password.
    ASSERT_EQ(test::RunProgram("zip", {"-qr", "-P", "other", wrongArchive, "."}, Update).ExitCode,
              0);
    const fs::path badScripts = Dir / "scripts.txt";
    WriteFileBytes(badScripts, "begin null; end;\n##a.sql\nbegin null; end;\n");

    const std::vector<TCase> cases = {
        {"missing runner", [&](auto& a) { set(a, "--runner", (Dir / "none").string()); },
         "Файл не знайдено: " + (Dir / "none").string()},
        {"folder without a root ini", [&](auto& a) { set(a, "--update-folder", noIni.string()); },
         "немає файлу .ini"},
        {"missing update folder", [&](auto& a) { set(a, "--update-folder", (Dir / "x").string()); },
         "Папку не знайдено"},
        {"params without PackagePassword",
         [&](auto&) {
             // An empty PackagePassword counts as having no value.
             WriteParams({{"FormCaption", "x"}, {"PackagePassword", ""}});
         },
         "немає значення PackagePassword"},
        {"password with a zero byte in the ZIP password",
         [&](auto&) {
             // In Windows-1251 'ы' is 0xFB, and adding 5 wraps it to zero, so the derived ZIP
             // password would contain a zero byte.
             WriteParams({{"PackagePassword", "ыAB"}});
         },
         "нульовим символом"},
        {"checks without Verifier", [&](auto& a) { drop(a, "--verifier"); }, "Verifier"},
        {"both update sources",
         [&](auto& a) {
             // The ready archive is added while --update-folder is still present, so both sources
             // are given at once.
             a.push_back("--update-archive");
             a.push_back(wrongArchive.string());
         },
         "--update-folder або --update-archive"},
        {"archive under another password",
         [&](auto& a) {
             drop(a, "--update-folder");
             // The = form of the option is accepted as well.
             a.push_back("--update-archive=" + wrongArchive.string());
         },
         "не відкривається паролем"},
        {"text before the first script",
         [&](auto& a) { set(a, "--service-scripts", badScripts.string()); }, "рядок 1"},
        {"bad file version", [&](auto& a) { set(a, "--file-version", "1.0.x"); }, "ресурсу версії"},
        {"unknown option", [&](auto& a) { a.push_back("--compress"); }, "--compress"},
        {"option without value", [&](auto& a) { a.push_back("--output"); }, "--output"},
        {"missing output", [&](auto& a) { drop(a, "--output"); }, "--output"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp runs again so each case starts from fresh inputs, since some cases rewrite
        // PatchParams.ini.
        SetUp();
        // An old release in place shows that a failed run leaves it untouched.
        WriteFileBytes(Output, "old release");
        std::vector<std::string> arguments = FullArguments();
        c.Change(arguments);
        const TRun run = Pack(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // A single newline in stderr means exactly one message line.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(ReadFileBytes(Output), "old release");
        // The output folder must hold only the old release, with no scratch entry beside it.
        EXPECT_EQ(
            std::distance(fs::directory_iterator(Output.parent_path()), fs::directory_iterator()),
            1);
        EXPECT_TRUE(fs::is_empty(Temp));
    }
}

TEST_F(TarvelPack, OutputsWhoseReplacementWouldDestroySomethingAreRefusedBeforeAnyWork) {
    // A FIFO, a symlink, a folder, the inputs themselves and paths inside the input folders are
    // outputs that must not be replaced.
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(Params, Dir / "link");
    const fs::path inFolder = Update / "Upd1.0.2.0" / "000_prepare.sql";
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {Output.parent_path(), "не звичайним файлом"},
        {Dir / "fifo", "не звичайним файлом"},
        {Dir / "link", "не звичайним файлом"},
        {Params, "вхідним файлом"},
        {Verifier, "вхідним файлом"},
        {inFolder, "у вхідній папці"},
        {Update / "Upd1.0.2.0" / "new", "у вхідній папці"},
        {Scripts / "release", "у вхідній папці"},
    };
    for (const auto& [output, message] : cases) {
        SCOPED_TRACE(output);
        // Content before the run, or empty for anything that is not a regular file, to compare
        // after the refusal.
        const std::string before = fs::is_regular_file(output) ? ReadFileBytes(output) : "";
        std::vector<std::string> arguments = FullArguments();
        arguments.push_back("--output=" + output.string());
        const TRun run = Pack(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(fs::is_regular_file(output) ? ReadFileBytes(output) : "", before);
        // The refusal comes before any work, so nothing appears in the output folder.
        EXPECT_TRUE(fs::is_empty(Output.parent_path()));
        // The new file inside the update folder must not have been created.
        EXPECT_FALSE(fs::exists(Update / "Upd1.0.2.0" / "new"));
    }
    // The FIFO and the link are still there, of the same type as before.
    EXPECT_EQ(fs::status(Dir / "fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(Dir / "link"));
}

TEST_F(TarvelPack, UpdateFolderLinksAndNamesThatDoNotBelongAreRefusedByName) {
    const fs::path outside = Dir / "outside.sql";
    WriteFileBytes(outside, "select 'outside';");
    struct TCase {
        std::string Name;
        std::function<void(const fs::path&)> Make;
    };
    // Each case adds one offending entry to a fresh update folder: a link leading out of it, a
    // broken link, a folder link, a name with backslashes that would climb out once stored, a
    // folder that is not an Upd folder, and two Upd folders the program refuses.
    const std::vector<TCase> cases = {
        {"Upd1.0.2.0/010_out.sql", [&](const fs::path& at) { fs::create_symlink(outside, at); }},
        {"Upd1.0.2.0/020_gone.sql",
         [&](const fs::path& at) { fs::create_symlink(Dir / "none.sql", at); }},
        {"Upd1.0.2.0/Linked",
         [&](const fs::path& at) { fs::create_directory_symlink(Dir.Path(), at); }},
        {"..\\..\\evil.sql", [&](const fs::path& at) { WriteFileBytes(at, "evil"); }},
        {"Upd1.0.2.0/docs/readme.txt",
         [&](const fs::path& at) {
             fs::create_directories(at.parent_path());
             WriteFileBytes(at, "notes");
         }},
        {"Upd1.0.2.0/Upd1.0.2/a.sql",
         [&](const fs::path& at) {
             fs::create_directories(at.parent_path());
             WriteFileBytes(at, "a");
         }},
        {"Upd1.0.x.0/a.sql",
         [&](const fs::path& at) {
             fs::create_directories(at.parent_path());
             WriteFileBytes(at, "a");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        c.Make(Update / c.Name);
        const TRun run = Pack(FullArguments());
        EXPECT_EQ(run.ExitCode, 2);
        // The error must name the offending entry as written.
        EXPECT_NE(run.Err.find(c.Name), std::string::npos) << run.Err;
        EXPECT_TRUE(fs::is_empty(Output.parent_path()));
        // Removed so the next SetUp builds the folder without this case's entry.
        fs::remove_all(Update);
    }

    // A link to a file inside the folder packs that file under the link's own name.
    SetUp();
    // The relative target resolves inside the update folder, so the link is accepted.
    fs::create_symlink("../Upd1.0.9.3/Upd1.0.9.3.0/100_a.sql", Update / "Upd1.0.2.0" / "100_a.sql");
    const TRun run = Pack(FullArguments());
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TResourceBundle bundle(Output);
    TZipReader reader;
    // Opened from the resource in memory with the derived password.
    reader.Password = UpdateArchiveZipPassword(kPackagePassword);
    reader.OpenFromMemory(bundle.Read(kResPatch));
    // Both names must hold the linked file's content.
    for (const char* name : {"Upd1.0.2.0\\100_a.sql", "Upd1.0.9.3\\Upd1.0.9.3.0\\100_a.sql"}) {
        const auto index = reader.IndexOf(name);
        ASSERT_TRUE(index) << name;
        EXPECT_EQ(reader.ExtractToMemory(*index), "a");
    }
}

TEST_F(TarvelPack, ReadyArchivesWithEscapingNamesAreRefusedByName) {
    // A parent path, an absolute path and a folder that is not a version folder, each of which
    // must be refused with its name in the error.
    for (const std::string& name : {std::string("../escape.sql"), std::string("/abs.sql"),
                                    std::string("Upd1.0.2.0/docs/readme.txt")}) {
        SCOPED_TRACE(name);
        TZipWriter writer;
        // The file name comes from the entry name's length, which differs for each of the three
        // names.
        writer.ZipName = Dir / (std::to_string(name.size()) + ".zip");
        writer.Password = UpdateArchiveZipPassword(kPackagePassword);
        writer.Pack({TZipSource::FromData("Init.ini", "<TYPE>1</TYPE>"),
                     TZipSource::FromData(name, "select 1;")});
        std::vector<std::string> arguments = FullArguments();
        // Elements 4 and 5 are --update-folder and its value in FullArguments; dropping them
        // leaves the archive as the only source.
        arguments.erase(arguments.begin() + 4, arguments.begin() + 6);
        arguments.push_back("--update-archive=" + writer.ZipName.string());
        const TRun run = Pack(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(name), std::string::npos) << run.Err;
        EXPECT_TRUE(fs::is_empty(Output.parent_path()));
    }
}

TEST_F(TarvelPack, WorkHappensInAPrivateFolderThatATerminatedBuildLeavesBehindNothingOf) {
    // 40 MiB of pseudo-random bytes barely compress, so the build runs long enough to be caught
    // while it works; the fixed seed makes each run the same.
    std::string noise(40 << 20, '\0');
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    WriteFileBytes(Update / "Upd1.0.2.0" / "big.bin", noise);
    WriteFileBytes(Output, "old release");

    // fork and execv give the test the child's pid, so it can signal the child in the middle of
    // the build.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child only, so the test process keeps its own TMPDIR.
        setenv("TMPDIR", Temp.c_str(), 1);
        std::vector<std::string> arguments = FullArguments();
        std::vector<char*> argv = {const_cast<char*>(TARVEL_PACK_PROGRAM)};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(TARVEL_PACK_PROGRAM, argv.data());
        // If execv fails, _exit skips the test program's exit handlers and leaves 127 as the
        // child's status.
        _exit(127);
    }
    fs::path scratch;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls for up to 30 seconds for any entry beside Output in its folder, which is taken as the
    // build's scratch folder.
    while (scratch.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(Output.parent_path()))
            if (entry.path() != Output)
                scratch = entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(scratch.empty());
    struct stat folder {};
    // lstat does not follow links, so the entry itself must be a real folder with mode 0700.
    EXPECT_EQ(lstat(scratch.c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // After SIGTERM mid-build the child must die of that signal, yet leave the old release, no
    // scratch folder and an empty TMPDIR.
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(ReadFileBytes(Output), "old release");
    EXPECT_EQ(std::distance(fs::directory_iterator(Output.parent_path()), fs::directory_iterator()),
              1);
    EXPECT_TRUE(fs::is_empty(Temp));
}

TEST_F(TarvelPack, TheReleaseModeFollowsTheUmask) {
    // Mask 027 removes group write and every permission for others from 0777, leaving 0750 for the
    // release. The old mask comes back at once, because umask is per process and the child
    // inherits it.
    const mode_t mask = umask(027);
    const TRun run = Pack(FullArguments());
    umask(mask);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(fs::status(Output).permissions(), static_cast<fs::perms>(0750));
}

// The check set goes onto a built library as its resources; a set the library could not read
// is refused with nothing written.
TEST_F(TarvelPack, WritesTheCheckSetOntoTheVerifierLibrary) {
    const fs::path rows = Dir / "xml_verifier.xml";
    const fs::path transform = Dir / "transform_file.xtr";
    const fs::path library = Dir / "out" / "Verifier.so";
    WriteFileBytes(rows, test::ShippedCheckRows({{"1", "select 1 as result", "1086"}}));
    WriteFileBytes(transform, test::ShippedTransform());
    const std::vector<std::string> arguments = {
        "--verifier-library", Verifier.string(),  "--check-rows", rows.string(),
        "--check-transform",  transform.string(), "--output",     library.string()};
    TRun run = Pack(arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The library's own bytes stay at the start, and the check set is added as resources named
    // xml_verifier and transform_file.
    EXPECT_EQ(ReadFileBytes(library).rfind("verifier library bytes", 0), 0u);
    EXPECT_EQ(TResourceBundle(library).Read("xml_verifier"), ReadFileBytes(rows));
    EXPECT_EQ(TResourceBundle(library).Read("transform_file"), ReadFileBytes(transform));

    // A library that carries a set already gets the new one instead.
    WriteFileBytes(rows, test::ShippedCheckRows({}));
    // Input and output are the same file here, and this mode accepts that.
    run = Pack({"--verifier-library", library.string(), "--check-rows", rows.string(),
                "--check-transform", transform.string(), "--output", library.string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Two resources, not four, so the earlier set was replaced; reading by the upper-case name
    // returns the new rows.
    EXPECT_EQ(TResourceBundle(library).Names().size(), 2u);
    EXPECT_EQ(TResourceBundle(library).Read("XML_VERIFIER"), ReadFileBytes(rows));

    const fs::path refused = Dir / "out" / "Refused.so";
    // Only the last field differs from the accepted row, and this set is refused with nothing
    // written.
    WriteFileBytes(rows, test::ShippedCheckRows({{"1", "select 1 as result", "10860"}}));
    run = Pack({"--verifier-library", Verifier.string(), "--check-rows", rows.string(),
                "--check-transform", transform.string(), "--output", refused.string()});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("Набір перевірок не прийнято"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(refused));

    // --runner belongs to the release mode and cannot be mixed with --verifier-library.
    run = Pack({"--verifier-library", Verifier.string(), "--runner", kRunner, "--output",
                refused.string()});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("--runner"), std::string::npos) << run.Err;
    // Only Verifier.so remains in the output folder, so neither refused output was created.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(library.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(TarvelPack, HelpExplainsEveryOption) {
    const TRun run = Pack({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    for (const char* option :
         {"--runner", "--params", "--update-folder", "--update-archive", "--verifier",
          "--service-scripts", "--product-name", "--file-version", "--company-name",
          "--file-description", "--output", "PackagePassword", "IsNeedVerify", "--verifier-library",
          "--check-rows", "--check-transform"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    // No arguments at all is an error, with exit code 2.
    EXPECT_EQ(Pack({}).ExitCode, 2);
}

} // namespace
} // namespace tarvel
