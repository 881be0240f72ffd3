/*
 * Parses INI text into an ordered list of sections, each holding its key/value entries in file
 * order, and answers lookups over them. The constructor reads a file when it exists and FromText
 * takes text directly; both first bring the text to UTF-8 and then hand it to Parse. Lookups trim
 * the asked names, compare them with SameText and take the first match, so a repeated section or
 * key is shadowed by its first occurrence. ReadString strips one pair of matching quotes and cuts
 * the value to kMaxValueLength characters, and the integer, boolean and float readers all parse
 * its result, falling back to their default.
 */
#include "core/IniFile.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/StringUtils.h"

#include <charconv>

namespace tarvel {
namespace {

// Only a pair of identical quotes is removed: "'abc'" gives abc, while "'abc\"" and a lone quote
// stay as they are.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The first `count` characters of UTF-8 text.
std::string_view LeadingChars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // Counts characters, not bytes: each step takes one lead byte and then skips the continuation
    // bytes (top bits 10) after it. With count 1, a two-byte letter followed by "a" yields the
    // first two bytes, so a character is never split.
    for (std::size_t chars = 0; pos < text.size() && chars < count; ++chars) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return text.substr(0, pos);
}

// Editors on Linux like to save with a UTF-8 byte order mark; such a file is UTF-8 whatever it
// was meant to be, and read as Windows-1251 its first section would be lost.
std::string ToUtf8(std::string_view text, TIniCodePage codePage) {
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (text.starts_with(kUtf8Bom))
        return std::string(text.substr(kUtf8Bom.size()));
    // Any code page other than Win1251 passes the text through unchanged.
    return codePage == TIniCodePage::Win1251 ? Win1251ToUtf8(text) : std::string(text);
}

} // namespace

TIniFile::TIniFile(const std::filesystem::path& file, TIniCodePage codePage) : File(file) {
    // A missing file, or one whose existence cannot be checked, leaves the object with no sections
    // instead of raising.
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return;
    Parse(ToUtf8(ReadFileBytes(file), codePage));
}

TIniFile TIniFile::FromText(std::string_view text, TIniCodePage codePage) {
    TIniFile ini;
    ini.Parse(ToUtf8(text, codePage));
    return ini;
}

void TIniFile::Parse(std::string_view text) {
    // Stays null until the first section header, so key lines before any section are dropped.
    TSection* current = nullptr;
    while (!text.empty()) {
        // A line ends at CR or LF; a CR directly followed by LF is taken as one break, while a
        // lone CR or LF is one break each.
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = Trim(text.substr(0, end));
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                                   ? end + 2
                                   : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The name runs from after '[' to the first ']', or to the end of the line when there
            // is none; anything after ']' is ignored.
            std::size_t close = line.find(']');
            std::string_view name = Trim(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            // A repeated section name adds a second section instead of merging, and lookups only
            // ever reach the first one.
            Sections.push_back({std::string(name), {}});
            current = &Sections.back();
            continue;
        }
        // Splitting at the first '=' lets the value itself contain '=', as in "a=b=c" giving key a
        // and value b=c.
        std::size_t eq = line.find('=');
        if (current == nullptr || eq == std::string_view::npos)
            continue;
        current->Entries.push_back(
            {std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1)))});
    }
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const TSection& s : Sections)
        names.push_back(s.Name);
    return names;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
    for (const TSection& s : Sections)
        if (SameText(s.Name, Trim(section)))
            return &s;
    return nullptr;
}

const TIniFile::TEntry* TIniFile::FindEntry(std::string_view section, std::string_view key) const {
    const TSection* s = FindSection(section);
    if (s == nullptr)
        return nullptr;
    for (const TEntry& entry : s->Entries)
        if (SameText(entry.Key, Trim(key)))
            return &entry;
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindEntry(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const TEntry* entry = FindEntry(section, key);
    std::string_view value = entry ? Unquote(entry->Value) : defaultValue;
    // The default is cut to kMaxValueLength characters as well, and it is not unquoted.
    return std::string(LeadingChars(value, kMaxValueLength));
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    int value = 0;
    // An empty default is passed down, so both a missing key and a value that TryStrToInt rejects
    // end in defaultValue.
    return TryStrToInt(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any nonzero integer reads as true; text that is not an integer gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key,
                           double defaultValue) const {
    std::string text = ReadString(section, key, "");
    // Commas become dots so "3,5" reads as 3.5; "1,000.5" becomes "1.000.5", which from_chars
    // stops short of consuming, so the default is returned.
    for (char& c : text)
        if (c == ',')
            c = '.';
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "1.5x" gives the default rather than 1.5.
    return text.empty() || error != std::errc() || end != text.data() + text.size() ? defaultValue
                                                                                    : value;
}

} // namespace tarvel
