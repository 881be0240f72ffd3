/*
 * Checks the reading side of an update package: the ZIP password derived from the package
 * password, tag lookup in descriptor text, version keys taken from folder names, the descriptor
 * fields, and TUpdateArchive opening real archives written by the Info-ZIP zip program. Archives
 * are built in a temporary folder from files placed in a chosen entry order, so tests decide which
 * .ini comes first. TScriptedDialogs records every message shown, which lets tests check that a
 * wrong password is reported once per read and that good runs show nothing.
 */
#include "engine/UpdateArchive.h"

#include "InfoZip.h"
#include "RunProgram.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ZipWriter.h"
#include "engine/ArchivePassword.h"
#include "engine/VersionKeys.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Thirty characters, so the ZIP password is 60 bytes: 30 derived from the 15 odd positions and 30
// original, as the size check below expects.
const std::string kPackagePassword = "Q7T1I6T7Z3G5L5P4O7L2Y4V7O4V5U5";

TEST(ArchivePassword, ScramblesOddPositionsAroundThePrefixInWindows1251) {
    struct TCase {
        std::string Text, Derived;
    };
    // Text is taken in Windows-1251 first. Each byte at an odd position (first, third, ...) adds
    // its value plus 5 in front and minus 5 behind, modulo 256, and even positions add nothing, so
    // "AB" derives the same as "A". For "ABC", A (0x41) gives F and <, then C (0x43) wraps them as
    // H...>, giving "HF<>".
    const std::vector<TCase> cases = {
        {"", ""},
        {"A", "F<"},
        {"AB", "F<"},
        {"ABC", "HF<>"},
        {"Ї", "\xB4\xAA"},                     // 0xAF in Windows-1251
        {"\x03x", "\x08\xFE"},                 // wraps below zero
        {"\xD1\x8F", std::string("\x04\xFA")}, // "я" is 0xFF: wraps above 255
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DeriveArchivePassword(c.Text), c.Derived);
        // The ZIP password is the derived bytes followed by the text itself in Windows-1251.
        EXPECT_EQ(UpdateArchiveZipPassword(c.Text), c.Derived + Utf8ToWin1251(c.Text));
    }
    EXPECT_EQ(UpdateArchiveZipPassword(kPackagePassword).size(), 60u);
}

