// The demo release packed by the real tarvel-pack program, taken apart the way the runner does
// it and run by the update engine against the fixture's server.
#include "DemoProduct.h"
#include "PgCluster.h"
#include "RunProgram.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "core/CodePage.h"
#include "core/FileSystem.h"
#include "core/PatchExecutorParams.h"
#include "core/ResourceBundle.h"
#include "core/StringTableResource.h"
#include "core/UpdatePatchHelpers.h"
#include "core/ZipReader.h"
#include "db/Dialect.h"
#include "db/OracleSessionEx.h"
#include "engine/FrmUtilitesUpdateExecute.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

// The dialogs record whatever would be shown, and the work folder receives the packed release, the
// extracted patch and the engine's plug-in file.
TEST(DemoRelease, PackedByTarvelPackRunsEndToEnd) {
    TPgCluster& cluster = TPgCluster::Get();
    LoadDemoSchema(cluster);
    TScriptedDialogs dialogs;
    TTempDir work;

    // Any program serves as the runner here: the release's resources are what is under test.
    const fs::path release = work / "velmora-1.0.4.0";
    // The external pack program builds the release file; a nonzero exit stops the test and prints
    // the program's stderr.
    const TProgramResult pack =
        RunProgram(TARVEL_PACK, {"--runner", DefaultFileSystem().ProgramFile(), "--params",
                                 DemoParamsFile(), "--update-folder", DemoUpdateDir(),
                                 "--service-scripts", DemoSourceDir() / "service", "--verifier",
                                 DemoVerifierFile(), "--output", release});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;

    // The packed release is opened as a resource bundle, and its patch resource is written to
    // patch.pdt, which the engine's archive reads later on.
    const TResourceBundle bundle(release);
    bundle.SaveToFile(kResPatch, work / "patch.pdt");
    TPatchExecutorParams params;
    // Loading the parameters from the bundle must not leave a PatchParams.ini in the work folder.
    LoadPatchParams(params, work.Path(), bundle);
    EXPECT_FALSE(fs::exists(work / "PatchParams.ini"));

    TOracleSessionEx session(TDbEngine::PostgreSQL);
    session.LogonUsername = params.SchemeLogin;
    session.LogonPassword = params.SchemePassword;
    // Right after logon, each statement in the dialect's AfterLogon list runs with no bind values.
    session.AfterLogOn = [](TOracleSession& s) {
        for (const std::string& statement : s.Dialect().AfterLogon)
            s.Execute(statement, {});
    };
    session.SetConnected(true);

    // The engine is driven in the order open, check, select, execute. A failed version check stops
    // the test with the engine's message, and the selection must end at the release's own version.
    TfrmUtilitesUpdateExecute engine(session);
    engine.Archive.SetArchiveFile((work / "patch.pdt").string());
    engine.Archive.ArchivePassword = params.PackagePassword;
    engine.ServiceScripts = DecodeStringTable(bundle.Read(kResStringTable));
    engine.ModuleUserName = params.SchemeLogin;
    engine.PluginFile = work / "CurrentPatchPlugin.tmp";
    engine.OpenUpdateArchive();
    std::string message;
    ASSERT_TRUE(engine.CheckVersions(message)) << message;
    ASSERT_TRUE(engine.SelectVersions());
    EXPECT_EQ(engine.LastVersion(), "1.0.4.0");
    engine.ExecuteUpdate();

    // A clean run raises no engine errors and shows no dialogs, and the installed version in the
    // product's settings table moves to the release's version.
    EXPECT_FALSE(engine.HasErrors);
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_EQ(cluster.QueryAsAdmin("select setting_value from velmora.dict_setting"
                                   " where setting_id = 'PROGRAM_VERSION'"),
              "1.0.4.0");
    EXPECT_EQ(engine.ServiceScripts.at(1), "7");

    // The engine wrote this report archive. unzip -tq tests it quietly, and exit code 0 means
    // every entry passes its integrity check.
    const std::string report = engine.Archive.ReportFile;
    EXPECT_EQ(RunProgram("unzip", {"-tq", report}).ExitCode, 0);
    TZipReader reader;
    reader.Open(report);
    // The report holds exactly five entries. Entry 3 is the service scripts text, stored in
    // Windows-1251 and converted before it is searched. Entry 4 is empty.
    ASSERT_EQ(reader.Count(), 5u);
    EXPECT_NE(reader.Entry(3).FileName.find("ServiceScripts.txt"), std::string::npos);
    EXPECT_NE(Win1251ToUtf8(reader.ExtractToMemory(3)).find("/* 850_MOVE_INDEX.SQL */"),
              std::string::npos);
    EXPECT_EQ(reader.ExtractToMemory(4), "");
}

} // namespace
} // namespace tarvel::test
