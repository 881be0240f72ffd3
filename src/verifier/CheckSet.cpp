/*
 * Turns the two check-set XML texts into a TCheckSet and picks its rows by program version. Parse
 * checks each text's encoding, syntax and root through Load, then reads each ROW's four child
 * texts in document order. It rejects a row whose ID or PROG_VERSION is wider than TCheckSet's
 * limits, counted in characters by CharacterCount. RowsOfVersion compares each row's PROG_VERSION
 * with the decimal text of the version.
 */
#include "verifier/CheckSet.h"

#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"

#include <pugixml.hpp>

namespace tarvel {

namespace {

const char* const kNotXml = "Набір перевірок: документ %s не є коректним XML (%s)";
const char* const kWrongRoot = "Набір перевірок: кореневий елемент документа %s має бути %s";
const char* const kNotUtf8 = "байти поза кодуванням UTF-8";
const char* const kTooWide =
    "Набір перевірок: рядок %s, значення %s \"%s\" довше за %s символ(и/ів)";

const char* const kRowsDocument = "xml_verifier.xml";
const char* const kTransformDocument = "transform_file.xtr";

void Load(pugi::xml_document& document, std::string_view text, const char* name, const char* root) {
    // UTF-8 is checked before parsing, so bytes outside it are reported with their own reason
    // rather than through the parser's description.
    if (!IsValidUtf8(text))
        throw Exception(FormatText(kNotXml, {name, kNotUtf8}));
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw Exception(FormatText(kNotXml, {name, result.description()}));
    if (std::string_view(document.document_element().name()) != root)
        throw Exception(FormatText(kWrongRoot, {name, root}));
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    // A byte counts unless it is a continuation byte (10xxxxxx), so each UTF-8 sequence counts
    // once: a Cyrillic letter's two bytes give 1, and "6120" gives 4.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

void RequireWidth(const std::string& value, std::size_t width, const char* field,
                  std::size_t rowNumber) {
    // With kIdWidth 1, an ID "12" counts 2, which is more than 1, so it raises an error naming the
    // row number, the field, the value and the width.
    if (CharacterCount(value) > width)
        throw Exception(
            FormatText(kTooWide, {std::to_string(rowNumber), field, value, std::to_string(width)}));
}

} // namespace

TCheckSet TCheckSet::Parse(std::string_view rowsXml, std::string_view transformXml) {
    pugi::xml_document transform;
    // The transformation document is loaded and its root checked before the rows document, so when
    // both are malformed, its error is the one raised.
    Load(transform, transformXml, kTransformDocument, "XmlTransformation");
    pugi::xml_document rows;
    Load(rows, rowsXml, kRowsDocument, "ROWDATA");

    TCheckSet set;
    // The 1-based position among the ROW elements, used only in width errors.
    std::size_t number = 0;
    for (const pugi::xml_node row : rows.document_element().children("ROW")) {
        ++number;
        TCheckRow item{row.child("ID").text().get(), row.child("SQL").text().get(),
                       row.child("PROG_VERSION").text().get(), row.child("ABOUT").text().get()};
        RequireWidth(item.ID, kIdWidth, "ID", number);
        RequireWidth(item.PROG_VERSION, kProgVersionWidth, "PROG_VERSION", number);
        set.Items.push_back(std::move(item));
    }
    return set;
}

std::vector<const TCheckRow*> TCheckSet::RowsOfVersion(std::int64_t version) const {
    // Example: version 612 gives "612", so a row with PROG_VERSION "0612" is not picked.
    const std::string digits = std::to_string(version);
    std::vector<const TCheckRow*> result;
    for (const TCheckRow& row : Items)
        if (row.PROG_VERSION == digits)
            result.push_back(&row);
    return result;
}

} // namespace tarvel
