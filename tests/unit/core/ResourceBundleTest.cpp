/*
 * Tests resource bundles appended to executables and shared libraries. WriteResourceBundle appends
 * named blobs after a file's own bytes, and TResourceBundle finds them by name without regard to
 * case, reading them or saving them to a file. The tests cover byte-exact extraction by a helper
 * program and by a loaded library, replacement of an earlier bundle, errors that quote the
 * resource name, bounds checks on tampered bytes, files cut after opening, duplicate and
 * overlapping entries, and saves that leave the old target untouched when they fail.
 */
#include "core/ResourceBundle.h"

#include "RunProgram.h"
#include "TempDir.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"

#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// All 256 byte values, so the data includes NUL and every high byte.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// The fixed seed 42 makes equal sizes give equal bytes, so the expected content can be rebuilt
// later by calling again with the same size.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(ResourceBundleTest, BuiltProgramWritesBackEveryResourceByteForByte) {
    test::TTempDir dir;
    const fs::path program = dir / "release";
    // The bundle is appended to a copy, and the copy's size before the bundle is kept to check
    // replacement later.
    fs::copy_file(RESOURCE_ECHO_PROGRAM, program);
    const auto programSize = fs::file_size(program);
    // A 3 MiB file (3 << 20 bytes) is the source of the FromFile item.
    WriteFileBytes(dir / "verifier.src", RandomBytes(3 << 20));
    const std::vector<TResourceItem> items = {
        TResourceItem::FromData("PATCH", AllBytes() + RandomBytes(100000)),
        TResourceItem::FromData("PatchParams", "[Form]\r\nProgName='A \"B\"'\r\n"),
        TResourceItem::FromFile("PATCHVERIFIER", dir / "verifier.src"),
        TResourceItem::FromData("EMPTY", ""),
    };
    WriteResourceBundle(program, items);
    fs::create_directory(dir / "out");

    const fs::path out = dir / "out";
    test::TProgramResult run =
        test::RunProgram(program, {out, "patch", "PATCHPARAMS", "PatchVerifier", "Empty"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadFileBytes(dir / "out/patch"), items[0].Data);
    EXPECT_EQ(ReadFileBytes(dir / "out/PATCHPARAMS"), items[1].Data);
    EXPECT_EQ(ReadFileBytes(dir / "out/PatchVerifier"), ReadFileBytes(dir / "verifier.src"));
    EXPECT_EQ(ReadFileBytes(dir / "out/Empty"), "");

    // A second bundle replaces the first instead of stacking on it.
    WriteResourceBundle(program, {TResourceItem::FromData("Other", "x")});
    // The old bundle held over 3 MB; a size under programSize + 100 shows it was removed rather
    // than kept in front of the new one.
    EXPECT_LT(fs::file_size(program), programSize + 100);
    run = test::RunProgram(program, {out, "Other"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadFileBytes(dir / "out/Other"), "x");

    run = test::RunProgram(program, {out, "PatchParams"});
    // The replaced bundle no longer has PatchParams, so the program exits 1 with an error quoting
    // the name.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("\"PatchParams\" не знайдено"));
}

TEST(ResourceBundleTest, SharedLibraryReadsItsOwnBundle) {
    test::TTempDir dir;
    const fs::path library = dir / "Verifier.so";
    fs::copy_file(RESOURCE_MODULE_LIBRARY, library);
    const std::string checks = RandomBytes(70000);
    WriteResourceBundle(library, {TResourceItem::FromData("CHECKS", checks)});

    // SaveModuleResource is found by name; it must read the bundle appended to the library file
    // itself, returning 0 when it saves a resource and 1 when the name is missing.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto save =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(handle, "SaveModuleResource"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save("checks", (dir / "checks").c_str()), 0);
    EXPECT_EQ(save("missing", (dir / "missing").c_str()), 1);
    dlclose(handle);
    EXPECT_EQ(ReadFileBytes(dir / "checks"), checks);
}

TEST(ResourceBundleTest, MissingResourceNamesItself) {
    test::TTempDir dir;
    WriteFileBytes(dir / "plain", "no bundle here");
    WriteFileBytes(dir / "empty", "");
    // A file without a bundle and an empty file both count as having no resources, not as damaged;
    // only a missing file fails at construction.
    for (const char* file : {"plain", "empty"}) {
        TResourceBundle bundle(dir / file);
        EXPECT_FALSE(bundle.Contains("PATCH"));
        try {
            bundle.Read("Patch");
            ADD_FAILURE() << file;
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"Patch\" не знайдено")) << file;
        }
    }
    EXPECT_THROW(TResourceBundle(dir / "absent"), Exception);
}

