/*
 * Checks how CallPluginLibrary classifies plug-in libraries built for the tests: complete,
 * incomplete, lacking the export, missing, or killed by a signal. Each test points
 * TARVEL_PLUGIN_LOG at a per-process file, where the plug-ins write the arguments they receive.
 * The file is removed before and after each test, so the argument check at the end sees only its
 * own call.
 */
#include "engine/PluginLibrary.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

class PluginLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log = fs::temp_directory_path() / ("tarvel-plugin-" + std::to_string(::getpid()) + ".log");
        fs::remove(Log);
        setenv("TARVEL_PLUGIN_LOG", Log.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TARVEL_PLUGIN_LOG");
        fs::remove(Log);
    }
    fs::path Log;
};

TPluginOutcome Outcome(const fs::path& file) {
    return CallPluginLibrary(file, "u", "p", "").Outcome;
}

TEST_F(PluginLibraryTest, OutcomeOfEachKindOfLibrary) {
    EXPECT_EQ(Outcome(TARVEL_PLUGIN_COMPLETE), TPluginOutcome::Complete);
    EXPECT_EQ(Outcome(TARVEL_PLUGIN_INCOMPLETE), TPluginOutcome::Incomplete);
    EXPECT_EQ(Outcome(TARVEL_PLUGIN_WITHOUT_EXPORT), TPluginOutcome::NoExport);
    // A path with no file behind it must come back as NotLoaded rather than as an exception.
    EXPECT_EQ(Outcome(Log.string() + ".missing"), TPluginOutcome::NotLoaded);
}

TEST_F(PluginLibraryTest, CrashingLibraryIsReportedWithItsSignal) {
    const TPluginAnswer answer = CallPluginLibrary(TARVEL_PLUGIN_CRASH, "u", "p", "");
    EXPECT_EQ(answer.Outcome, TPluginOutcome::Crashed);
    EXPECT_EQ(answer.Failure, "сигнал 11 (Segmentation fault)");
}

// Every plug-in comes from the same path; one that stays loaded must not answer for the next.
TEST_F(PluginLibraryTest, EachCallLoadsTheLibraryAtThePathAfresh) {
    const fs::path file = Log.string() + ".so";
    // The second library reaches the very same path after the first is removed, so a loader that
    // kept the first one mapped would still answer Complete.
    fs::copy_file(TARVEL_PLUGIN_STAYS_LOADED, file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Outcome(file), TPluginOutcome::Complete);
    fs::remove(file);
    fs::copy_file(TARVEL_PLUGIN_INCOMPLETE, file);
    EXPECT_EQ(Outcome(file), TPluginOutcome::Incomplete);
    fs::remove(file);
}

TEST_F(PluginLibraryTest, PassesWindows1251TextsAndNullForEmpty) {
    ASSERT_EQ(CallPluginLibrary(TARVEL_PLUGIN_COMPLETE, "школа", "", "").Outcome,
              TPluginOutcome::Complete);
    // Empty arguments reach the library as null pointers, which the log shows as (null); the
    // non-empty one arrives converted to Windows-1251.
    EXPECT_EQ(ReadFileBytes(Log), Utf8ToWin1251("школа") + "\n(null)\n(null)\n");
}

} // namespace
} // namespace tarvel
