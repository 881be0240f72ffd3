/*
 * Checks how TZipWriter and TZipReader behave, with Info-ZIP's zip and unzip as the outside
 * reference for archives going both ways. It covers how file lists with folders and masks expand,
 * how the directory names and orders entries, name lookup, replacing entries, passwords,
 * extraction that stays inside its destination, restored modes and times, bad checksums,
 * unreadable archives, progress and cancellation, and reporting of missing files. Across the
 * tests, a set handler is told about a failure and the pass goes on, while with the handler
 * cleared the same failure raises Exception. The fixture builds a small tree under src before each
 * test.
 */
#include "InfoZip.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

using test::TTempDir;
namespace fs = std::filesystem;

// Info-ZIP's `zip` or `unzip`, run in `folder`; its exit code.
int InfoZip(const char* program, std::vector<std::string> arguments, const fs::path& folder = {}) {
    // The helper runs in folder so that relative names such as "Extra/" or "link" are stored
    // exactly as given.
    return test::RunProgram(program, std::move(arguments), folder).ExitCode;
}

void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, text);
}

// Names are returned in whatever order the reader is currently set to.
std::vector<std::string> FullNames(const TZipReader& reader) {
    std::vector<std::string> names;
    for (const TZipEntry& entry : reader.Directory())
        names.push_back(entry.FullName());
    return names;
}

