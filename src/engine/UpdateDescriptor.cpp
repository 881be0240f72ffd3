/*
 * Reads the update's descriptor from tag-marked text. DescriptorText cuts the entry at its first
 * zero byte, converts it from Windows-1251 and upper-cases it. ReadUpdateDescriptor then picks
 * values by upper-case tags, nesting tags to narrow the text step by step.
 */
#include "engine/UpdateDescriptor.h"

#include "core/CodePage.h"
#include "core/StringUtils.h"

namespace tarvel {

namespace {

// Each tag's value becomes the text searched for the next tag, so {"<VERSION>", "<RANGE>"} looks
// for RANGE only inside VERSION.
std::string NestedValue(std::string_view text, std::initializer_list<std::string_view> tags) {
    std::string value(text);
    for (std::string_view tag : tags)
        value = GetTagValue(value, tag);
    return value;
}

} // namespace

std::string GetTagValue(std::string_view text, std::string_view openingTag) {
    if (openingTag.empty())
        return {};
    // "<TYPE>" gives "</TYPE>"; only the first occurrence of each marker is used.
    const std::string closingTag = "</" + std::string(openingTag.substr(1));
    const std::size_t closing = text.find(closingTag);
    if (closing == std::string_view::npos)
        return {};
    const std::size_t opening = text.find(openingTag);
    // Counting from 1 as the markers' positions do, the value starts at the opening marker's
    // position plus its length; a missing opening marker has position 0.
    const std::size_t start =
        (opening == std::string_view::npos ? 0 : opening + 1) + openingTag.size() - 1;
    if (closing <= start)
        return {};
    return std::string(Trim(text.substr(start, closing - start)));
}

void ReadUpdateDescriptor(std::string_view upperText, TUpdateDescriptor& descriptor) {
    descriptor.UpdateType = StrToInt(GetTagValue(upperText, "<TYPE>"));
    descriptor.UserName = NestedValue(upperText, {"<DATABASE>", "<USER>"});
    descriptor.RangeBegin = NestedValue(upperText, {"<VERSION>", "<RANGE>", "<BEGIN>"});
    descriptor.RangeEnd = NestedValue(upperText, {"<VERSION>", "<RANGE>", "<END>"});
    descriptor.ProgramVersion = GetTagValue(upperText, "<PROGRAMM VERSION>");
    // Other update types leave ModuleName and MainModuleVersion as they were.
    if (descriptor.UpdateType == kModuleUpdateType) {
        descriptor.ModuleName = GetTagValue(upperText, "<MODULE>");
        descriptor.MainModuleVersion = NestedValue(upperText, {"<VERSION>", "<MAIN MODULE>"});
    }
}

std::string DescriptorText(std::string_view entryBytes) {
    return AsciiUpperCase(Win1251ToUtf8(entryBytes.substr(0, entryBytes.find('\0'))));
}

} // namespace tarvel
