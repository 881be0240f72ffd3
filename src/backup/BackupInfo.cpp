/*
 * Writes and reads backup.inf. FormatBackupInfo joins the fields into the section text in UTF-8
 * and converts the whole text to Windows-1251 at the end. ParseBackupInfo converts back, collects
 * the key/value lines of the section, then looks up each wanted key. Garbage is written but not
 * read back.
 */
#include "backup/BackupInfo.h"

#include "backup/FileHelpers.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"

#include <vector>

namespace tarvel {

namespace {

constexpr std::string_view kSection = "[BackUpInfo]";

} // namespace

std::string FormatBackupInfo(const TBackupInfo& info) {
    const std::string text =
        std::string(kSection) + "\r\nDate=" + info.Date + "\r\nTime=" + info.Time +
        "\r\nDrive=" + info.Drive + "\r\nSize(MByte)=" + std::to_string(info.SizeMBytes) +
        "\r\nComment=" + info.Comment + "\r\nLocalhost=" + info.Localhost +
        "\r\nVersion=" + info.Version + "\r\nGarbage=" + (info.Garbage ? "True" : "False") + "\r\n";
    return Utf8ToWin1251(text);
}

bool ParseBackupInfo(std::string_view text, TBackupInfo& info) {
    const std::string utf8 = Win1251ToUtf8(text);
    const std::vector<std::string> lines = SplitLines(utf8);
    // Only an empty text fails; a text without the section still gives true, with empty fields.
    if (lines.empty())
        return false;
    std::vector<std::pair<std::string, std::string>> values;
    bool inSection = false;
    for (const std::string& line : lines) {
        const std::string_view trimmed = Trim(line);
        if (!inSection) {
            // Lines before the header are skipped. Only the start of the header line is compared,
            // so text after the header on that line is allowed.
            inSection = trimmed.substr(0, kSection.size()) == kSection;
            continue;
        }
        if (!trimmed.empty() && trimmed.front() == '[')
            break;
        // The key is trimmed but the value keeps its spaces. A line without '=' is ignored, and
        // when a key is repeated the lookup takes its first value.
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            values.emplace_back(std::string(Trim(line.substr(0, equals))),
                                std::string(line.substr(equals + 1)));
    }
    const auto value = [&values](std::string_view key) -> std::string {
        for (const auto& [name, v] : values)
            if (SameText(name, key))
                return v;
        return "";
    };
    info.Drive = value("Drive");
    const std::string bytes = value("Size(Byte)");
    if (!bytes.empty()) {
        const std::int32_t signedBytes = StrToInt(bytes);
        // Example: Size(Byte)=-1 is read as 4294967295 bytes before BytesToMBytes.
        info.SizeMBytes = BytesToMBytes(static_cast<std::uint32_t>(signedBytes));
    } else {
        info.SizeMBytes = StrToInt(value("Size(MByte)"));
    }
    info.Comment = value("Comment");
    info.Time = value("Time");
    info.Date = value("Date");
    info.Localhost = value("Localhost");
    info.Version = value("Version");
    return true;
}

} // namespace tarvel
