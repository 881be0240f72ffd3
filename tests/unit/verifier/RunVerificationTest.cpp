// The caller side of the Verifier call over a library loader that tests can make fail; the
// library's entry point is a function of this test.
#include "TempDir.h"
#include "core/FileUtils.h"
#include "core/ResourceBundle.h"
#include "runner/Verification.h"
#include "verifier/VerifierApi.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// The text VerificationRefusal gives for an empty error. Any library error is appended after it.
const std::string kRefused = "Встановлена версія програми не задовольняє вимогам модифікації.";
// The header that begins every library failure, preceded by an empty line.
const std::string kLibraryError = "\r\n\r\nПомилка зовнішньої бібліотеки валідації!\r\n";

// What the fake entry point does on its next call.
struct TEntryScript {
    // When Raise is null, the fake returns Result; true stands for a failed check. Otherwise it
    // passes Raise to the error sink and returns false.
    bool Result = false;
    const char* Raise = nullptr;
    TVerifierLogon Seen{};
    // FakeRunVerifier copies the logon fields here so the logon test can compare them after the
    // call.
    std::string SeenUser, SeenDatabase, SeenEngine;
} gEntry;

// The loader hands this function out as "RunVerifier", so RunVerification calls it with the logon
// built from Session.
bool FakeRunVerifier(const TVerifierLogon* logon, TVerifierErrorSink onError, void* context) {
    gEntry.SeenUser = logon->User;
    gEntry.SeenDatabase = logon->Database;
    gEntry.SeenEngine = logon->Engine;
    if (gEntry.Raise) {
        onError(context, gEntry.Raise);
        return false;
    }
    return gEntry.Result;
}

class TFakeLoader : public ILibraryLoader {
public:
    bool Loads = true;
    bool HasEntry = true;
    bool Unloads = true;
    int Opened = 0, Closed = 0;
    bool FileExistedWhenOpened = false;

    void* Open(const fs::path& file) override {
        ++Opened;
        // Records whether the resource's bytes were already in the file when loading began. It
        // returns this as the handle, so Symbol can check it gets the same handle back.
        FileExistedWhenOpened = ReadFileBytes(file) == "library bytes";
        return Loads ? this : nullptr;
    }
    void* Symbol(void* library, const char* name) override {
        EXPECT_EQ(library, this);
        EXPECT_STREQ(name, "RunVerifier");
        return HasEntry ? reinterpret_cast<void*>(&FakeRunVerifier) : nullptr;
    }
    // Counts each close, and Unloads decides whether unloading succeeds.
    bool Close(void*) override {
        ++Closed;
        return Unloads;
    }
};

class RunVerificationTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    fs::path Work = Dir / "work";
    fs::path Release = Dir / "release";
    // Uses the PostgreSQL engine, which the library is expected to see as "postgresql".
    TOracleSession Session{TDbEngine::PostgreSQL};
    TFakeLoader Loader;

    void SetUp() override {
        fs::create_directories(Work);
        WriteFileBytes(Release, "program");
        // The release program carries the library as the resource "PatchVerifier", which
        // RunVerification writes into Work before loading it.
        WriteResourceBundle(Release, {TResourceItem::FromData("PatchVerifier", "library bytes")});
        Session.LogonUsername = "velmora";
        Session.LogonDatabase = "host=/run/db";
        // gEntry is global, so it is reset before each test.
        gEntry = {};
    }

    bool Run(std::string& error) {
        const bool passed =
            RunVerification(true, Session, Work, TResourceBundle(Release), error, Loader);
        // Work must be empty after every outcome, so the extracted library is removed whether the
        // call passed, failed or raised.
        EXPECT_TRUE(fs::is_empty(Work));
        return passed;
    }
};

TEST_F(RunVerificationTest, OutcomesOfTheCall) {
    const struct {
        const char* Name;
        bool Loads, HasEntry, Unloads, Result;
        const char* Raise;
        bool Passed;
        std::string Error;
    } cases[] = {
        {"no check failed", true, true, true, false, nullptr, true, ""},
        {"a check failed", true, true, true, true, nullptr, false, ""},
        {"not loadable", false, true, true, false, nullptr, false,
         kLibraryError + "Невдалось завантажити бібліотеку."},
        {"no entry point", true, false, true, false, nullptr, false,
         kLibraryError + "Метод перевірки не знайдено."},
        {"the call raised", true, true, true, false, "ERROR:  division by zero", false,
         kLibraryError + "Валідація викликала неочікувану помилку:\r\nERROR:  division by zero"},
        {"unloading failed after a clean call", true, true, false, false, nullptr, true,
         kLibraryError + "Невдалось вивантажити бібліотеку."},
        {"unloading failed after a raise", true, true, false, false, "x", false,
         kLibraryError + "Невдалось вивантажити бібліотеку."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Replacing Loader resets its counters, so Closed counts only this case. Closed is
        // expected to be 1 only when the load succeeded.
        Loader = {};
        Loader.Loads = c.Loads;
        Loader.HasEntry = c.HasEntry;
        Loader.Unloads = c.Unloads;
        gEntry = {};
        gEntry.Result = c.Result;
        gEntry.Raise = c.Raise;
        // The error starts as "old", which shows RunVerification overwrites it: with "" when
        // nothing went wrong, with the library message otherwise.
        std::string error = "old";
        EXPECT_EQ(Run(error), c.Passed);
        EXPECT_EQ(error, c.Error);
        EXPECT_TRUE(Loader.FileExistedWhenOpened);
        EXPECT_EQ(Loader.Closed, c.Loads ? 1 : 0);
    }
}

TEST_F(RunVerificationTest, LibraryReceivesTheSessionsLogon) {
    std::string error;
    Run(error);
    EXPECT_EQ(gEntry.SeenUser, "velmora");
    EXPECT_EQ(gEntry.SeenDatabase, "host=/run/db");
    EXPECT_EQ(gEntry.SeenEngine, "postgresql");
}

TEST_F(RunVerificationTest, WithoutVerificationNothingIsWrittenOrLoaded) {
    // The release now has no resources. Verification is off, so nothing is read from it, the
    // loader is never opened, and the call passes.
    WriteFileBytes(Release, "program without resources");
    std::string error = "old";
    EXPECT_TRUE(RunVerification(false, Session, Work, TResourceBundle(Release), error, Loader));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Loader.Opened, 0);
    EXPECT_TRUE(fs::is_empty(Work));
}

TEST_F(RunVerificationTest, LibraryFileThatCannotBeWrittenRaises) {
    std::string error;
    // Work points to a folder that does not exist, so writing the library throws before anything
    // is loaded.
    EXPECT_THROW(
        RunVerification(true, Session, Dir / "missing", TResourceBundle(Release), error, Loader),
        Exception);
    EXPECT_EQ(Loader.Opened, 0);
}

TEST(VerificationRefusalTest, TextFollowsTheRefusal) {
    // An empty error gives the plain refusal, and a library error is appended to it unchanged.
    EXPECT_EQ(VerificationRefusal(""), kRefused);
    EXPECT_EQ(VerificationRefusal(kLibraryError + "Метод перевірки не знайдено."),
              kRefused + kLibraryError + "Метод перевірки не знайдено.");
}

} // namespace
} // namespace tarvel
