/*
 * Tests the text-encoding helpers in both directions between Windows-1251 and UTF-8. They also
 * cover how unmappable or malformed UTF-8 is replaced, how payload bytes are judged to be UTF-8 or
 * Windows-1251, and conversion to other named charsets. Each test walks its own table of inputs
 * and expected outputs and shares no state with the others.
 */
#include "core/CodePage.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// All 256 byte values in order; a lossless round trip shows every byte, even ones the code page
// leaves undefined, has a UTF-8 form that converts back to itself.
TEST(CodePageTest, EveryWin1251ByteSurvivesTheRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    EXPECT_EQ(Utf8ToWin1251(Win1251ToUtf8(bytes)), bytes);
}

TEST(CodePageTest, ConvertsBetweenWin1251AndUtf8) {
    const struct {
        std::string Win1251;
        std::string Utf8;
    } cases[] = {
        {"\xB2\xED\xF4\xEE\xF0\xEC\xE0\xF6\xB3\xFF", "Інформація"},
        {"\xA5\xB4\xAA\xBA\xAF\xBF", "ҐґЄєЇї"},
        {"\xB9 \x88 \x96", "№ € –"},
        {"\x98", "\xC2\x98"}, // undefined in the code page: kept as U+0098
        {"ABC\r\n", "ABC\r\n"},
    };
    // Each pair is checked both ways, so every sample must map back to exactly where it came from.
    for (const auto& c : cases) {
        EXPECT_EQ(Win1251ToUtf8(c.Win1251), c.Utf8);
        EXPECT_EQ(Utf8ToWin1251(c.Utf8), c.Win1251);
    }
}

// An emoji's four bytes give a single "?", while the overlong pair and the encoded surrogate give
// one "?" per byte, so invalid sequences are replaced byte by byte.
TEST(CodePageTest, UnmappableAndMalformedUtf8BecomesQuestionMarks) {
    const struct {
        std::string Utf8;
        std::string Win1251;
    } cases[] = {
        {"a😀b", "a?b"},          {"中", "?"},        {"\xFF\xFE", "??"},
        {"\xD0", "?"},           {"\xC0\xAF", "??"}, // overlong '/'
        {"\xED\xA0\x80", "???"},                     // surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWin1251(c.Utf8), c.Win1251) << c.Utf8;
}

// The whole input is read as UTF-8 only when all of it is valid UTF-8. Otherwise every byte is
// read as Windows-1251, which is why the last case turns valid Cyrillic text with one stray byte
// into other letters throughout.
TEST(CodePageTest, PayloadTextIsUtf8WhenValidElseWindows1251) {
    const struct {
        std::string Bytes;
        std::string Utf8;
    } cases[] = {
        {"Школа №1", "Школа №1"},       {"\xD8\xEA\xEE\xEB\xE0 \xB9\x31", "Школа №1"},
        {"ascii only", "ascii only"},   {"\xD0", "Р"}, // a lead byte without its continuation
        {"\xED\xA0\x80", "н\xC2\xA0Ђ"},                // an encoded surrogate is not UTF-8
        {"Школа \xB9", "РЁРєРѕР»Р° №"}, // one stray byte makes the whole text Windows-1251
    };
    for (const auto& c : cases)
        EXPECT_EQ(PayloadTextToUtf8(c.Bytes), c.Utf8) << c.Utf8;
}

TEST(CodePageTest, ConvertsToOtherCharsets) {
    // "Привіт" has six letters and the fifth, "і", comes out as "?", so a letter missing from the
    // target charset is replaced rather than dropped.
    EXPECT_EQ(Utf8ToCharset("Привіт", "CP866"), "\x8F\xE0\xA8\xA2?\xE2");
    EXPECT_EQ(Utf8ToCharset("a€b", "CP866"), "a?b");
    // The whole of a 10000-byte input must come back, not only a leading part.
    EXPECT_EQ(Utf8ToCharset(std::string(10000, 'x'), "UTF-8").size(), 10000u);
    // An unknown charset name raises Exception instead of returning text.
    EXPECT_THROW(Utf8ToCharset("x", "NO-SUCH-CHARSET"), Exception);
}

} // namespace
} // namespace tarvel
