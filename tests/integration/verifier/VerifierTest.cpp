// The patch window's call into the Verifier library against the fixture's server: the library
// built by the build, carrying a check set written onto it, packed as a release resource and
// loaded by RunVerification. No Qt application runs here, so the library reports on the terminal
// (captured from stderr).
#include "DemoProduct.h"
#include "PgCluster.h"
#include "TempDir.h"
#include "VerifierRelease.h"
#include "core/FileUtils.h"
#include "core/StringUtils.h"
#include "db/OracleSession.h"
#include "runner/Verification.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

// These texts are compared byte for byte: the refusal headline, the heading of a library failure,
// and the warning printed when the database holds no program version.
const std::string kRefused = "Встановлена версія програми не задовольняє вимогам модифікації.";
const std::string kLibraryError = "Помилка зовнішньої бібліотеки валідації!";
const std::string kNoVersion = "В базі баних відсутня інформація про версію програми";

// A check in the PostgreSQL form: one row with result and res_data.
std::string Check(int result, const std::string& report) {
    // The report goes into the SQL literal without escaping, so reports used here contain no
    // single quote. For example, Check(1, "x") gives "select 1 as result, 'x' as res_data".
    return "select " + std::to_string(result) + " as result, '" + report + "' as res_data";
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one byte after each match, so matches may overlap: "aa" counts twice in
    // "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class VerifierCall : public ::testing::Test {
protected:
    // One cluster serves every test, and the tests change its rows, so each test resets what it
    // depends on.
    TPgCluster& Cluster = TPgCluster::Get();
    TTempDir Dir;
    // RunVerification unpacks the library into Work; VerifyRelease requires the folder to be empty
    // after every call.
    fs::path Work = Dir / "work";
    TOracleSession Session{TDbEngine::PostgreSQL};

    void SetUp() override {
        fs::create_directories(Work);
        const TPgLogon owner = Cluster.Owner();
        Session.LogonUsername = owner.User;
        Session.LogonPassword = owner.Password;
        Session.LogonDatabase = owner.LogonDatabase();
        SetProgramVersion("1.0.8.6");
    }

    void SetProgramVersion(const std::string& version) {
        // The row is deleted before the insert so the insert cannot clash on the primary key. An
        // empty version leaves no row at all.
        Cluster.ExecAsOwner("delete from dict_setting where setting_id = 'PROGRAM_VERSION_BROX'");
        if (!version.empty())
            Cluster.ExecAsOwner("insert into dict_setting values ('PROGRAM_VERSION_BROX', '" +
                                version + "')");
    }

    struct TOutcome {
        bool Passed = false;
        std::string Error;
        std::string Terminal; // what the library printed

        // Whether the terminal shows `text` (in the terminal's letters).
        bool Shows(const std::string& text) const {
            // Terminal holds the raw bytes written to stderr, so the expected text is first
            // converted to the terminal's encoding.
            return Terminal.find(ToConsoleText(text)) != std::string::npos;
        }
        std::size_t TimesShown(const std::string& text) const {
            return Count(Terminal, ToConsoleText(text));
        }
        std::size_t Position(const std::string& text) const {
            return Terminal.find(ToConsoleText(text));
        }
    };

    // One verification through a release that carries the library with these check rows.
    TOutcome Verify(const std::vector<TTestCheck>& checks) {
        // ShippedCheckRows turns the checks into a check set, and PackVerifierRelease writes a
        // release carrying the library with that set into the test's temporary folder.
        return VerifyRelease(PackVerifierRelease(Dir.Path(), ShippedCheckRows(checks)));
    }

    TOutcome VerifyRelease(const fs::path& release) {
        TOutcome outcome;
        {
            // The capture lives only inside this block, and its text is read before it goes out of
            // scope.
            TCapturedStderr terminal;
            outcome.Passed =
                RunVerification(true, Session, Work, TResourceBundle(release), outcome.Error);
            outcome.Terminal = terminal.Text();
        }
        // Nothing of the library stays behind, whatever the call did.
        EXPECT_TRUE(fs::is_empty(Work));
        return outcome;
    }
};

TEST_F(VerifierCall, FailingCheckOfTheInstalledVersionRefusesTheUpdate) {
    const TOutcome outcome = Verify({{"1", Check(1, "Звіт перевірки"), "1086"}});
    EXPECT_FALSE(outcome.Passed);
    // A failing check leaves Error empty, and VerificationRefusal turns an empty error into the
    // bare headline.
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(VerificationRefusal(outcome.Error), kRefused);
    // The heading line comes first, then the check's report on a line of its own.
    EXPECT_TRUE(outcome.Shows("[Верифікація бази]\nЗвіт перевірки\n")) << outcome.Terminal;
    EXPECT_EQ(outcome.TimesShown("Звіт перевірки"), 1u) << outcome.Terminal;
}

