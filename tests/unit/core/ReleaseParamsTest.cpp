/*
 * Tests how release parameters are loaded. TPatchExecutorParams reads one section of an INI-style
 * file: names match without regard to case, the first repeated key wins, quotes are stripped,
 * booleans are parsed as integers, values are cut to a length limit and text is decoded from
 * Windows-1251. Other tests cover the order of the published properties, the source and line
 * carried by assertion failures, numeric settings on a plain TIniSectionContainer, decoding of
 * #13#10 line breaks, private working folders under TMPDIR, and loading PatchParams out of a
 * resource bundle without leaving files behind. Field turns any property into a string so table
 * cases can name the key they check.
 */
#include "TempDir.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/IniFile.h"
#include "core/UpdatePatchHelpers.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder for the lifetime of the object.
class TTmpDirOverride {
public:
    // Keeps the previous TMPDIR, if there was one, so the destructor can put it back.
    explicit TTmpDirOverride(const fs::path& folder) {
        if (const char* old = std::getenv("TMPDIR"))
            Old = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    // A variable that was absent before is removed again, not left set to an empty string.
    ~TTmpDirOverride() {
        if (Old)
            setenv("TMPDIR", Old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    // Empty when TMPDIR was unset at construction.
    std::optional<std::string> Old;
};

// Exposes the property table and the load-time fields.
class TInspectedParams : public TPatchExecutorParams {
public:
    // Names come out in the order PublishedProperties lists them, which is the order loading uses.
    std::vector<std::string> PropertyNames() {
        std::vector<std::string> names;
        for (const TPublishedProperty& property : PublishedProperties())
            names.emplace_back(property.Name);
        return names;
    }
    using TPatchExecutorParams::Ini;
    using TPatchExecutorParams::Section;
};

// Booleans come back as "true" or "false" so they fit the same string tables as text fields; an
// unknown name throws logic_error so a typo in a table shows up as an error.
std::string Field(const TPatchExecutorParams& p, const std::string& name) {
    if (name == "FormCaption")
        return p.FormCaption;
    if (name == "VersionCaption")
        return p.VersionCaption;
    if (name == "VersionDetail")
        return p.VersionDetail;
    if (name == "SchemeLogin")
        return p.SchemeLogin;
    if (name == "SchemePassword")
        return p.SchemePassword;
    if (name == "PackagePassword")
        return p.PackagePassword;
    if (name == "ProgName")
        return p.ProgName;
    if (name == "IsNeedVerify")
        return p.IsNeedVerify ? "true" : "false";
    if (name == "Engine")
        return p.Engine;
    throw std::logic_error(name);
}

// In the same order the published properties are expected to have.
const char* const kAllNames[] = {"FormCaption", "VersionCaption", "VersionDetail",
                                 "SchemeLogin", "SchemePassword", "PackagePassword",
                                 "ProgName",    "IsNeedVerify",   "Engine"};

// Each case writes a fresh file and loads it into a new params object, so no value carries over
// from the case before.
TEST(ReleaseParamsTest, ParameterFileFollowsThePrivateProfileRules) {
    // 3000 characters, longer than the 2047 that the VersionDetail case expects a value to be cut
    // to.
    const std::string longValue(3000, 'x');
    // IsNeedVerify is true only for a whole integer other than zero, whether decimal, 0x hex or
    // negative. In " ' 1 ' " trimming and unquoting leave " 1 ", which fails to parse, so it reads
    // false. Quotes are removed only when the first and last characters are the same quote mark,
    // so "'A\"" and a lone "'" stay as they are. Lines may end in CR, LF or CRLF, comments start
    // with ';', keys before the first section are ignored, #13#10 is kept literally and a BOM
    // marks the text as UTF-8.
    const struct {
        std::string Ini; // Windows-1251
        const char* Key;
        std::string Expected;
    } cases[] = {
        {"[Form]\r\nIsNeedVerify=1\r\n", "IsNeedVerify", "true"},
        {"[Form]\r\nIsNeedVerify=0x10\r\n", "IsNeedVerify", "true"},
        {"[Form]\r\nIsNeedVerify=-1\r\n", "IsNeedVerify", "true"},
        {"[Form]\r\nIsNeedVerify=0\r\n", "IsNeedVerify", "false"},
        {"[Form]\r\nIsNeedVerify=yes\r\n", "IsNeedVerify", "false"},
        {"[Form]\r\nIsNeedVerify=1x\r\n", "IsNeedVerify", "false"},
        {"[Form]\r\nProgName=x\r\n", "IsNeedVerify", "false"},
        {"[Form]\r\nIsNeedVerify = ' 1 '\r\n", "IsNeedVerify", "false"},
        {"[Form]\r\nProgName='A \"B\"'\r\n", "ProgName", "A \"B\""},
        {"[Form]\r\nProgName=\"'A'\"\r\n", "ProgName", "'A'"},
        {"[Form]\r\nProgName='A\"\r\n", "ProgName", "'A\""},
        {"[Form]\r\nProgName='\r\n", "ProgName", "'"},
        {"[Form]\r\nProgName=''\r\n", "ProgName", ""},
        {"[Form]\r\n  SchemeLogin = x  \r\n", "SchemeLogin", "x"},
        {"[ form ]\nschemelogin=x\n", "SchemeLogin", "x"},
        {"[FORM]\rSchemeLogin=x\r", "SchemeLogin", "x"},
        {"[Form]\r\nSchemeLogin=first\r\nSCHEMELOGIN=second\r\n", "SchemeLogin", "first"},
        {"[Other]\r\nSchemeLogin=x\r\n[Form]\r\n", "SchemeLogin", ""},
        {"[Form]\r\n;SchemeLogin=x\r\n", "SchemeLogin", ""},
        {"SchemeLogin=x\r\n[Form]\r\n", "SchemeLogin", ""},
        {"[Form]\r\nVersionCaption=a#13#10b\r\n", "VersionCaption", "a#13#10b"},
        {"[Form]\r\nVersionDetail=" + longValue + "\r\n", "VersionDetail",
         longValue.substr(0, 2047)},
        {"[Form]\r\nFormCaption=\xB2\xED\xF4\xEE \xB9\x98\r\n", "FormCaption", "Інфо №\xC2\x98"},
        {"[Form]\r\nPackagePassword=A=B\r\n", "PackagePassword", "A=B"},
        {"[Form]\r\nSchemePassword=123456", "SchemePassword", "123456"},
        {"[Form]\r\nEngine=postgresql\r\n", "Engine", "postgresql"},
        {"\xEF\xBB\xBF[Form]\r\nProgName=Облік\r\n", "ProgName", "Облік"},
    };
    test::TTempDir dir;
    for (const auto& c : cases) {
        WriteFileBytes(dir / "PatchParams.ini", c.Ini);
        TPatchExecutorParams params;
        params.LoadFromFile(dir / "PatchParams.ini", "Form");
        EXPECT_EQ(Field(params, c.Key), c.Expected) << c.Ini;
    }
}

// The Form section exists but is empty; the next section's key must not leak into it, and every
// property goes back to empty text or false instead of keeping "old".
TEST(ReleaseParamsTest, SectionWithoutKeysResetsEveryProperty) {
    test::TTempDir dir;
    WriteFileBytes(dir / "PatchParams.ini", "[Form]\r\n[Other]\r\nProgName=x\r\n");
    TPatchExecutorParams params;
    params.FormCaption = params.VersionCaption = params.VersionDetail = params.SchemeLogin =
        params.SchemePassword = params.PackagePassword = params.ProgName = params.Engine = "old";
    params.IsNeedVerify = true;
    params.LoadFromFile(dir / "PatchParams.ini", "Form");
    for (const char* name : kAllNames)
        EXPECT_EQ(Field(params, name), name == std::string("IsNeedVerify") ? "false" : "") << name;
    // With Engine empty, EngineName falls back to "oracle".
    EXPECT_EQ(params.EngineName(), "oracle");
}

TEST(ReleaseParamsTest, PropertiesAreLoadedInTheirDocumentedOrder) {
    TInspectedParams params;
    // Names must match kAllNames in exact order, not just as a set.
    EXPECT_THAT(params.PropertyNames(), testing::ElementsAreArray(kAllNames));
}

// A missing file and a null INI pointer each raise EAssertionFailed with a fixed source name and
// line, which the test pins.
TEST(ReleaseParamsTest, AssertionsNameTheirSourceAndLine) {
    test::TTempDir dir;
    TInspectedParams params;
    try {
        params.LoadFromFile(dir / "absent.ini", "Form");
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Source, "Tarvel/cIniSectionContainer");
        EXPECT_EQ(e.Line, 116);
    }
    try {
        params.LoadFromIni(nullptr, "Form");
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Source, "Tarvel/cIniSectionContainer");
        EXPECT_EQ(e.Line, 98);
    }
    const TIniFile ini = TIniFile::FromText("[Form]\nProgName=p\n", TIniCodePage::Utf8);
    params.LoadFromIni(&ini, "Form");
    EXPECT_EQ(params.ProgName, "p");
    // After loading, the object keeps no pointer to the TIniFile it was given and no section name.
    EXPECT_EQ(params.Ini(), nullptr);
    EXPECT_EQ(params.Section(), "");
}

// Integer and floating-point settings, and one of a kind loading skips.
class TNumberSettings : public TIniSectionContainer {
public:
    // Fields start at 5 so the test can tell a field reset to 0 from one left untouched.
    int Count = 5;
    double Ratio = 5;
    std::string Name = "kept";

protected:
    // "Name" is published without a bound field, the kind of property loading skips, so it keeps
    // "kept".
    std::vector<TPublishedProperty> PublishedProperties() override {
        return {{"Count", Count}, {"Ratio", Ratio}, TPublishedProperty("Name")};
    }
};

// Hex and a comma decimal separator are accepted. "3.0" as an int, "abc" and missing keys all
// reset the field to 0, not to its starting 5. Section "s" finds "[S]" because section names
// ignore case.
TEST(ReleaseParamsTest, NumbersReadWithTheirDefaults) {
    const struct {
        const char* Ini;
        int Count;
        double Ratio;
    } cases[] = {
        {"[S]\nCount=0x1F\nRatio=2.5\nName=x\n", 31, 2.5},
        {"[S]\nCount=-3\nRatio=0,25\n", -3, 0.25},
        {"[S]\nCount=3.0\nRatio=abc\n", 0, 0},
        {"[S]\n", 0, 0},
    };
    for (const auto& c : cases) {
        const TIniFile ini = TIniFile::FromText(c.Ini, TIniCodePage::Utf8);
        TNumberSettings settings;
        settings.LoadFromIni(&ini, "s");
        EXPECT_EQ(settings.Count, c.Count) << c.Ini;
        EXPECT_EQ(settings.Ratio, c.Ratio) << c.Ini;
        EXPECT_EQ(settings.Name, "kept") << c.Ini;
    }
}

// Only the exact pair #13#10 becomes CRLF. A lone #13 or a cut "#13#1" stays literal, and in
// "#13#13#10" the first #13 has no #10 after it, so only the second pair is replaced.
TEST(ReleaseParamsTest, DecodeLineBreaks) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"a#13#10#13#10b", "a\r\n\r\nb"},
        {"a#13b", "a#13b"},
        {"#13#1", "#13#1"},
        {"#13#10", "\r\n"},
        {"#13#13#10", "#13\r\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUpdateUtils::DecodeLineBreaks(c.In), c.Out) << c.In;
}