TEST(GetTagValue, FindsTrimmedTextBetweenTheFirstMarkers) {
    struct TCase {
        std::string Text, Tag, Value;
    };
    // The tag given is the opening marker and the closing one is the same with a slash. Matching
    // is on whole markers, so <VERSION> is not found inside <PROGRAMM VERSION>. Spaces, CR, LF and
    // tabs around the value are trimmed.
    const std::vector<TCase> cases = {
        {"<BEGIN> 1.0.2.0 </BEGIN>", "<BEGIN>", "1.0.2.0"},
        {"<BEGIN>\r\n\t1.0.2.0\r\n</BEGIN>", "<BEGIN>", "1.0.2.0"},
        {"<A>1</A><A>2</A>", "<A>", "1"},
        {"<PROGRAMM VERSION>9</PROGRAMM VERSION>", "<VERSION>", ""},
        {"<MAIN MODULE>1</MAIN MODULE><MODULE>M</MODULE>", "<MODULE>", "M"},
        {"</END> x <END>", "<END>", ""},     // closing marker first
        {"<END> x", "<END>", ""},            // no closing marker
        {"nothing here", "<END>", ""},       // neither marker
        {"abcdefgh</END>", "<END>", "efgh"}, // no opening marker: from position 5
        {"abc</END>", "<END>", ""},          // ... which lies past the closing one
        {"<A></A>", "<A>", ""},
        {"<TYPE> 2 </TYPE>", "<TYPE>", "2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(GetTagValue(c.Text, c.Tag), c.Value);
    }
}

TEST(VersionKeyOfPath, TakesTheTextAfterUpdInTheInnermostFolder) {
    struct TCase {
        std::string Path, Key;
    };
    // Keys come out upper-cased, so "update1.2" gives "ATE1.2". Without UPD in the innermost
    // folder, "Other" gives "HER" and a one-letter name gives nothing.
    const std::vector<TCase> cases = {
        {"Upd1.0.2.0\\", "1.0.2.0"},
        {"Upd1.0.6.0\\Upd1.0.6.0.1\\", "1.0.6.0.1"},
        {"upd1.0.6.0\\upd1.0.6.0.1\\", "1.0.6.0.1"},
        {"", ""},
        {"update1.2\\", "ATE1.2"},
        {"Upd1.0.6.0\\scripts\\", "CRIPTS"}, // no UPD inside: "\SCRIPTS" less two characters
        {"Other\\", "HER"},
        {"X\\", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(VersionKeyOfPath(c.Path), c.Key);
    }
}

TEST(UpdateDescriptor, ReadsAnyCaseIntoUpperCaseValues) {
    // The explicit length 15 keeps the zero byte and the second <TYPE> in the text; the expected
    // type is still the first one, 2.
    const std::string text = DescriptorText(
        Utf8ToWin1251("<type>2</type>\r\n<database><user> brox_user </user></database>\r\n"
                      "<version><range><begin> 1.0.2.0 </begin><end>1.0.9.3</end></range>"
                      "<main module>1.0.9.3</main module></version>\r\n"
                      "<programm version>5.1.0.0</programm version>\r\n<module>reports</module>") +
        std::string("\0<TYPE>1</TYPE>", 15));
    TUpdateDescriptor descriptor;
    ReadUpdateDescriptor(text, descriptor);
    // Tags match in any case, and text values are trimmed and upper-cased, so " brox_user " reads
    // as BROX_USER.
    EXPECT_EQ(descriptor.UpdateType, 2);
    EXPECT_EQ(descriptor.UserName, "BROX_USER");
    EXPECT_EQ(descriptor.RangeBegin, "1.0.2.0");
    EXPECT_EQ(descriptor.RangeEnd, "1.0.9.3");
    EXPECT_EQ(descriptor.ProgramVersion, "5.1.0.0");
    EXPECT_EQ(descriptor.ModuleName, "REPORTS");
    EXPECT_EQ(descriptor.MainModuleVersion, "1.0.9.3");

    TUpdateDescriptor mainProgram;
    // With TYPE 1 the MODULE tag is not taken, so ModuleName stays empty.
    ReadUpdateDescriptor("<TYPE>1</TYPE><MODULE>X</MODULE>", mainProgram);
    EXPECT_EQ(mainProgram.ModuleName, "");

    // An empty, a missing and a non-numeric TYPE all throw EConvertError.
    for (const std::string bad : {"<TYPE></TYPE>", "no type", "<TYPE>two</TYPE>"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ReadUpdateDescriptor(bad, mainProgram), EConvertError);
    }
}

// An update folder zipped by Info-ZIP in the order given, with its derived password.
class InfoZipUpdate : public ::testing::Test {
protected:
    test::TTempDir Dir;
    fs::path Folder = Dir / "update";
    fs::path Archive = Dir / "patch.pdt";
    test::TScriptedDialogs Dialogs;

    void Put(const std::string& name, const std::string& text) {
        fs::create_directories((Folder / name).parent_path());
        WriteFileBytes(Folder / name, text);
    }

    // zip runs inside Folder with relative names, so entries keep the given order and paths, and
    // -P encrypts them with the derived password.
    void Zip(const std::vector<std::string>& names, const std::string& packagePassword) {
        std::vector<std::string> arguments = {"-q", "-P", UpdateArchiveZipPassword(packagePassword),
                                              Archive};
        arguments.insert(arguments.end(), names.begin(), names.end());
        ASSERT_EQ(test::RunProgram("zip", arguments, Folder).ExitCode, 0);
    }
};

TEST_F(InfoZipUpdate, OpensWithTheDerivedPasswordAndBuildsTheSortedVersionList) {
    Put("Init.ini", "<TYPE>1</TYPE><VERSION><RANGE><BEGIN>1.0.2.0</BEGIN><END>1.0.9.3</END>"
                    "</RANGE></VERSION><DATABASE><USER>brox</USER></DATABASE>");
    Put("Upd1.0.10.0/000_a.sql", "select 10;");
    Put("Upd1.0.2.0/000_prepare.sql", std::string("select 2;\0garbage", 17));
    Put("Upd1.0.2.0/230_rm_variables.sql", "x");
    Put("Upd1.0.6.0/Upd1.0.6.0.1/000_b.sql", "b");
    Put("Upd1.0.6.0/Upd1.0.6.0.0/000_a.sql", "a");
    Put("Second.ini", "<TYPE>7</TYPE>");
    Zip({"Init.ini", "Upd1.0.10.0/000_a.sql", "Upd1.0.2.0/000_prepare.sql",
         "Upd1.0.2.0/230_rm_variables.sql", "Upd1.0.6.0/", "Upd1.0.6.0/Upd1.0.6.0.1/000_b.sql",
         "Upd1.0.6.0/Upd1.0.6.0.0/000_a.sql", "Second.ini"},
        kPackagePassword);

    TUpdateArchive archive;
    archive.SetArchiveFile(Archive.string());
    // The report file is the archive name with .out appended.
    EXPECT_EQ(archive.ReportFile, Archive.string() + ".out");
    archive.ArchivePassword = kPackagePassword;
    archive.OpenUpdateArchive();
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_TRUE(archive.PasswordAccepted);
    EXPECT_EQ(archive.Descriptor.UpdateType, 1);
    EXPECT_EQ(archive.Descriptor.UserName, "BROX");
    EXPECT_EQ(archive.Descriptor.RangeEnd, "1.0.9.3");
    EXPECT_EQ(archive.VersionList, (TVersionList{"1.0.2.0", "1.0.6.0.0", "1.0.6.0.1", "1.0.10.0"}));

    // Entries are listed and extracted after ReopenForRun.
    archive.ReopenForRun();
    const std::vector<std::size_t> step = archive.EntriesOfVersion("1.0.2.0");
    ASSERT_EQ(step.size(), 2u);
    EXPECT_EQ(archive.Entry(step[0]).FileName, "000_prepare.sql");
    // The extracted text ends at the zero byte, so the trailing garbage is dropped.
    EXPECT_EQ(archive.ExtractText(step[0]), "select 2;");
    EXPECT_EQ(archive.Entry(step[1]).FileName, "230_rm_variables.sql");
    EXPECT_EQ(archive.EntriesOfVersion("1.0.6.0").size(), 0u);
}

TEST_F(InfoZipUpdate, WrongPasswordShowsTheMessageOnceAndStopsSilently) {
    Put("Init.ini", "<TYPE>1</TYPE>");
    Put("Upd1.0.2.0/000_a.sql", "a");
    ASSERT_TRUE(test::InfoZipRefusingPassword(Archive, {"Upd1.0.2.0/000_a.sql", "Init.ini"}, Folder,
                                              UpdateArchiveZipPassword(kPackagePassword),
                                              UpdateArchiveZipPassword(kPackagePassword + "X")));

    TUpdateArchive archive;
    archive.SetArchiveFile(Archive.string());
    archive.ArchivePassword = kPackagePassword + "X";
    EXPECT_THROW(archive.OpenUpdateArchive(), EAbort);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    // The dialog ends every text with one full stop.
    EXPECT_EQ(Dialogs.Shown[0].Text, "Невірний пароль, модифікацію зупинено.");
    EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkError);
    ASSERT_EQ(Dialogs.Shown[0].Buttons.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Buttons[0].ModalResult, mrOk);
    EXPECT_FALSE(archive.PasswordAccepted);

    // During a run, every read of an entry stops the same way.
    archive.ReopenForRun();
    // The archive still reopens for a run after the refusal, but each extraction shows the message
    // again and aborts, so the count reaches 2.
    EXPECT_THROW(archive.ExtractToMemory(0), EAbort);
    EXPECT_EQ(Dialogs.Shown.size(), 2u);
}

TEST_F(InfoZipUpdate, DescriptorAndKeysFollowTheArchiveNotAssumptions) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Files;
        int UpdateType;
        bool ConvertError;
    };
    // No ini leaves UpdateType at its default 0. With two ini files only the first in archive
    // order counts, whatever the case of its extension. A non-numeric TYPE, or a folder key such
    // as ATE1.2 that is not a version, fails the whole open with EConvertError.
    const std::vector<TCase> cases = {
        {"no ini keeps the fields", {{"Upd1.0.2.0/a.sql", "a"}}, 0, false},
        {"first ini only", {{"b.INI", "<TYPE>3</TYPE>"}, {"a.ini", "<TYPE>4</TYPE>"}}, 3, false},
        {"type not a number", {{"Init.ini", "<TYPE>x</TYPE>"}}, 0, true},
        {"key not a version",
         {{"Init.ini", "<TYPE>1</TYPE>"}, {"update1.2/a.sql", "a"}, {"Upd1.0.2.0/a.sql", "a"}},
         1,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty folder and no archive, because zip would otherwise add to
        // the existing archive.
        fs::remove_all(Folder);
        fs::remove(Archive);
        std::vector<std::string> names;
        for (const auto& [name, text] : c.Files) {
            Put(name, text);
            names.push_back(name);
        }
        Zip(names, kPackagePassword);
        TUpdateArchive archive;
        archive.SetArchiveFile(Archive.string());
        archive.ArchivePassword = kPackagePassword;
        if (c.ConvertError) {
            EXPECT_THROW(archive.OpenUpdateArchive(), EConvertError);
            continue;
        }
        archive.OpenUpdateArchive();
        EXPECT_EQ(archive.Descriptor.UpdateType, c.UpdateType);
        EXPECT_EQ(archive.Descriptor.RangeBegin, "");
    }
    TUpdateArchive missing;
    missing.SetArchiveFile((Dir / "none.pdt").string());
    // A missing archive file fails with the base Exception type.
    EXPECT_THROW(missing.OpenUpdateArchive(), Exception);
    // A blank name is ignored, so ReportFile still follows none.pdt.
    missing.SetArchiveFile("  ");
    EXPECT_EQ(missing.ReportFile, (Dir / "none.pdt").string() + ".out");
}

TEST(UpperFileExtension, TakesTheLastDot) {
    // Only the last dot counts, and the extension comes back upper-cased with its dot; a name with
    // no dot gives an empty string.
    EXPECT_EQ(UpperFileExtension("301_BlobPackage.bfb"), ".BFB");
    EXPECT_EQ(UpperFileExtension("a.b.Sql"), ".SQL");
    EXPECT_EQ(UpperFileExtension("README"), "");
}

} // namespace
} // namespace tarvel