TEST_F(VerifierCall, ChecksOfOtherVersionsAndPassingChecksShowNothing) {
    const struct {
        const char* Name;
        std::string Version;
        std::vector<TTestCheck> Checks;
    } cases[] = {
        {"installed version 1.0.9.3", "1.0.9.3", {{"1", Check(1, "Звіт"), "1086"}}},
        {"check that passes", "1.0.8.6", {{"1", Check(0, "Звіт"), "1086"}}},
        {"empty check set", "", {}},
        {"the digits, not a number", "0.0.8.6", {{"1", Check(1, "Звіт"), "0086"}}},
    };
    // All cases share one fixture, so each sets its own installed version; an empty version
    // removes the setting. Every case must pass without printing anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetProgramVersion(c.Version);
        const TOutcome outcome = Verify(c.Checks);
        EXPECT_TRUE(outcome.Passed);
        EXPECT_EQ(outcome.Error, "");
        EXPECT_EQ(outcome.Terminal, "");
    }
}

TEST_F(VerifierCall, ChecksOfTheVersionRunInRowOrderAndEachFailureIsOneEntry) {
    // Only checks 1 and 4 should be shown: check 2 is for version 1093 and check 3 returns 0. The
    // "\r" inside check 1's report is expected on the terminal as "\n".
    const TOutcome outcome = Verify({{"1",
                                      Check(1, "Перший звіт"
                                               "\r"
                                               "другий рядок"),
                                      "1086"},
                                     {"2", Check(1, "Звіт іншої версії"), "1093"},
                                     {"3", Check(0, "Пройдена"), "1086"},
                                     {"4", Check(1, "Другий звіт"), "1086"}});
    EXPECT_FALSE(outcome.Passed);
    const std::size_t first = outcome.Position("Перший звіт\nдругий рядок");
    const std::size_t second = outcome.Position("Другий звіт");
    ASSERT_NE(first, std::string::npos) << outcome.Terminal;
    ASSERT_NE(second, std::string::npos) << outcome.Terminal;
    // The order on the terminal follows the order of the rows.
    EXPECT_LT(first, second);
    EXPECT_FALSE(outcome.Shows("Звіт іншої версії"));
    EXPECT_FALSE(outcome.Shows("Пройдена"));
}

TEST_F(VerifierCall, CheckTextReachesTheServerAsWritten) {
    // "on conflict do nothing" lets the row already be there from an earlier run, since the row is
    // never removed.
    Cluster.ExecAsOwner("insert into dict_setting values ('VERIFIER_TEST_NAME', 'Школа №1 <Ї>') "
                        "on conflict (setting_id) do nothing");
    // The check rows are 7-bit: "<" travels as "&lt;", Cyrillic as numeric references.
    const TOutcome outcome =
        Verify({{"1",
                 "select case when 1 < 2 and exists (select 1 from dict_setting where "
                 "setting_value = 'Школа №1 <Ї>') then 1 else 0 end as result, "
                 "'Знайдено' as res_data",
                 "1086"}});
    EXPECT_FALSE(outcome.Passed);
    // The report appears only if the check returned 1, so the "<" comparison and the Cyrillic
    // literal both reached the server intact.
    EXPECT_TRUE(outcome.Shows("Знайдено")) << outcome.Terminal;
}

TEST_F(VerifierCall, MissingProgramVersionWarnsOnceAndLetsTheRunGoOn) {
    // With no version row, the call passes after a single warning, and the failing check is never
    // shown.
    SetProgramVersion("");
    const TOutcome outcome = Verify({{"1", Check(1, "Звіт"), "1086"}});
    EXPECT_TRUE(outcome.Passed);
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.TimesShown(kNoVersion), 1u) << outcome.Terminal;
    EXPECT_FALSE(outcome.Shows("Звіт"));
}

TEST_F(VerifierCall, WrongLogonIsShownAsTheLibrarysOwnError) {
    // A logon the library cannot make is printed on the terminal but does not refuse the update.
    Session.LogonPassword = "wrong";
    const TOutcome outcome = Verify({{"1", Check(1, "Звіт"), "1086"}});
    EXPECT_TRUE(outcome.Passed);
    EXPECT_EQ(outcome.Error, "");
    EXPECT_TRUE(outcome.Shows("password authentication failed")) << outcome.Terminal;
    EXPECT_FALSE(outcome.Shows("Звіт"));
}

