/*
 * Reads BLOB package descriptors with pugixml and turns their records into SQL. LoadBlobDescriptor
 * parses the bytes, re-encoding Windows-1251 text to UTF-8 first. ReadBlobRecord pulls the table,
 * key fields, LOB kind and data entry out of one record element. BlobKeyCondition and
 * BlobStatement then build the statement from a dialect pattern.
 */
#include "payload/BlobDescriptor.h"

#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"

#include <pugixml.hpp>
#include <regex>

namespace tarvel {

namespace {

// The encoding named in the XML declaration, lower-cased; empty without one.
std::string DeclaredEncoding(std::string_view bytes) {
    // Matches only a declaration at the very start (leading blanks allowed), in any letter case,
    // with single or double quotes.
    static const std::regex declaration(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])",
                                        std::regex::icase);
    // Only the first 200 bytes are searched; a declaration is expected there.
    std::string head(bytes.substr(0, 200));
    std::smatch match;
    if (!std::regex_search(head, match, declaration))
        return {};
    return AsciiLowerCase(match[1].str());
}

bool IsWin1251(const std::string& encoding) {
    return encoding == "windows-1251" || encoding == "cp1251" || encoding == "win-1251";
}

std::string EscapeQuotes(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // A single quote is doubled, so "O'Neil" becomes "O''Neil" inside the SQL literal.
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

} // namespace

void LoadBlobDescriptor(std::string_view bytes, pugi::xml_document& document) {
    pugi::xml_parse_result result;
    // A declared Windows-1251 text is converted to UTF-8 and parsed as UTF-8; any other text is
    // left to pugixml's detection.
    if (IsWin1251(DeclaredEncoding(bytes))) {
        const std::string text = Win1251ToUtf8(bytes);
        result = document.load_buffer(text.data(), text.size(), pugi::parse_default,
                                      pugi::encoding_utf8);
    } else {
        result = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                      pugi::encoding_auto);
    }
    // The message carries pugixml's description and the byte offset where parsing failed.
    if (!result)
        throw Exception(std::string("XML: ") + result.description() + " (" +
                        std::to_string(result.offset) + ")");
}

TBlobRecord ReadBlobRecord(const pugi::xml_node& record) {
    TBlobRecord out;
    out.TableName = record.attribute("table_name").value();
    pugi::xml_node last;
    // Only element children count; the last element in the record, whatever its name, is the one
    // naming the LOB field and data entry.
    for (pugi::xml_node child : record.children()) {
        if (child.type() != pugi::node_element)
            continue;
        last = child;
        const std::string_view name = child.name();
        if (name == "key_field")
            out.Keys.emplace_back(child.attribute("field").value(), child.text().get());
        else if (name == "field_type" && AsciiUpperCase(child.text().get()) == "CLOB")
            out.Kind = TBlobKind::Character;
    }
    // A record with no element children keeps HasLobElement false and empty LobField and
    // EntryBase.
    if (last) {
        out.HasLobElement = true;
        out.LobField = last.attribute("field").value();
        out.EntryBase = last.text().get();
    }
    return out;
}

std::string BlobKeyCondition(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string condition;
    for (const auto& [field, value] : keys)
        condition += field + " = '" + EscapeQuotes(value) + "' and ";
    if (!condition.empty())
        condition.resize(condition.size() - 4);
    return condition;
}

std::string BlobStatement(std::string_view pattern, const TBlobRecord& record) {
    // The pattern's placeholders receive table, LOB field and key condition, in that order.
    return FormatText(pattern, {record.TableName, record.LobField, BlobKeyCondition(record.Keys)});
}

} // namespace tarvel
