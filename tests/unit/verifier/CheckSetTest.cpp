/*
 * Tests TCheckSet::Parse, which reads check rows given as ROWDATA XML together with an
 * XmlTransformation document. It also tests RowsOfVersion, which picks rows by their PROG_VERSION
 * text. The cases cover the shipped demo set, version matching, empty sets and missing elements.
 * They also cover refused input, whose messages name the bad file, the expected root, or the row,
 * field and width limit.
 */
#include "verifier/CheckSet.h"

#include "VerifierRelease.h"
#include "core/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvel {
namespace {

using test::ShippedCheckRows;
using test::ShippedTransform;
using testing::HasSubstr;

TEST(CheckSetTest, ShippedDemoSetReadsAsOneRowPerCheck) {
    const std::string rows = test::DemoCheckRows();
    // The shipped rows are pure ASCII, so the Cyrillic text checked below must come from character
    // references that Parse decodes.
    for (unsigned char c : rows)
        ASSERT_LT(c, 0x80); // non-ASCII only as character references
    const TCheckSet set = TCheckSet::Parse(rows, ShippedTransform());
    ASSERT_EQ(set.Rows().size(), 1u);
    const TCheckRow& row = set.Rows().front();
    EXPECT_EQ(row.ID, "1");
    EXPECT_EQ(row.PROG_VERSION, "1020");
    EXPECT_THAT(row.SQL, HasSubstr("having count(*) > 1"));
    EXPECT_THAT(row.SQL, HasSubstr("'Неможна запускати патч на модифікацію, оскільки:'"));
    EXPECT_THAT(row.ABOUT, HasSubstr("<orascript>"));
}

TEST(CheckSetTest, RowsOfAVersionInDocumentOrder) {
    const TCheckSet set = TCheckSet::Parse(ShippedCheckRows({{"1", "select 'a' < 'б'", "1086"},
                                                             {"2", "select 2", "1093"},
                                                             {"3", "select 3", "1086"},
                                                             {"4", "select 4", "0086"}}),
                                           ShippedTransform());
    // RowsOfVersion returns pointers into the set, in document order, so rows 1 and 3 come back
    // first and second.
    const auto rows = set.RowsOfVersion(1086);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->SQL, "select 'a' < 'б'");
    EXPECT_EQ(rows[1]->ID, "3");
    EXPECT_EQ(set.RowsOfVersion(1093).size(), 1u);
    // The row's digits against the number's decimal form: "0086" is not 86.
    EXPECT_TRUE(set.RowsOfVersion(86).empty());
    EXPECT_TRUE(set.RowsOfVersion(-1).empty());
}

TEST(CheckSetTest, EmptySetAndMissingElements) {
    // An XML declaration with CRLF endings and an empty ROWDATA gives an empty set, not an error.
    EXPECT_TRUE(
        TCheckSet::Parse("<?xml version=\"1.0\"?>\r\n<ROWDATA/>\r\n", ShippedTransform()).Empty());
    // A row lacking SQL and ID reads those fields as empty strings.
    const TCheckSet set = TCheckSet::Parse(
        "<ROWDATA><ROW><PROG_VERSION>1086</PROG_VERSION></ROW></ROWDATA>", ShippedTransform());
    ASSERT_EQ(set.Rows().size(), 1u);
    EXPECT_EQ(set.Rows()[0].SQL, "");
    EXPECT_EQ(set.Rows()[0].ID, "");
}

TEST(CheckSetTest, SetsThatDoNotFitTheTableAreRefused) {
    const std::string good = ShippedCheckRows({{"1", "select 1", "1086"}});
    const struct {
        const char* Name;
        std::string Rows;
        std::string Transform;
        // Each Message is checked as a substring. For unparsable XML it names the file, for a
        // wrong root it names the expected root, and for a long value it gives the row, field,
        // value and limit: width 4 for PROG_VERSION and 1 for ID.
        std::string Message;
    } cases[] = {
        {"rows not XML", "<ROWDATA><ROW>", ShippedTransform(), "xml_verifier.xml"},
        {"transformation not XML", good, "<XmlTransformation", "transform_file.xtr"},
        {"rows under another root", "<DATAPACKET/>", ShippedTransform(), "ROWDATA"},
        {"transformation under another root", good, "<Transform/>", "XmlTransformation"},
        {"version of five digits",
         ShippedCheckRows({{"1", "select 1", "1086"}, {"2", "select 1", "10860"}}),
         ShippedTransform(), "рядок 2, значення PROG_VERSION \"10860\" довше за 4"},
        {"id of two characters", ShippedCheckRows({{"12", "select 1", "1086"}}), ShippedTransform(),
         "рядок 1, значення ID \"12\" довше за 1"},
        // Bytes that are no UTF-8 would otherwise slip past the width count.
        {"version padded with stray bytes",
         "<ROWDATA><ROW><PROG_VERSION>" + std::string(16, '\xB2') +
             "20</PROG_VERSION></ROW></ROWDATA>",
         ShippedTransform(), "xml_verifier.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // Accepting any of these cases counts as a failure, and a thrown Exception must carry
            // the expected text.
            TCheckSet::Parse(c.Rows, c.Transform);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.Message));
        }
    }
    // Widths count characters, not bytes.
    EXPECT_NO_THROW(
        TCheckSet::Parse(ShippedCheckRows({{"Ї", "select 1", "ІІІІ"}}), ShippedTransform()));
}

} // namespace
} // namespace tarvel
