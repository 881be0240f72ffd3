/*
 * End-to-end tests of a packed release's console mode. PackRelease builds an update archive from a
 * fixture folder and runs the packer program to produce a release file. Run starts that release,
 * or the bare runner, with given arguments in the temp folder under a fixed environment. Tests
 * compare stdout line by line through Lines and Shown with the banner, heading, command text and
 * ending parts joined by Concat. Other tests check extraction against the archive bytes, the
 * fall-back to window mode for any other arguments, and waiting for Enter on a pseudo-terminal.
 */
#include "RunProgram.h"
#include "TempDir.h"
#include "TestRelease.h"
#include "core/FileUtils.h"
#include "tarvel-pack/ReleaseBuilder.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvel {
namespace {

using test::RunProgram;
using test::TProgramResult;
namespace fs = std::filesystem;

// Both paths come from build definitions; Runner is also run bare, with no release packed onto it.
const fs::path Runner = TARVEL_PROGRAM;
const fs::path Packer = TARVEL_PACK_PROGRAM;

// The terminal has no Ukrainian "І"/"і"; the program prints them as Latin letters.
std::string Shown(std::string text) {
    // Every occurrence is replaced, searching on from the replaced spot; std::string(from).size()
    // is the letter's byte length, 2, so "Інформація" becomes "Iнформація".
    for (const auto& [from, to] : {std::pair{"І", "I"}, std::pair{"і", "i"}})
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, std::string(from).size(), to);
    return text;
}

std::vector<std::string> Shown(std::vector<std::string> lines) {
    for (std::string& line : lines)
        line = Shown(line);
    return lines;
}

// Splits on "\n" only: "a\nb\n" gives {"a", "b"}, while "a\nb" gives {"a"} and fails the check
// below; a CR before a break would stay in its line.
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = output.find('\n'); end != std::string::npos;
         start = end + 1, end = output.find('\n', start))
        lines.push_back(output.substr(start, end - start));
    EXPECT_EQ(start, output.size()) << "the last line must end with a line break";
    return lines;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> result;
    for (const auto& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// Window mode starts with the server check; no machine configuration names one here.
const std::string NoServerMessage =
    "Встановлення патчу можливе лише на компьютері зі встановленою БД \"КАРІОН\".";

// The product name with the file version in brackets, then the company name, as PackRelease passes
// them to the packer.
const std::vector<std::string> Banner = {"КАРІОН Оновлення [Версія 6.1.2.0]", "ТОВ Велмора"};

const std::vector<std::string> HelpHeading = {
    "", "", "Виконання операцій у консольному режимі.", "", "Інформація", ""};
const std::vector<std::string> HelpEnding = {"", "", "Для завершення натисніть [Enter]"};

class ConsoleMode : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test packs its own release with its own
    // payload in its own temporary folder.
    void SetUp() override {
        // Binary on purpose: zero bytes, line breaks, bytes above 0x7F.
        for (int i = 0; i < 70000; ++i)
            Payload.push_back(static_cast<char>((i * 7919) % 256));
    }
    // The release as a maker builds it: an update archive of a folder, packed onto the runner by
    // the tarvel-pack program.
    fs::path PackRelease(const std::string& caption, bool withVersion = true) {
        // The same text goes to BuildUpdateArchive and, as PackagePassword, into PatchParams.ini.
        const std::string packagePassword = "KARION0PACKAGE0PASSWORD0123456";
        test::WriteFiles(Folder / "update", {{"Init.ini", "<TYPE>1</TYPE>"},
                                             {"Upd6.1.2.0/01_tables.sql", "select 1;"},
                                             {"Upd6.1.2.0/payload.bin", Payload}});
        BuildUpdateArchive(Folder / "update", packagePassword, Archive);
        // The FormCaption given by the test goes into the params that the packer receives with
        // --params; ExtractWritesTheArchiveAndReplacesAnExistingFile shows its "#13#10" printed as
        // a line break.
        WriteFileBytes(Folder / "PatchParams.ini",
                       test::PatchParamsText({{"ProgName", "'\"КАРІОН\"'"},
                                              {"FormCaption", "'" + caption + "'"},
                                              {"SchemeLogin", "KARION"},
                                              {"PackagePassword", packagePassword},
                                              {"IsNeedVerify", "0"}}));
        // The help texts print this name in upper case, as PATCH_2024.RUN.
        const fs::path release = Folder / "Patch_2024.run";
        std::vector<std::string> arguments = {
            "--runner",         Runner.string(),  "--params", (Folder / "PatchParams.ini").string(),
            "--update-archive", Archive.string(), "--output", release.string()};
        // Without these arguments the release carries no version banner, which
        // WithoutVersionResourceOutputStartsWithTheEmptyLine relies on.
        if (withVersion)
            arguments.insert(arguments.end(),
                             {"--product-name", "КАРІОН Оновлення", "--file-version", "6.1.2.0",
                              "--company-name", "ТОВ Велмора"});
        test::TProgramRun pack;
        pack.Arguments = arguments;
        const TProgramResult packed = RunProgram(Packer, pack);
        // EXPECT rather than ASSERT: a failed pack is reported with the packer's stderr, and the
        // path is still returned.
        EXPECT_EQ(packed.ExitCode, 0) << packed.Err;
        return release;
    }

    TProgramResult Run(const fs::path& program, std::vector<std::string> arguments) {
        test::TProgramRun run;
        run.Arguments = std::move(arguments);
        run.WorkingFolder = Folder;
        // Every run gets the C.UTF-8 locale, and a machine configuration path that no test writes,
        // so no database server is configured.
        run.Environment = {{"LC_ALL", "C.UTF-8"},
                           {"TARVEL_MACHINE_CONFIG", (Folder / "no-machine-config.ini").string()}};
        TProgramResult result = RunProgram(program, run);
        // A timeout counts as a program that waited for input, which none of these runs may do.
        EXPECT_FALSE(result.TimedOut) << "the program waited for input";
        return result;
    }

    test::TTempDir Temp;
    // Folder refers into Temp, and Archive is built from Folder, so these members must stay
    // declared in this order.
    const fs::path& Folder = Temp.Path();
    const fs::path Archive = Folder / "update.zip";
    std::string Payload;
};