// Base "0123456789", then blobs Alpha "abc" and Beta "defg": the directory starts at 17, the
// trailer at 62.
TEST(ResourceBundleTest, DamagedBundleRaisesInsteadOfReadingPastTheFile) {
    // Each case overwrites bytes at one offset so that a single bounds rule breaks. Reading Alpha
    // must then raise an error that names it and reports damage, instead of reading beyond the
    // file.
    const struct {
        const char* What;
        std::size_t Offset;
        std::string Bytes;
    } cases[] = {
        {"directory offset past the file", 70, std::string("\xE8\x03", 2)},
        {"directory offset before the bundle", 62, std::string("\x12", 1)},
        {"more entries than the directory holds", 78, std::string("\x03", 1)},
        {"unknown format", 82, std::string("\x02", 1)},
        {"entry larger than the bundle", 32, std::string("\xE8\x03", 2)},
        {"entry before the bundle", 24, std::string("\x05", 1)},
        {"name longer than the directory", 17, std::string("\xF4\x01", 2)},
    };
    for (const auto& c : cases) {
        test::TTempDir dir;
        const fs::path file = dir / "program";
        WriteFileBytes(file, "0123456789");
        WriteResourceBundle(file, {TResourceItem::FromData("Alpha", "abc"),
                                   TResourceItem::FromData("Beta", "defg")});
        // The untouched bundle reads correctly, so a later failure comes from the change alone.
        ASSERT_EQ(TResourceBundle(file).Read("beta"), "defg");
        std::string bytes = ReadFileBytes(file);
        // The offsets only hold for this exact 94-byte layout; any change to the format fails here
        // first.
        ASSERT_EQ(bytes.size(), 94u);
        bytes.replace(c.Offset, c.Bytes.size(), c.Bytes);
        WriteFileBytes(file, bytes);

        try {
            TResourceBundle(file).Read("Alpha");
            ADD_FAILURE() << c.What;
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"Alpha\"")) << c.What;
            EXPECT_THAT(e.what(), HasSubstr("пошкоджено")) << c.What;
        }
        // Writing again either refuses (the start of the old bundle is unknown) or replaces it.
        try {
            // When writing succeeds, the file must still start with the original 10-byte base, so
            // the damaged bundle was cut away rather than kept as part of the base.
            WriteResourceBundle(file, {TResourceItem::FromData("Alpha", "new")});
            EXPECT_EQ(TResourceBundle(file).Read("Alpha"), "new") << c.What;
            EXPECT_EQ(ReadFileBytes(file).substr(0, 10), "0123456789") << c.What;
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr("пошкоджено")) << c.What;
        }
    }
}

TEST(ResourceBundleTest, FileCutAfterTheDirectoryWasReadRaises) {
    test::TTempDir dir;
    const fs::path file = dir / "program";
    WriteFileBytes(file, "base");
    WriteResourceBundle(file, {TResourceItem::FromData("Big", RandomBytes(5000))});
    TResourceBundle bundle(file);
    // The file is cut to 100 bytes after the directory was read, well short of the 5000-byte blob,
    // so reads must fail instead of returning short data.
    fs::resize_file(file, 100);
    EXPECT_THROW(bundle.Read("Big"), Exception);
    EXPECT_THROW(bundle.SaveToFile("Big", dir / "out"), Exception);
}

