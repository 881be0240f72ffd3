#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// One check of the set: its number, its statement, the program version it belongs to (the
// version's digits without dots) and a description for its authors. Texts are UTF-8.
struct TCheckRow {
    std::string ID;
    std::string SQL;
    std::string PROG_VERSION;
    std::string ABOUT;
};

// The checks the Verifier library carries, in the order in which they run.
class TCheckSet {
public:
    // Widths of the string fields, in characters.
    static constexpr std::size_t kIdWidth = 1;
    static constexpr std::size_t kProgVersionWidth = 4;

    // The table of the check rows document (root ROWDATA, one ROW per check with the text
    // elements ID, SQL, PROG_VERSION and ABOUT; a missing element is an empty field) as the
    // transformation document (root XmlTransformation) maps it. Raises Exception naming the
    // document for text that is not such XML, and naming the row for an ID or PROG_VERSION that
    // does not fit its width.
    static TCheckSet Parse(std::string_view rowsXml, std::string_view transformXml);

    const std::vector<TCheckRow>& Rows() const { return Items; }
    bool Empty() const { return Items.empty(); }

    // The rows whose PROG_VERSION is the decimal text of `version`, in set order.
    std::vector<const TCheckRow*> RowsOfVersion(std::int64_t version) const;

private:
    std::vector<TCheckRow> Items;
};

} // namespace tarvel
