/*
 * Implements the ReleaseRunTest fixture. SetUp makes sure the server is up, loads the demo schema,
 * copies the demo update folder, creates the errors and tmp folders under the work folder and
 * writes the machine configuration. Each run packs a fresh release from the update folder as it
 * stands, waits until the owner's sessions have ended and starts the release with the fixture's
 * environment merged with the caller's. Afterwards the inspection helpers read the cluster and the
 * folders, and Dump and InstalledVersion first restart the server if a run left it stopped. Shown
 * maps the Cyrillic І/і to the Latin letters the terminal prints.
 */
#include "ReleaseRun.h"

#include "DemoProduct.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/Process.h"
#include "core/ZipReader.h"
#include "tarvel-pack/ReleaseBuilder.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace tarvel::test {

namespace fs = std::filesystem;

namespace {

// Gives a path to the server account when the tests run as root.
void OpenToServer(const fs::path& folder) {
    // The owner keeps full access while group and others get execute only, so the server account
    // can pass through the folder but cannot list it.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

} // namespace

// Each occurrence is replaced, and the search resumes at the replacement. The one-byte Latin
// letter cannot match again, so the loop ends. For example, "Звіти" becomes "Звiти".
std::string Shown(std::string text) {
    for (const auto& [from, to] : {std::pair{"І", "I"}, std::pair{"і", "i"}})
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, std::string(from).size(), to);
    return text;
}

// The server has to be running before the schema loads. The configuration is written last because
// it uses ConfigFile and the cluster's paths.
void ReleaseRunTest::SetUp() {
    EnsureServerRunning();
    LoadDemoSchema(Cluster);
    Update.CopyFrom(DemoUpdateDir());
    OpenToServer(Work.Path());
    ErrorDir = Work / "errors";
    TmpDir = Work / "tmp";
    fs::create_directories(ErrorDir);
    fs::create_directories(TmpDir);
    ConfigFile = Work / "InstalledComponents.ini";
    WriteMachineConfig();
}

// A run such as the /bin/false start can leave the server stopped, so TearDown brings it back up
// for the next test.
void ReleaseRunTest::TearDown() {
    EnsureServerRunning();
}

// The configuration is an INI file: [SERVER] PATH holds the data directory, and [SERVICE] holds
// the name and the start, stop and status command lines. An empty start argument falls back to the
// cluster's start command, while WriteMachineConfig("/bin/false") writes Start=/bin/false.
void ReleaseRunTest::WriteMachineConfig(const std::string& start) {
    WriteFileBytes(ConfigFile, "[SERVER]\nPATH=" + Cluster.DataDir() +
                                   "\n[SERVICE]\nName=tarvel-test\nStart=" +
                                   (start.empty() ? Cluster.ControlCommandLine("start") : start) +
                                   "\nStop=" + Cluster.ControlCommandLine("stop") +
                                   "\nStatus=" + Cluster.ControlCommandLine("status") + "\n");
}

// The release is rebuilt on every call, so files the test wrote into Update after SetUp are
// included. Any earlier output file is removed first.
fs::path ReleaseRunTest::PackRelease() {
    TReleaseOptions options;
    options.Runner = TARVEL_PROGRAM;
    options.UpdateFolder = Update.Path();
    options.Params = DemoParamsFile();
    options.ServiceScripts = DemoSourceDir() / "service";
    options.Verifier = DemoVerifierFile();
    options.Output = Work / "velmora-release";
    fs::remove(options.Output);
    BuildRelease(options);
    return options.Output;
}

// TARVEL_RUN=yes makes the run unattended. TMPDIR points the runner's working folders at TmpDir,
// where LeftWorkingFolders looks.
std::map<std::string, std::string> ReleaseRunTest::Environment() const {
    return {{"TARVEL_FACE", "terminal"},
            {"TARVEL_RUN", "yes"},
            {"TARVEL_MACHINE_CONFIG", ConfigFile.string()},
            {"TARVEL_ERROR_DIR", ErrorDir.string()},
            {"TMPDIR", TmpDir.string()}};
}

// The caller's variables override the defaults by name. For example, {"TARVEL_RUN", ""} sets the
// variable to empty rather than removing it. The run starts in the work folder with a 600-second
// limit.
TProgramResult ReleaseRunTest::RunRelease(const std::vector<std::string>& arguments,
                                          const std::map<std::string, std::string>& environment) {
    const fs::path release = PackRelease();
    EXPECT_TRUE(WaitUntilOwnerSessionsEnd());
    std::map<std::string, std::string> env = Environment();
    for (const auto& [name, value] : environment)
        env[name] = value;
    return RunProgram(release, {arguments, Work.Path(), env, std::chrono::seconds(600)});
}

TProcessResult ReleaseRunTest::RunTool(const std::string& tool,
                                       const std::vector<std::string>& arguments) const {
    // ToolCommand gives the program first and its leading arguments after it. The caller's
    // arguments are appended behind them, and the run is limited to two minutes.
    std::vector<std::string> argv = Cluster.ToolCommand(tool);
    TProcessRun run;
    run.Arguments.assign(argv.begin() + 1, argv.end());
    run.Arguments.insert(run.Arguments.end(), arguments.begin(), arguments.end());
    run.Timeout = std::chrono::minutes(2);
    return DefaultProcessRunner().Run(argv.front(), run);
}

// The query runs against the postgres database. It is polled 600 times at 100 ms intervals, about
// a minute, until the count comes back as "0".
bool ReleaseRunTest::WaitUntilOwnerSessionsEnd() {
    const std::string sessions =
        std::string("select count(*) from pg_stat_activity where usename = '") +
        TPgCluster::OwnerUser + "'";
    for (int i = 0; i < 600; ++i) {
        if (Cluster.QueryAsAdmin(sessions, "postgres") == "0")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void ReleaseRunTest::EnsureServerRunning() {
    // A run may leave the server stopped behind the fixture's back.
    if (!Cluster.RefreshRunning())
        Cluster.Start();
}

std::string ReleaseRunTest::Dump() {
    EnsureServerRunning();
    TPgLogon logon = Cluster.Admin();
    logon.Database = TPgCluster::OwnerDatabase;
    const TProcessResult dump = RunTool(
        "pg_dump", {"--schema=" + std::string(TPgCluster::OwnerUser), "-d", logon.ConnInfo()});
    EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
    // Newer pg_dump fences its script with a random key on every run; the rest is the schema.
    std::string text;
    std::istringstream lines(dump.Out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("\\restrict ", 0) != 0 && line.rfind("\\unrestrict ", 0) != 0)
            text += line + "\n";
    return text;
}

std::string ReleaseRunTest::InstalledVersion() {
    EnsureServerRunning();
    return Cluster.QueryAsAdmin(
        "select setting_value from velmora.dict_setting where setting_id = 'PROGRAM_VERSION'");
}

// Every entry of patch.pdt.out is appended as its name on one line, followed by its text converted
// from Windows-1251. Open runs on that path whether or not a failed run saved the file.
std::string ReleaseRunTest::SavedReportText() const {
    TZipReader reader;
    reader.Open(ErrorDir / "patch.pdt.out");
    std::string text;
    for (std::size_t i = 0; i < reader.Count(); ++i)
        text += reader.Entry(i).FileName + "\n" + Win1251ToUtf8(reader.ExtractToMemory(i)) + "\n";
    return text;
}

// The walk is recursive, so it lists the working folders and everything inside them. An empty
// result means the runner cleaned up after itself.
std::vector<fs::path> ReleaseRunTest::LeftWorkingFolders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(TmpDir))
        folders.push_back(entry.path());
    return folders;
}

} // namespace tarvel::test
