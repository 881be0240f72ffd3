#include "backup/BackupInfo.h"

#include "backup/FileHelpers.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"

#include <vector>

namespace tarvel {

namespace {

constexpr std::string_view kSection = "[BackUpInfo]";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// A 32-bit signed decimal number as the conversion routine of the platform reads it.
std::int32_t ToInt32(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    bool negative = false;
    std::size_t i = 0;
    if (i < trimmed.size() && (trimmed[i] == '-' || trimmed[i] == '+'))
        negative = trimmed[i++] == '-';
    if (i == trimmed.size())
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    std::int64_t value = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < '0' || trimmed[i] > '9')
            throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
        value = value * 10 + (trimmed[i] - '0');
        if (value > 2147483648LL)
            throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    value = negative ? -value : value;
    if (value > 2147483647LL)
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<std::int32_t>(value);
}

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
    const std::vector<std::string_view> lines = SplitLines(utf8);
    if (lines.empty())
        return false;
    std::vector<std::pair<std::string, std::string>> values;
    bool inSection = false;
    for (std::string_view line : lines) {
        const std::string_view trimmed = Trim(line);
        if (!inSection) {
            inSection = trimmed.substr(0, kSection.size()) == kSection;
            continue;
        }
        if (!trimmed.empty() && trimmed.front() == '[')
            break;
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
        const std::int32_t signedBytes = ToInt32(bytes);
        info.SizeMBytes = BytesToMBytes(static_cast<std::uint32_t>(signedBytes));
    } else {
        info.SizeMBytes = ToInt32(value("Size(MByte)"));
    }
    info.Comment = value("Comment");
    info.Time = value("Time");
    info.Date = value("Date");
    info.Localhost = value("Localhost");
    info.Version = value("Version");
    return true;
}

} // namespace tarvel
