/*
 * Case mapping, trimming, comparison, integer parsing, placeholder substitution and line splitting
 * on UTF-8 text held in string views. The Latin-only helpers work byte by byte. Capitalize instead
 * decodes two-byte sequences to code points, maps them through the letter tables and encodes them
 * again. ReplaceAll underlies both ToConsoleText and ReplacePlaceholders, and StrToInt reports its
 * failures through FormatText.
 */
#include "core/StringUtils.h"

#include "core/CodePage.h"
#include "core/Exceptions.h"

#include <charconv>
#include <cstdint>
#include <langinfo.h>
#include <locale.h>

namespace tarvel {
namespace {

const char* const kNotAnInteger = "\"%s\" не є правильним цілим числом";
const char* const kPlaceholderListsDiffer =
    "Розробнику, списки назв і значень для підстановки мають різну довжину";

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case mapping of the letters of the Windows-1251 alphabet, on code points.
char32_t LetterUpper(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - U'a' + U'A';
    // Basic Cyrillic small letters а–я (U+0430–U+044F) sit 0x20 above their capitals, the letters
    // ѐ–џ (U+0450–U+045F, which hold і, ї, є and ў) sit 0x50 above theirs, and ґ/Ґ are a lone
    // pair.
    if (c >= 0x0430 && c <= 0x044F)
        return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F)
        return c - 0x50;
    if (c == 0x0491)
        return 0x0490;
    return c;
}

// The inverse of LetterUpper over the same ranges; any other code point passes through unchanged.
char32_t LetterLower(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + U'a';
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    if (c == 0x0490)
        return 0x0491;
    return c;
}

// Every letter whose case the mapping changes is a two-byte UTF-8 sequence or ASCII, so the
// mapping works on those and copies anything else.
template <typename Map> void AppendMapped(std::string& out, std::string_view& text, Map map) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        out += static_cast<char>(map(b0));
        text.remove_prefix(1);
        return;
    }
    // Only a lead byte 110xxxxx followed by a continuation byte is decoded; a lone or cut-off lead
    // byte is copied as it is. Example: 'і' is D1 96, which decodes to (0x11 << 6) | 0x16 =
    // U+0456, upper-cases to U+0406 and is encoded again as D0 86.
    if ((b0 & 0xE0) == 0xC0 && text.size() >= 2 &&
        (static_cast<unsigned char>(text[1]) & 0xC0) == 0x80) {
        char32_t c = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F);
        c = map(c);
        // The maps only move code points within ASCII and U+0400–U+0491, all below 0x800, so the
        // result still fits two bytes.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        text.remove_prefix(2);
        return;
    }
    // Lead bytes of three- and four-byte sequences and stray continuation bytes land here one at a
    // time, so such sequences pass through unchanged.
    out += text[0];
    text.remove_prefix(1);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position and the loop would never end.
    if (from.empty())
        return;
    // The search resumes after the inserted text, so a replacement that contains the pattern ("a"
    // by "aa") is not scanned again.
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

} // namespace

std::string AsciiUpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = AsciiUpper(c);
    return result;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string_view Trim(std::string_view text) {
    // The unsigned cast keeps the bytes of multibyte UTF-8 characters, 0x80 and above, from
    // counting as blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool SameText(std::string_view a, std::string_view b) {
    // Byte by byte: only ASCII letters fold, so Cyrillic letters in different case compare
    // unequal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

std::string RepeatStr(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

std::string Capitalize(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // The first character, whatever its byte length, goes through the upper map and each later one
    // through the lower map; "hELLO" becomes "Hello".
    if (!text.empty())
        AppendMapped(result, text, LetterUpper);
    while (!text.empty())
        AppendMapped(result, text, LetterLower);
    return result;
}

std::string TerminalCharset() {
    std::string charset = "UTF-8";
    // An empty name takes LC_CTYPE from the environment; if that locale cannot be made, the UTF-8
    // default stands.
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        // The codeset string belongs to the locale, so it is copied into charset before freelocale
        // releases it.
        charset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
    }
    // An empty codeset also falls back to UTF-8.
    return charset == "ANSI_X3.4-1968" || charset.empty() ? "UTF-8" : charset;
}

std::string ToConsoleText(std::string_view text, const std::string& charset) {
    std::string result(text);
    ReplaceAll(result, "І", "I");
    ReplaceAll(result, "і", "i");
    return Utf8ToCharset(result, charset);
}

std::string ReplacePlaceholders(std::string_view text, const std::vector<std::string>& names,
                                const std::vector<std::string>& values) {
    Assert(names.size() == values.size(), kPlaceholderListsDiffer, "uString", __LINE__);
    std::string result(text);
    for (std::size_t i = 0; i < names.size(); ++i)
        ReplaceAll(result, names[i], values[i]);
    return result;
}

bool TryStrToInt(std::string_view text, int& value) {
    std::string_view hex;
    // A prefix alone ("0x" or "$") leaves no digits, so it falls through to the decimal parse,
    // which refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text.substr(2);
    else if (text.size() > 1 && text[0] == '$')
        hex = text.substr(1);
    if (!hex.empty()) {
        std::uint32_t bits = 0;
        // Reading into an unsigned 32-bit value lets patterns above 0x7FFFFFFF through, and the
        // cast turns them negative: "$FFFFFFFF" gives -1. A '-' sign is not read for an unsigned
        // target.
        auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
        if (error != std::errc() || end != hex.data() + hex.size() || hex.size() > 8)
            return false;
        value = static_cast<int>(bits);
        return true;
    }
    // from_chars takes a leading '-' but not '+', so a '+' is stripped by hand; "+-5" would then
    // read as -5, so it is refused.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return false;
    }
    int parsed = 0;
    // An out-of-range decimal gives result_out_of_range, and trailing characters leave end short
    // of the text; both are refused, and value stays untouched.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(FormatText(kNotAnInteger, {text}));
    return value;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string result;
    auto arg = args.begin();
    std::size_t pos = 0;
    // Markers are replaced only while arguments remain, and surplus arguments are ignored.
    // Example: "%s of %s" with {"3"} gives "3 of %s": the first marker takes "3", the loop stops
    // at the second, and the rest is copied. Scanning resumes after each marker, so a "%s" inside
    // an argument stays.
    for (std::size_t marker = pattern.find("%s");
         marker != std::string_view::npos && arg != args.end(); marker = pattern.find("%s", pos)) {
        result += pattern.substr(pos, marker - pos);
        result += *arg++;
        pos = marker + 2;
    }
    result += pattern.substr(pos);
    return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Example: "a\r\n\nb" gives "a", "" and "b". A trailing break adds no empty last line, because
    // the loop stops once start reaches the end.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF ends one line, not two.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace tarvel