TEST_F(ConsoleMode, HelpListsTheCommandsWithTheVersionBanner) {
    const fs::path release = PackRelease("Оновлення");
    // Exit code 0 with nothing on stderr; the listing is compared byte for byte, trailing spaces
    // included.
    const TProgramResult dash = Run(release, {"-help"});
    EXPECT_EQ(dash.ExitCode, 0);
    EXPECT_EQ(dash.Err, "");
    EXPECT_EQ(Lines(dash.Out), Shown(Concat({Banner,
                                             HelpHeading,
                                             {"PATCH_2024.RUN -COMMAND [-PARAMS]", "",
                                              "Ключ -COMMAND одна з операцій: ",
                                              "  -HELP   інформація про режими роботи "
                                              "консольного режиму",
                                              "  -EXTRACT   видубуток файлу апдейту "},
                                             HelpEnding})));

    // The slash form must print exactly what the dash form printed.
    const TProgramResult slash = Run(release, {"/help"});
    EXPECT_EQ(slash.ExitCode, 0);
    EXPECT_EQ(slash.Out, dash.Out);
}

// Whether the program, with a terminal as its stdin, is still running after a while, and then
// ends with exit code 0 once Enter is typed.
struct TTerminalWait {
    bool WaitedForEnter = false;
    int ExitCode = -1;
};