TEST(ReleaseParamsTest, WorkingFoldersArePrivateFreshAndUnderTmpdir) {
    test::TTempDir dir;
    // TMPDIR points at a folder that does not exist yet, so CreateWorkingFolder has to create the
    // missing parents.
    TTmpDirOverride tmp(dir / "not/yet/there");
    const fs::path first = TUpdateUtils::CreateWorkingFolder();
    const fs::path second = TUpdateUtils::CreateWorkingFolder();
    EXPECT_NE(first, second);
    for (const fs::path& folder : {first, second}) {
        EXPECT_EQ(folder.parent_path(), dir / "not/yet/there");
        // The folder name is an uppercase version-4 GUID in braces: the third group starts with 4
        // and the fourth with 8, 9, A or B.
        EXPECT_THAT(
            folder.filename().string(),
            testing::MatchesRegex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                  "[0-9A-F]{12}\\}"));
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Only the permission bits are compared; 0700 lets only the owner in.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(ReleaseParamsTest, ParameterFileIsGoneOnceLoaded) {
    test::TTempDir dir;
    WriteFileBytes(dir / "release", "program");
    // The parameters are stored as Windows-1251 bytes in the resource, as a real release would
    // hold them.
    WriteResourceBundle(
        dir / "release",
        {TResourceItem::FromData("PatchParams",
                                 Utf8ToWin1251("[Form]\r\nFormCaption='Облік \"Звіт\"#13#10v2'\r\n"
                                               "SchemePassword=123456\r\nIsNeedVerify=1\r\n"))});
    const TResourceBundle bundle(dir / "release");
    fs::create_directory(dir / "work");

    TPatchExecutorParams params;
    LoadPatchParams(params, dir / "work", bundle);
    EXPECT_EQ(params.SchemePassword, "123456");
    EXPECT_TRUE(params.IsNeedVerify);
    // Any copy of the parameter file made while loading must be deleted, leaving the work folder
    // empty.
    EXPECT_TRUE(fs::is_empty(dir / "work"));

    fs::create_directory(dir / "tmp");
    TTmpDirOverride tmp(dir / "tmp");
    // The caption comes back unquoted with #13#10 turned into CRLF, and nothing is left in TMPDIR.
    EXPECT_EQ(ReadReleaseCaption(bundle), "Облік \"Звіт\"\r\nv2");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    {
        // With TMPDIR pointing at a missing folder, the caption is still read and that folder is
        // not created.
        TTmpDirOverride missing(dir / "none");
        EXPECT_EQ(ReadReleaseCaption(bundle), "Облік \"Звіт\"\r\nv2");
        EXPECT_FALSE(fs::exists(dir / "none"));
    }

    WriteResourceBundle(dir / "release", {});
    // The bundle now has no PatchParams, so reading the caption throws and still leaves no
    // temporary file.
    EXPECT_THROW(ReadReleaseCaption(TResourceBundle(dir / "release")), Exception);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

} // namespace
} // namespace tarvel