TEST_F(VerifierCall, MalformedCheckSetIsShownAndLeavesNoFile) {
    const struct {
        const char* Name;
        std::string Rows;
        std::string Shown;
    } cases[] = {
        {"not XML", "<ROWDATA><ROW>", "xml_verifier.xml"},
        {"version wider than four", ShippedCheckRows({{"1", Check(1, "x"), "10860"}}),
         "PROG_VERSION"},
        {"id wider than one", ShippedCheckRows({{"12", Check(1, "x"), "1086"}}), "ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutcome outcome = VerifyRelease(PackVerifierRelease(Dir.Path(), c.Rows));
        EXPECT_TRUE(outcome.Passed);
        EXPECT_TRUE(outcome.Shows(c.Shown)) << outcome.Terminal;
        // These are the files a check set unpacks to in the release's lib folder; none may stay
        // after a malformed set.
        EXPECT_FALSE(fs::exists(Dir / "lib" / "xml_verifier.xml"));
        EXPECT_FALSE(fs::exists(Dir / "lib" / "transform_file.xtr"));
    }
}

TEST_F(VerifierCall, ErrorsThatEndTheCallRefuseWithTheirText) {
    const struct {
        const char* Name;
        std::string Version;
        std::string Check;
        std::string Message;
    } cases[] = {
        {"check raises", "1.0.8.6", "select 1 / 0 as result, 'x' as res_data", "division by zero"},
        {"version that is not a number", "1.0.8.x", Check(1, "x"), "108x"},
        {"check without a verdict", "1.0.8.6", "select null::integer as result, 'x' as res_data",
         "result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetProgramVersion(c.Version);
        const TOutcome outcome = Verify({{"1", c.Check, "1086"}});
        EXPECT_FALSE(outcome.Passed);
        const std::string refusal = VerificationRefusal(outcome.Error);
        // rfind with position 0 returns 0 only when the refusal starts with this prefix. The parts
        // are joined by "\r\n"; the server's or library's own message follows and is checked next.
        EXPECT_EQ(refusal.rfind(kRefused + "\r\n\r\n" + kLibraryError +
                                    "\r\nВалідація викликала неочікувану помилку:\r\n",
                                0),
                  0u)
            << refusal;
        EXPECT_NE(refusal.find(c.Message), std::string::npos) << refusal;
        // These errors end the call before any verdict, so the verification heading is never
        // printed.
        EXPECT_FALSE(outcome.Shows("Верифікація бази"));
    }
}

TEST_F(VerifierCall, LibraryWithoutTheEntryPointIsRefused) {
    const fs::path release = Dir / "release";
    // The build provides a library that lacks the entry point; the refusal text must match
    // exactly.
    WriteReleaseCarrying(release, TARVEL_LIBRARY_WITHOUT_EXPORT);
    const TOutcome outcome = VerifyRelease(release);
    EXPECT_FALSE(outcome.Passed);
    EXPECT_EQ(VerificationRefusal(outcome.Error),
              kRefused + "\r\n\r\n" + kLibraryError + "\r\nМетод перевірки не знайдено.");
}

TEST_F(VerifierCall, NoVerificationWritesNothing) {
    // The release carries no library at all: asking for one would raise.
    const fs::path release = Dir / "release";
    // A release of plain bytes has no library in it, so the call can pass only if it never reads
    // the bundle.
    WriteFileBytes(release, "program");
    std::string error = "old";
    // With verification off, the call returns true and clears the error it was given ("old").
    EXPECT_TRUE(RunVerification(false, Session, Work, TResourceBundle(release), error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(fs::is_empty(Work));
}

TEST_F(VerifierCall, DemoCheckListsClassesThatBreakTheComingUniqueKey) {
    // The freshly loaded demo has no duplicate classes, so the demo's check passes silently.
    LoadDemoSchema(Cluster);
    const fs::path release = Dir / "release";
    WriteReleaseCarrying(release, DemoVerifierFile());

    TOutcome outcome = VerifyRelease(release);
    EXPECT_TRUE(outcome.Passed) << outcome.Terminal;
    EXPECT_EQ(outcome.Terminal, "");

    // The two rows add a second entry for the classes 5-Б and 6-А in 2026, so the check reports
    // both as written twice.
    Cluster.ExecAsOwner("insert into school_class values (7, '5-Б', 2026), (8, '6-А', 2026)");
    outcome = VerifyRelease(release);
    EXPECT_FALSE(outcome.Passed);
    for (const char* part :
         {"/Назва перевірки/", "Неможна запускати патч на модифікацію, оскільки:",
          "\"5-Б\"\nКлас записано в довіднику класів 2 рази на 2026", "\"6-А\"\n",
          "/Дії по виправленню/"})
        EXPECT_TRUE(outcome.Shows(part)) << part << "\n" << outcome.Terminal;
    // A class without a duplicate must not be listed.
    EXPECT_FALSE(outcome.Shows("\"5-А\""));
    // The schema is loaded again so later tests do not see the added rows.
    LoadDemoSchema(Cluster);
}

} // namespace
} // namespace tarvel::test
