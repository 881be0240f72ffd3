/*
 * Reads a report archive held in memory. It lists the archive's folders and the form names, which
 * are the sections of Info.txt read as Windows-1251 ini text. It gives entries as raw bytes, as
 * UTF-8 text, or as lines ending in CRLF. TRowValues parses a row file's name=value lines for
 * case-insensitive lookup, and ChildFolderName picks the next folder level below a prefix, which
 * is how the loader finds rows.
 */
#include "payload/ReportArchive.h"

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/StringUtils.h"

#include <algorithm>

namespace tarvel {

namespace {

const char* const kInfoEntry = "Info.txt";

} // namespace

// Lines without '=' stay in Lines but give no value; only the first '=' splits, so a value may
// itself contain '='.
TRowValues::TRowValues(std::string_view utf8Text) : Lines(SplitLines(utf8Text)) {
    for (const std::string& line : Lines) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            Values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
}

// With repeated names the first one wins; a missing name gives empty text, which the loader turns
// into null.
std::string TRowValues::Value(std::string_view name) const {
    for (const auto& [key, value] : Values)
        if (SameText(key, name))
            return value;
    return {};
}

TReportArchive::TReportArchive(std::string data) {
    Reader.OpenFromMemory(std::move(data));
}

std::vector<std::string> TReportArchive::FolderList() const {
    std::vector<std::string> folders;
    // Root entries have an empty path and add nothing; every file adds its folder, so the list
    // holds duplicates until std::unique removes them after sorting.
    for (const TZipEntry& entry : Reader.Directory())
        if (!entry.PathName.empty())
            folders.push_back(AsciiLowerCase(entry.PathName));
    // A folder sorts before its siblings whose names continue its own ("a\" before "a2\").
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                // Backslash maps to 0, the lowest byte, so "a\x" compares below "a2\" because 0 is
                // less than '2'.
                const auto key = [](char c) { return c == '\\' ? '\0' : c; };
                return static_cast<unsigned char>(key(x)) < static_cast<unsigned char>(key(y));
            });
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

std::vector<std::string> TReportArchive::FormList() {
    return TIniFile::FromText(Bytes(kInfoEntry), TIniCodePage::Win1251).ReadSections();
}

std::string TReportArchive::Bytes(const std::string& fullName) {
    return Reader.ExtractToMemory(fullName);
}

std::string TReportArchive::Text(const std::string& fullName) {
    return Win1251ToUtf8(Bytes(fullName));
}

std::string TReportArchive::TextLines(const std::string& fullName) {
    std::string text;
    for (const std::string& line : SplitLines(Text(fullName)))
        text += line + "\r\n";
    return text;
}

// Both sides are lowered, so matching ignores ASCII case: prefix "F1\Menu" and path "f1\menu\m2\"
// give "m2". A path not under the prefix, or with no backslash after the child, gives empty.
std::string ChildFolderName(std::string_view prefix, std::string_view folderPath) {
    const std::string path = AsciiLowerCase(folderPath);
    const std::string start = AsciiLowerCase(prefix);
    if (path.compare(0, start.size(), start) != 0 || path.size() <= start.size())
        return {};
    // Skips the prefix and the separator that follows it.
    const std::string rest = path.substr(start.size() + 1);
    const auto backslash = rest.find('\\');
    return backslash == std::string::npos ? std::string() : rest.substr(0, backslash);
}

} // namespace tarvel