TTerminalWait RunOnTerminal(const fs::path& program, const std::string& argument,
                            const fs::path& folder) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal; grantpt
    // and unlockpt must run before the child can open the slave side named by ptsname.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdin is the terminal; stdout is discarded, stderr stays the test's, and the child
    // starts in folder.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, ptsname(master), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string programText = program.string(), argumentText = argument;
    char* argv[] = {programText.data(), argumentText.data(), nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, programText.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    TTerminalWait result;
    // A program still running after half a second is taken as waiting for Enter.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    bool ended = waitpid(child, &status, WNOHANG) == child;
    result.WaitedForEnter = !ended;
    if (!ended) {
        // A "\n" written to the master side reaches the child's stdin as Enter; the child then has
        // up to 1000 × 10 ms = 10 s to end.
        EXPECT_EQ(write(master, "\n", 1), 1);
        for (int i = 0; i < 1000 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = waitpid(child, &status, WNOHANG) == child;
        }
    }
    if (!ended) {
        // A child still running is killed and reaped; ExitCode then stays -1, as it does for any
        // end other than a normal exit.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    if (ended && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}

TEST_F(ConsoleMode, OnATerminalHelpWaitsForEnterAndExtractDoesNot) {
    const fs::path release = PackRelease("Оновлення");
    const TTerminalWait help = RunOnTerminal(release, "-help", Folder);
    EXPECT_TRUE(help.WaitedForEnter);
    EXPECT_EQ(help.ExitCode, 0);

    const TTerminalWait extract = RunOnTerminal(release, "-extract", Folder);
    // -extract must end within half a second without any input and exit with 0.
    EXPECT_FALSE(extract.WaitedForEnter);
    EXPECT_EQ(extract.ExitCode, 0);
}

TEST_F(ConsoleMode, HelpForOneCommand) {
    const fs::path release = PackRelease("Оновлення");
    const std::vector<std::string> extractHelp = {
        "PATCH_2024.RUN -EXTRACT [-PARAMS]",
        "",
        "Команда видобутку файлу апдейту.",
        "",
        "Параметр \"назва файлу апдейту\":",
        " видобуток буде виконано у заданий параметром файл.",
        ""};
    const std::vector<std::string> helpHelp = {
        "PATCH_2024.RUN -HELP [-PARAMS]",
        "",
        "Інформація про можливості використання програми у консольному режимі.",
        "",
        "Без параметрів:",
        " друк списку доступних команд",
        "Параметр \"назва команди\":",
        " друк інформації про певну команду",
        "Параметр \"HELP\":",
        " друк цієї сторінки",
        ""};
    const auto notSupported = [](const std::string& name) {
        return std::vector<std::string>{
            "Команда " + name + " не підтримується.",
            "Скористайтесь командою HELP щоб дізнатись які команди доступні в командному "
            "режимі."};
    };
    // The second argument names a command: only "extract" and "help", written exactly so, select a
    // page. A prefix, upper case, "%s" or an empty name is echoed as the unsupported name; ""
    // gives "Команда  не підтримується." with two spaces.
    const struct {
        std::vector<std::string> Arguments;
        std::vector<std::string> Details;
    } cases[] = {
        {{"-help", "extract"}, extractHelp},
        {{"/help", "help"}, helpHelp},
        {{"-help", "-extract"}, notSupported("-extract")},
        {{"-help", "EXTRACT"}, notSupported("EXTRACT")},
        {{"-help", "%s"}, notSupported("%s")},
        {{"-help", ""}, notSupported("")},
    };
    for (const auto& c : cases) {
        const TProgramResult result = Run(release, c.Arguments);
        EXPECT_EQ(result.ExitCode, 0) << c.Arguments[1];
        EXPECT_EQ(Lines(result.Out), Shown(Concat({Banner, HelpHeading, c.Details, HelpEnding})))
            << c.Arguments[1];
    }
}

TEST_F(ConsoleMode, WithoutVersionResourceOutputStartsWithTheEmptyLine) {
    const fs::path release = PackRelease("Оновлення", false);
    // The release packed without version arguments and the bare runner must behave alike.
    for (const fs::path& program : {release, Runner}) {
        const TProgramResult result = Run(program, {"-help"});
        EXPECT_EQ(result.ExitCode, 0) << program;
        const std::vector<std::string> lines = Lines(result.Out);
        ASSERT_GE(lines.size(), 3u) << program;
        // With no banner, the first line is empty and the heading is the third line, after the two
        // empty lines that HelpHeading starts with.
        EXPECT_EQ(lines[0], "") << program;
        EXPECT_EQ(lines[2], Shown("Виконання операцій у консольному режимі.")) << program;
    }
}

TEST_F(ConsoleMode, ArgumentsNamingNoCommandStartTheWindowMode) {
    const fs::path release = PackRelease("Оновлення");
    // Each of these first arguments starts window mode: upper or mixed case, no prefix, a lone
    // dash, a double dash or an unknown command, even with "-help" second. Window mode prints
    // nothing on stdout, reports the missing server on stderr and exits with 0.
    const std::vector<std::string> cases[] = {
        {}, {"-HELP"}, {"-Help"}, {"help"}, {"-"}, {"/fast"}, {"/fast", "-help"}, {"--help"},
    };
    for (const auto& arguments : cases) {
        const std::string shown = arguments.empty() ? "(none)" : arguments[0];
        const TProgramResult result = Run(release, arguments);
        EXPECT_EQ(result.Out, "") << shown;
        EXPECT_THAT(result.Err, testing::HasSubstr(Shown(NoServerMessage))) << shown;
        EXPECT_EQ(result.ExitCode, 0) << shown;
    }
}

TEST_F(ConsoleMode, ExtractWritesTheArchiveAndReplacesAnExistingFile) {
    const fs::path release = PackRelease("Оновлення \"КАРІОН\"#13#10Версія 6.1");
    const fs::path target = Folder / "ціль з пропуском.pdt";
    // The target already exists with content of its own, so byte equality with the archive shows
    // it was replaced; its name holds a space and Cyrillic letters.
    WriteFileBytes(target, std::string(200000, 'x'));

    const TProgramResult result = Run(release, {"-extract", target.string()});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(Lines(result.Out),
              Shown(Concat({Banner,
                            {"", "Видубуток файлу апдейту ", "", "Оновлення \"КАРІОН\"",
                             "Версія 6.1", "", "Патч збережено в файл " + target.string()}})));
    EXPECT_TRUE(ReadFileBytes(target) == ReadFileBytes(Archive))
        << "the target must hold the archive byte for byte";
}

TEST_F(ConsoleMode, ExtractWithoutTargetWritesPatchPdtIntoTheCurrentFolder) {
    const fs::path release = PackRelease("Оновлення");
    // With no target, the archive goes to patch.pdt in the working folder that Run sets.
    const TProgramResult result = Run(release, {"/extract"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), Shown("Патч збережено в файл " + (Folder / "patch.pdt").string()));
    EXPECT_TRUE(ReadFileBytes(Folder / "patch.pdt") == ReadFileBytes(Archive));
}

TEST_F(ConsoleMode, LongLinesArePrintedWhole) {
    const fs::path release = PackRelease("Оновлення");
    // A 180-letter file name makes the final message long; it must still arrive as one line.
    const fs::path target = Folder / (std::string(180, 'a') + ".pdt");
    const TProgramResult result = Run(release, {"-extract", target.string()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), Shown("Патч збережено в файл " + target.string()));
}

TEST_F(ConsoleMode, ExtractThatCannotWriteReportsOnStderrAndExitsOne) {
    const fs::path release = PackRelease("Оновлення");
    // The folder "missing" is never created, so the write fails.
    const fs::path target = Folder / "missing" / "patch.pdt";
    const TProgramResult result = Run(release, {"-extract", target.string()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find(target.string()), std::string::npos) << result.Err;
    EXPECT_EQ(result.Out.find(Shown("Патч збережено")), std::string::npos) << result.Out;
    EXPECT_FALSE(fs::exists(target));

    // The bare runner carries no release at all.
    const TProgramResult bare = Run(Runner, {"-extract", (Folder / "bare.pdt").string()});
    EXPECT_EQ(bare.ExitCode, 1);
    // The error text must mention PATCHPARAMS, and no target file may be left behind.
    EXPECT_NE(bare.Err.find("PATCHPARAMS"), std::string::npos) << bare.Err;
    EXPECT_FALSE(fs::exists(Folder / "bare.pdt"));
}

} // namespace
} // namespace tarvel
