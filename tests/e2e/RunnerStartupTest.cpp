// The start-up of window mode through the real release program in the terminal face.
#include "ReleaseRun.h"
#include "core/FileUtils.h"

#include <gmock/gmock.h>

namespace tarvel::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The terminal face prints this heading once the window opens. Where the heading is absent, the
// window never opened.
const char* const kHeading = "== Модифікація Школа \"Velmora\" 1.0.4.0 ==";
// The runner's refusal when the machine configuration does not show the database server as
// installed.
const char* const kServerNotInstalled =
    "Встановлення патчу можливе лише на компьютері зі встановленою БД \"КАРІОН\".";

using RunnerStartupTest = ReleaseRunTest;

// Each argument runs in turn. The empty TARVEL_RUN overrides the fixture's "yes", so the run is
// not unattended, and nothing is installed.
TEST_F(RunnerStartupTest, FastAndHelpInCapitalsStartWindowMode) {
    for (const char* argument : {"/fast", "/HELP"}) {
        // Not unattended, no terminal: the face asks nothing it cannot answer and closes.
        const TProgramResult result = RunRelease({argument}, {{"TARVEL_RUN", ""}});
        EXPECT_EQ(result.ExitCode, 0) << argument << result.Err;
        EXPECT_THAT(result.Out, HasSubstr(Shown(kHeading))) << argument;
        EXPECT_THAT(
            result.Out,
            HasSubstr(Shown("Все готово для оновлення Школа \"Velmora\" до версії 1.0.4.0")));
    }
    EXPECT_EQ(InstalledVersion(), "1.0.2.0");
}

TEST_F(RunnerStartupTest, MarkerWithoutPathIsRefused) {
    // The [SERVER] section has FOLDER but no PATH. An attended run exits 0 and an unattended one
    // exits 5, and both print the refusal without opening the window.
    WriteFileBytes(ConfigFile, "[SERVER]\nFOLDER=/somewhere\n");
    for (const auto& [run, exitCode] : {std::pair{"", 0}, std::pair{"yes", 5}}) {
        const TProgramResult result = RunRelease({}, {{"TARVEL_RUN", run}});
        EXPECT_EQ(result.ExitCode, exitCode) << result.Err;
        EXPECT_THAT(result.Err, HasSubstr(Shown(kServerNotInstalled)));
        EXPECT_THAT(result.Out, Not(HasSubstr(Shown(kHeading))));
    }
}

TEST_F(RunnerStartupTest, FailedConnectionShowsItsMessageAndNeverTheWindow) {
    // PGPORT set to 1 makes the connection fail. The run exits 5 without the heading and without
    // leaving a working folder.
    const TProgramResult result = RunRelease({}, {{"PGPORT", "1"}});
    EXPECT_EQ(result.ExitCode, 5) << result.Err;
    EXPECT_THAT(result.Err, HasSubstr(Shown("Неможливо встановити з'єднання з БД")));
    EXPECT_THAT(result.Out, Not(HasSubstr(Shown(kHeading))));
    EXPECT_TRUE(LeftWorkingFolders().empty());
}

TEST_F(RunnerStartupTest, RefusedVersionExitsWithFiveUnattended) {
    // Setting the installed version to the release's own version makes the runner refuse.
    // Unattended, that refusal exits with code 5.
    Cluster.ExecAsOwner("update dict_setting set setting_value = '1.0.4.0' where setting_id = "
                        "'PROGRAM_VERSION'");
    const TProgramResult result = RunRelease();
    EXPECT_EQ(result.ExitCode, 5) << result.Err;
    EXPECT_THAT(result.Out,
                HasSubstr(Shown("На сервері БД вже встановлено Школа \"Velmora\" 1.0.4.0.")));
}

} // namespace
} // namespace tarvel::test