// Builds a name as the directory reports it: the path without its root and with backslashes. For
// example, /tmp/x/src/b.txt becomes tmp\x\src\b.txt.
std::string Backslashed(const fs::path& path) {
    std::string name = path.relative_path().string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

class ZipContract : public ::testing::Test {
protected:
    TTempDir Dir;
    fs::path Source = Dir / "src";
    fs::path Archive = Dir / "a.zip";

    // b.txt and skip.bin sit at the top. Sub holds a.sql, and Sub/deep holds d.sql, which is one
    // level lower.
    void SetUp() override {
        Put(Source / "b.txt", "bee");
        Put(Source / "Sub" / "a.sql", "select 1;");
        Put(Source / "Sub" / "deep" / "d.sql", "select 2;");
        Put(Source / "skip.bin", "not matched");
    }

    // The ASSERT here needs every source to be packed, one entry each.
    void PackData(const fs::path& archive, const std::vector<TZipSource>& sources,
                  const std::string& password = "") {
        TZipWriter writer;
        writer.ZipName = archive;
        writer.Password = password;
        ASSERT_EQ(writer.Pack(sources), sources.size());
    }
};

TEST_F(ZipContract, FilesListTakesFilesFoldersAndMasksWithOrWithoutPaths) {
    struct TCase {
        std::vector<std::string> Items;
        bool Recurse, StorePaths;
        std::vector<std::string> Names;
    };
    const std::string src = Source.string();
    // Case 0 has no .sql at the top and no recursion, so it packs nothing. Case 1 recurses and
    // finds both. Case 2 takes the folder Sub without recursing, giving a.sql but not deep/d.sql,
    // plus b.txt. Case 3 stores full paths. In case 4 the name and the mask both match b.txt,
    // which is packed once.
    const std::vector<TCase> cases = {
        {{src + "/*.sql"}, false, false, {}},
        {{src + "/*.sql"}, true, false, {"a.sql", "d.sql"}},
        {{src + "/Sub", src + "/b.txt"}, false, false, {"a.sql", "b.txt"}},
        {{src + "/Sub/*"},
         true,
         true,
         {Backslashed(Source / "Sub/a.sql"), Backslashed(Source / "Sub/deep/d.sql")}},
        {{src + "/b.txt", src + "/*.txt"}, false, true, {Backslashed(Source / "b.txt")}},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(n);
        TZipWriter writer;
        writer.ZipName = Dir / ("case" + std::to_string(n++) + ".zip");
        writer.FilesList = c.Items;
        writer.Recurse = c.Recurse;
        writer.StorePaths = c.StorePaths;
        EXPECT_EQ(writer.Zip(), c.Names.size());
        // When nothing matches, Zip returns 0 and leaves no archive file behind.
        if (c.Names.empty()) {
            EXPECT_FALSE(fs::exists(writer.ZipName));
            continue;
        }
        EXPECT_EQ(InfoZip("unzip", {"-tq", writer.ZipName}), 0);
        TZipReader reader;
        // Opening sorted by name makes the expected lists independent of the order the file system
        // lists directories in.
        reader.Open(writer.ZipName, TZipOrder::SortedByName);
        EXPECT_EQ(FullNames(reader), c.Names);
    }
}

TEST_F(ZipContract, DirectoryGivesBackslashFoldersInStoredAndCaseInsensitiveSortedOrder) {
    // Names are given with '/' and come back with '\\'. The 70000-byte entry is larger than the
    // others so that its size is checked in the directory.
    PackData(Archive,
             {TZipSource::FromData("zeta.ini", "z"), TZipSource::FromData("Upd1.0.2.0/b.sql", "b"),
              TZipSource::FromData("upd1.0.2.0/A.sql", "a"),
              TZipSource::FromData("Upd1.0.6.0/Upd1.0.6.0.1/x.sql", std::string(70000, 'x'))});
    // Folder entries, as Info-ZIP writes them, are not part of the directory.
    fs::create_directory(Dir / "Extra");
    // zip appends a folder entry "Extra/" to the same archive, yet the directory below still lists
    // only the four files.
    ASSERT_EQ(InfoZip("zip", {"-q", Archive, "Extra/"}, Dir.Path()), 0);
    EXPECT_EQ(InfoZip("unzip", {"-tq", Archive}), 0);

    TZipReader reader;
    reader.Open(Archive);
    EXPECT_EQ(FullNames(reader),
              (std::vector<std::string>{"zeta.ini", "Upd1.0.2.0\\b.sql", "upd1.0.2.0\\A.sql",
                                        "Upd1.0.6.0\\Upd1.0.6.0.1\\x.sql"}));
    // PathName is empty for a top-level entry and otherwise ends with a backslash. FullName is
    // PathName followed by FileName.
    EXPECT_EQ(reader.Entry(0).PathName, "");
    EXPECT_EQ(reader.Entry(3).PathName, "Upd1.0.6.0\\Upd1.0.6.0.1\\");
    EXPECT_EQ(reader.Entry(3).FileName, "x.sql");
    EXPECT_EQ(reader.Entry(3).UncompressedSize, 70000u);

    // The sort ignores case: "upd...\\A.sql" comes before "Upd...\\b.sql" because a < b. A plain
    // byte order would put "Upd" first, since 'U' is below 'u'.
    reader.SetOrder(TZipOrder::SortedByName);
    EXPECT_EQ(FullNames(reader),
              (std::vector<std::string>{"upd1.0.2.0\\A.sql", "Upd1.0.2.0\\b.sql",
                                        "Upd1.0.6.0\\Upd1.0.6.0.1\\x.sql", "zeta.ini"}));
}

TEST_F(ZipContract, ExtractsByIndexOrCaseInsensitiveNameFromFileOrMemory) {
    PackData(Archive, {TZipSource::FromData("Upd1.0.2.0/Init.INI", "<TYPE>1</TYPE>"),
                       TZipSource::FromData("data.bin", std::string("a\0b", 3))});
    TZipReader fromFile;
    fromFile.Open(Archive);
    TZipReader fromMemory;
    fromMemory.OpenFromMemory(ReadFileBytes(Archive));
    for (TZipReader* reader : {&fromFile, &fromMemory}) {
        // Lookup ignores case and accepts either separator, but it needs the full name: "init.ini"
        // alone gives an empty string rather than raising.
        EXPECT_EQ(reader->ExtractToMemory("upd1.0.2.0\\init.ini"), "<TYPE>1</TYPE>");
        EXPECT_EQ(reader->ExtractToMemory("UPD1.0.2.0/INIT.ini"), "<TYPE>1</TYPE>");
        EXPECT_EQ(reader->ExtractToMemory("init.ini"), "");
        // The bytes come back with the embedded NUL, from both the file and the in-memory copy.
        EXPECT_EQ(reader->ExtractToMemory(1), std::string("a\0b", 3));
    }
    // The old 1000-byte file is longer than the entry, so the check also proves that the output is
    // truncated and not written over in place.
    Put(Dir / "out.bin", std::string(1000, 'o'));
    fromFile.ExtractToFile(1, Dir / "out.bin");
    EXPECT_EQ(ReadFileBytes(Dir / "out.bin"), std::string("a\0b", 3));
}

// Each AddFromMemory call updates the archive on disk. The third call reuses the first name, so
// two entries remain and that name holds "again".
TEST_F(ZipContract, AddingFromMemoryKeepsEarlierEntriesAndReplacesOneOfTheSameName) {
    TZipWriter writer;
    writer.ZipName = Archive;
    writer.PackLevel = 9;
    writer.AddFromMemory("17082009143512Upd1.0.2.0.txt", "first");
    writer.AddFromMemory("17082009143513ServiceScripts.txt", "second");
    writer.AddFromMemory("17082009143512Upd1.0.2.0.txt", "again");
    EXPECT_EQ(InfoZip("unzip", {"-tq", Archive}), 0);
    TZipReader reader;
    reader.Open(Archive);
    ASSERT_EQ(reader.Count(), 2u);
    EXPECT_EQ(reader.ExtractToMemory("17082009143512Upd1.0.2.0.txt"), "again");
    EXPECT_EQ(reader.ExtractToMemory("17082009143513ServiceScripts.txt"), "second");
}

TEST_F(ZipContract, InfoZipEncryptedArchiveOpensWithItsPasswordAndReportsAWrongOne) {
    Put(Dir / "enc" / "Init.ini", "<TYPE>1</TYPE>");
    Put(Dir / "enc" / "Upd1.0.2.0" / "000_prepare.sql", std::string(5000, 's'));
    ASSERT_TRUE(
        test::InfoZipRefusingPassword(Archive, {"-r", "."}, Dir / "enc", "Pa+s_w", "wrong"));

    TZipReader reader;
    reader.Password = "Pa+s_w";
    reader.Open(Archive);
    EXPECT_EQ(reader.ExtractToMemory("Init.ini"), "<TYPE>1</TYPE>");
    EXPECT_TRUE(reader.Test());

    // A wrong password reaches OnBadPassword with the entry's index, and ExtractToMemory still
    // raises afterwards.
    reader.Password = "wrong";
    std::vector<std::size_t> rejected;
    reader.OnBadPassword = [&](std::size_t index) { rejected.push_back(index); };
    EXPECT_THROW(reader.ExtractToMemory("Init.ini"), Exception);
    EXPECT_EQ(rejected, std::vector<std::size_t>{*reader.IndexOf("Init.ini")});

    // An exception thrown by the handler comes out of Test as it is, not wrapped in Exception.
    reader.OnBadPassword = [](std::size_t) { throw EAbort(); };
    EXPECT_THROW(reader.Test(), EAbort);
    reader.OnBadPassword = nullptr;
    EXPECT_THROW(reader.Test(), Exception);
}

TEST_F(ZipContract, EncryptedArchiveOfTheWriterPassesInfoZipWithThePassword) {
    PackData(Archive,
             {TZipSource::FromData("Init.ini", "<TYPE>1</TYPE>"),
              TZipSource::FromData("Upd1.0.2.0/a.sql", std::string(3000, 'a'))},
             "Pa+s_w");
    EXPECT_EQ(InfoZip("unzip", {"-tq", "-P", "Pa+s_w", Archive}), 0);
    // A wrong password must make Info-ZIP fail, so the entries really depend on the password.
    EXPECT_NE(InfoZip("unzip", {"-tq", "-P", "other", Archive}), 0);
    TZipReader reader;
    reader.Open(Archive);
    EXPECT_TRUE(reader.Entry(0).Encrypted);
}

TEST_F(ZipContract, ExtractAllRebuildsTheTreeOverwritingAndRefusesEntriesLeavingIt) {
    // There are three escapes: a leading "..", a ".." that climbs past the top of the path, and an
    // absolute path. The archive also gets a symbolic link, which zip -y stores as a link.
    PackData(Archive,
             {TZipSource::FromData("data/base/1.dat", "new"),
              TZipSource::FromData("top.conf", "conf"), TZipSource::FromData("../escaped.txt", "x"),
              TZipSource::FromData("data/../../escaped2.txt", "x"),
              TZipSource::FromData("/abs/escaped3.txt", "x")});
    fs::create_symlink("/etc/hostname", Dir / "link");
    ASSERT_EQ(InfoZip("zip", {"-qy", Archive, "link"}, Dir.Path()), 0);

    const fs::path dest = Dir / "dest";
    // The existing file is longer than the new data, so "new" proves the file was fully replaced.
    Put(dest / "data/base/1.dat", "old and longer");
    TZipReader reader;
    reader.Open(Archive);
    std::vector<std::string> skipped;
    reader.OnSkippingFile = [&](TSkipReason reason, const std::string& name) {
        EXPECT_EQ(reason, TSkipReason::srUnsafePath);
        skipped.push_back(name);
    };
    // Only the two entries that stay inside dest are written. Skipped names are reported with
    // backslashes, and the link is skipped as srUnsafePath too.
    EXPECT_EQ(reader.ExtractAll(dest), 2u);
    EXPECT_EQ(ReadFileBytes(dest / "data/base/1.dat"), "new");
    EXPECT_EQ(ReadFileBytes(dest / "top.conf"), "conf");
    EXPECT_EQ(skipped, (std::vector<std::string>{"..\\escaped.txt", "data\\..\\..\\escaped2.txt",
                                                 "\\abs\\escaped3.txt", "link"}));
    EXPECT_FALSE(fs::exists(Dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(Dir.Path().parent_path() / "escaped2.txt"));
    EXPECT_FALSE(fs::exists(dest / "link"));
    EXPECT_FALSE(fs::exists("/abs/escaped3.txt"));

    reader.OnSkippingFile = nullptr;
    // With no handler, the first refused entry raises.
    EXPECT_THROW(reader.ExtractAll(dest), Exception);
}

TEST_F(ZipContract, ExtractAllNeverWritesThroughLinksAlreadyInTheDestination) {
    // The archive holds one entry under a relative link, one under an absolute link, one plain
    // entry and one whose folder name is taken by a regular file. The Info-ZIP folder entry
    // sub/made/ also lies under the relative link.
    PackData(Archive, {TZipSource::FromData("sub/x.txt", "through a link"),
                       TZipSource::FromData("real/deep/y.txt", "through a deeper link"),
                       TZipSource::FromData("real/z.txt", "stays"),
                       TZipSource::FromData("file/w.txt", "under a file")});
    fs::create_directories(Dir / "tree" / "sub" / "made");
    ASSERT_EQ(InfoZip("zip", {"-q", Archive, "sub/made"}, Dir / "tree"), 0);

    const fs::path dest = Dir / "dest";
    const fs::path outside = Dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(dest / "real");
    // dest/sub points outside through a relative target, and real/deep through an absolute one, so
    // both forms of link are covered.
    fs::create_directory_symlink("../outside", dest / "sub");
    fs::create_directory_symlink(outside, dest / "real" / "deep");
    Put(dest / "file", "a file, no folder");

    TZipReader reader;
    reader.Open(Archive);
    std::vector<std::pair<TSkipReason, std::string>> skipped;
    reader.OnSkippingFile = [&](TSkipReason reason, const std::string& name) {
        skipped.emplace_back(reason, name);
    };
    // Only real/z.txt is written. outside stays empty and dest/sub is still a link, so nothing was
    // written through it and it was not replaced.
    EXPECT_EQ(reader.ExtractAll(dest), 1u);
    EXPECT_EQ(ReadFileBytes(dest / "real" / "z.txt"), "stays");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(dest / "sub"));
    using R = TSkipReason;
    // The folder entry is expected first even though it was added last. A folder name taken by a
    // file counts as srCreateError, not srUnsafePath.
    EXPECT_EQ(skipped, (std::vector<std::pair<TSkipReason, std::string>>{
                           {R::srUnsafePath, "sub\\made\\"},
                           {R::srUnsafePath, "sub\\x.txt"},
                           {R::srUnsafePath, "real\\deep\\y.txt"},
                           {R::srCreateError, "file\\w.txt"}}));

    reader.OnSkippingFile = nullptr;
    EXPECT_THROW(reader.ExtractAll(dest), Exception);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ZipContract, WholeTreesComeBackWithEmptyFoldersModesAndTimes) {
    fs::create_directories(Source / "empty" / "inner");
    // Modes of 0700 on the empty folder and 0600 on b.txt differ from the usual defaults, so
    // restored modes can be told apart. The time is set 50 hours back for the same reason.
    fs::permissions(Source / "empty", fs::perms::owner_all);
    fs::permissions(Source / "b.txt", fs::perms::owner_read | fs::perms::owner_write);
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(50);
    fs::last_write_time(Source / "b.txt", stamp);
    TZipWriter writer;
    writer.ZipName = Archive;
    writer.FilesList = {Source.string()};
    writer.Recurse = true;
    // The four files are counted; the empty folders are not, yet they must come back from
    // ExtractAll.
    EXPECT_EQ(writer.Zip(), 4u);
    EXPECT_EQ(InfoZip("unzip", {"-tq", Archive}), 0);

    TZipReader reader;
    reader.Open(Archive);
    EXPECT_EQ(reader.Count(), 4u);
    const fs::path dest = Dir / "dest";
    EXPECT_EQ(reader.ExtractAll(dest), 4u);
    const fs::path back = dest / Source.relative_path();
    EXPECT_TRUE(fs::is_directory(back / "empty" / "inner"));
    EXPECT_EQ(fs::status(back / "empty").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(back / "b.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // ZIP keeps times to two seconds.
    const auto drift = fs::last_write_time(back / "b.txt") - stamp;
    EXPECT_LE(std::chrono::abs(drift), std::chrono::seconds(2));
}

TEST_F(ZipContract, TestFindsAWrongChecksumAndExtractionKeepsTheOldFile) {
    TZipWriter writer;
    writer.ZipName = Archive;
    // Level 0 stores the data as is, so the payload text can be found in the archive bytes and
    // changed without touching any header.
    writer.PackLevel = 0;
    ASSERT_EQ(writer.Pack({TZipSource::FromData("good.txt", "good"),
                           TZipSource::FromData("bad.txt", "payload-to-corrupt")}),
              2u);
    std::string bytes = ReadFileBytes(Archive);
    bytes[bytes.find("payload-to-corrupt")] = 'P';
    WriteFileBytes(Archive, bytes);

    TZipReader reader;
    reader.Open(Archive);
    std::vector<std::size_t> bad;
    reader.OnBadCRC = [&](std::uint32_t calculated, std::uint32_t stored, std::size_t index) {
        EXPECT_NE(calculated, stored);
        bad.push_back(index);
    };
    EXPECT_FALSE(reader.Test());
    EXPECT_EQ(bad, std::vector<std::size_t>{1});

    const fs::path dest = Dir / "dest";
    Put(dest / "bad.txt", "old");
    // With the handler set, only good.txt is written. The existing bad.txt keeps "old", and
    // exactly two entries in dest show that no partial or temporary file was left.
    EXPECT_EQ(reader.ExtractAll(dest), 1u);
    EXPECT_EQ(ReadFileBytes(dest / "bad.txt"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 2);

    reader.OnBadCRC = nullptr;
    EXPECT_THROW(reader.Test(), Exception);
    EXPECT_THROW(reader.ExtractToMemory(1), Exception);
}

TEST_F(ZipContract, ArchivesThatCannotBeReadRaiseAfterTheIncompleteEvent) {
    PackData(Archive, {TZipSource::FromData("a.txt", std::string(5000, 'a'))});
    const std::string bytes = ReadFileBytes(Archive);
    // Cutting the last 30 bytes and dropping the first 40 damage different ends of the archive,
    // and each leads to a different mode in the event. The all-'t' file is not a ZIP at all.
    Put(Dir / "cut.zip", bytes.substr(0, bytes.size() - 30));
    Put(Dir / "headless.zip", bytes.substr(40));
    Put(Dir / "text.zip", std::string(200, 't'));
    struct TCase {
        fs::path File;
        std::optional<TIncompleteZipMode> Mode;
    };
    for (const TCase& c : {TCase{Dir / "cut.zip", TIncompleteZipMode::izAssumeNotAZip},
                           TCase{Dir / "headless.zip", TIncompleteZipMode::izAssumeBad},
                           TCase{Dir / "text.zip", TIncompleteZipMode::izAssumeNotAZip},
                           TCase{Dir / "missing.zip", std::nullopt}}) {
        SCOPED_TRACE(c.File);
        TZipReader reader;
        std::optional<TIncompleteZipMode> seen;
        reader.OnInCompleteZip = [&](TIncompleteZipMode mode) { seen = mode; };
        EXPECT_THROW(reader.Open(c.File), Exception);
        EXPECT_EQ(seen, c.Mode);
        // After a failed Open the reader reports itself as not open.
        EXPECT_FALSE(reader.IsOpen());
    }
}

TEST_F(ZipContract, PercentRunsToAHundredAndAnExceptionFromItEndsThePass) {
    PackData(Archive, {TZipSource::FromData("a.txt", std::string(300000, 'a')),
                       TZipSource::FromData("b.txt", std::string(300000, 'b'))});
    const std::string before = ReadFileBytes(Archive);
    TZipReader reader;
    reader.Open(Archive);
    std::vector<int> seen;
    reader.OnTotalPercentDone = [&](int percent) { seen.push_back(percent); };
    EXPECT_TRUE(reader.Test());
    // Reporting must start at 0, end at 100, never go down, and include at least one step in
    // between for two 300000-byte entries.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // An exception from the progress handler ends Test and ExtractAll and comes out as it is.
    reader.OnTotalPercentDone = [](int percent) {
        if (percent >= 50)
            throw EUserCanceled("Операцію відмінено");
    };
    EXPECT_THROW(reader.Test(), EUserCanceled);
    EXPECT_THROW(reader.ExtractAll(Dir / "dest"), EUserCanceled);

    // The 4 MiB file makes sure packing reports a step above 0 before it finishes, so the cancel
    // is raised mid-write.
    Put(Dir / "big.bin", std::string(4 << 20, 'q'));
    TZipWriter writer;
    writer.ZipName = Archive;
    writer.FilesList = {(Dir / "big.bin").string()};
    writer.OnTotalPercentDone = [](int percent) {
        if (percent > 0)
            throw EUserCanceled("Операцію відмінено");
    };
    EXPECT_THROW(writer.Zip(), EUserCanceled);
    // A cancelled Zip leaves the earlier archive byte for byte as it was, and the loop below
    // checks that no sibling file named after the archive plus a dot is left.
    EXPECT_EQ(ReadFileBytes(Archive), before);
    for (const auto& entry : fs::directory_iterator(Dir.Path()))
        EXPECT_EQ(entry.path().string().find(Archive.string() + "."), std::string::npos);
}

TEST_F(ZipContract, WriterReportsMissingAndHeldOpenFilesAndPacksTheRest) {
    TZipWriter writer;
    writer.ZipName = Archive;
    writer.StorePaths = false;
    // The list has an existing file, a missing one, a mask inside a missing folder, and a file the
    // IsFileHeldOpen callback reports as held open.
    writer.FilesList = {(Source / "b.txt").string(), (Dir / "none.txt").string(),
                        (Dir / "nofolder" / "*").string(), (Source / "Sub" / "a.sql").string()};
    writer.IsFileHeldOpen = [](const fs::path& file) { return file.filename() == "a.sql"; };
    std::vector<std::string> missing, skipped;
    writer.OnNoSuchFile = [&](const std::string& name) { missing.push_back(name); };
    writer.OnSkippingFile = [&](TSkipReason reason, const std::string& name) {
        EXPECT_EQ(reason, TSkipReason::srFileOpenError);
        skipped.push_back(name);
    };
    EXPECT_EQ(writer.Zip(), 1u);
    // Missing items are reported exactly as they were given, the mask included.
    EXPECT_EQ(missing, (std::vector<std::string>{(Dir / "none.txt").string(),
                                                 (Dir / "nofolder" / "*").string()}));
    EXPECT_EQ(skipped, std::vector<std::string>{(Source / "Sub" / "a.sql").string()});

    writer.OnNoSuchFile = nullptr;
    // Without OnNoSuchFile, the missing items make Zip raise instead of packing the rest.
    EXPECT_THROW(writer.Zip(), Exception);
}

} // namespace
} // namespace tarvel