TEST(ResourceBundleTest, OverlappingOrRepeatedResourcesAreDamage) {
    test::TTempDir dir;
    const fs::path file = dir / "program";
    // The first change renames "Two" to "one", a case-insensitive copy of "One". The second writes
    // 4 into the byte ten places before the name "Two", which the case names as an entry running
    // into the next.
    const std::vector<std::pair<const char*, std::function<void(std::string&, std::size_t)>>>
        cases = {{"repeated name",
                  [](std::string& bytes, std::size_t two) { bytes.replace(two, 3, "one"); }},
                 {"running into the next",
                  [](std::string& bytes, std::size_t two) { bytes[two - 2 - 8] = 4; }}};
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        WriteFileBytes(file, "base");
        WriteResourceBundle(
            file, {TResourceItem::FromData("One", "abc"), TResourceItem::FromData("Two", "defg")});
        std::string bytes = ReadFileBytes(file);
        // rfind takes the last "Two", the one in the directory, since the blob data "abc" and
        // "defg" holds no such text.
        change(bytes, bytes.rfind("Two"));
        WriteFileBytes(file, bytes);
        const TResourceBundle bundle(file);
        EXPECT_THROW(bundle.Read("One"), Exception);
        EXPECT_THROW(bundle.SaveToFile("One", dir / "out"), Exception);
        // A save that throws must not create the output file.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// Fails every rename, as a file system that refuses the last step would.
class TRenameFails : public TFileSystemWrapper {
public:
    // Wraps the default file system and overrides only Rename; the message names the target the
    // way a real failure would.
    TRenameFails() : TFileSystemWrapper(DefaultFileSystem()) {}
    void Rename(const fs::path&, const fs::path& to) override {
        throw Exception(CannotCreateFileText(to) + ": refused");
    }
};

// The target must keep "old" when a save fails part way: first under a file size limit, then when
// the rename fails. A save that succeeds must keep the target's permissions.
TEST(ResourceBundleTest, AFailedSaveLeavesTheFileItWouldReplace) {
    test::TTempDir dir;
    const fs::path program = dir / "program";
    const fs::path target = dir / "target";
    WriteFileBytes(program, "base");
    WriteResourceBundle(program, {TResourceItem::FromData("Big", RandomBytes(300000))});
    const TResourceBundle bundle(program);
    const auto onlyTheTwoFiles = [&] {
        EXPECT_EQ(ReadFileBytes(target), "old");
        // Exactly two entries, program and target, so no partial or temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    };

    WriteFileBytes(target, "old");
    // The size limit is set in a child so the test process keeps writing freely. SIGXFSZ is
    // ignored so passing 100000 bytes makes the write fail instead of killing the child, and exit
    // code 3 means SaveToFile raised Exception.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            bundle.SaveToFile("Big", target);
            _exit(0);
        } catch (const Exception&) {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    onlyTheTwoFiles();

    TRenameFails refusing;
    EXPECT_THROW(bundle.SaveToFile("Big", target, refusing), Exception);
    onlyTheTwoFiles();

    // The target is set to 0600 before the save that succeeds, and the same mode is expected
    // afterwards.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    bundle.SaveToFile("Big", target);
    EXPECT_EQ(ReadFileBytes(target), RandomBytes(300000));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Names equal apart from case, and an empty name, are refused before anything is written, so the
// file keeps its original bytes.
TEST(ResourceBundleTest, RefusesDuplicateAndEmptyNames) {
    test::TTempDir dir;
    WriteFileBytes(dir / "program", "base");
    EXPECT_THROW(WriteResourceBundle(dir / "program", {TResourceItem::FromData("Patch", "1"),
                                                       TResourceItem::FromData("PATCH", "2")}),
                 Exception);
    EXPECT_THROW(WriteResourceBundle(dir / "program", {TResourceItem::FromData("", "1")}),
                 Exception);
    EXPECT_EQ(ReadFileBytes(dir / "program"), "base");
}

} // namespace
} // namespace tarvel
