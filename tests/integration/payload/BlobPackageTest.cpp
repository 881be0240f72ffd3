/*
 * Integration tests for TryLoadBlobPackage, which reads a zip held in memory, takes its descriptor
 * XML and writes the named data entries into doc_template columns through the session. SetUp loads
 * the demo schema as owner, adds two plain rows and connects Session. Load zips the given entries
 * and passes Document and Log. Value reads a column back inside the same open transaction, so
 * nothing needs committing. Record builds one descriptor record keyed on template_id.
 */
#include "DemoProduct.h"
#include "PgCluster.h"
#include "UpdateFolder.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"
#include "db/Dialect.h"
#include "db/OracleSession.h"
#include "payload/BlobPackageLoader.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tarvel::test {
namespace {

// The key is spliced into the XML as given, so a quote in it stays a single quote.
std::string Record(const std::string& key, const std::string& children) {
    return "<r table_name=\"doc_template\"><key_field field=\"template_id\">" + key +
           "</key_field>" + children + "</r>";
}

class BlobPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadDemoSchema(Cluster);
        Cluster.ExecAsOwner("insert into doc_template (template_id, title) values"
                            " ('O''NEIL', 'Quote'), ('THIRD', 'Third')");
        Session.StatementCache = true; // as on the main session
        Session.LogonUsername = TPgCluster::OwnerUser;
        Session.LogonPassword = TPgCluster::OwnerPassword;
        Session.SetConnected(true);
    }

    bool Load(const std::vector<std::pair<std::string, std::string>>& entries) {
        return TryLoadBlobPackage(ZipBytes(entries), Document, Session, &Log);
    }
    // What a column holds in the session's open transaction.
    std::string Value(const std::string& column, const std::string& key) {
        // A NULL is shown as the text null. The key is pasted into a literal, so callers must
        // double any quote, as the O''NEIL check does.
        return Session
            .Execute("select coalesce(" + column +
                         "::text, 'null') as v from doc_template"
                         " where template_id = '" +
                         key + "'",
                     {})
            .Rows.at(0)
            .at(0)
            .AsString();
    }
    std::string LogText() const {
        std::string text;
        for (const std::string& item : Log)
            text += item + "\n";
        return text;
    }

    TPgCluster& Cluster = TPgCluster::Get();
    TOracleSession Session{TDbEngine::PostgreSQL};
    pugi::xml_document Document;
    TStringList Log;
};

TEST_F(BlobPackageTest, StoresCharacterAndBinaryValuesFoundWithoutRegardToCase) {
    const std::string descriptor =
        "<p>" +
        Record("GRADE_SHEET", "<field_type>clob</field_type><lob field=\"body\">Sheet</lob>") +
        Record("SCHOOL_LOGO", "<lob field=\"picture\">logo</lob>") + "</p>";
    // Data entries are matched to lob names without regard to case or folder: Sheet to SHEET.VBV
    // and logo to sub/logo.vbv. dir/Package.XML serves as the descriptor.
    EXPECT_TRUE(
        Load({{"dir/Package.XML", descriptor},
              {"other.xml", "<p>" + Record("THIRD", "<lob field=\"body\">x</lob>") + "</p>"},
              {"SHEET.VBV", "Оцінки"},
              {"sub/logo.vbv", std::string("\x89PNG\0\1", 6)}}));
    EXPECT_EQ(Value("body", "GRADE_SHEET"), "Оцінки");
    // The binary column keeps the bytes exactly as given, including the NUL, so hex reads
    // 89504e470001.
    EXPECT_EQ(Value("encode(picture, 'hex')", "SCHOOL_LOGO"), "89504e470001");
    // Only the first ".xml" entry is the descriptor.
    EXPECT_EQ(Value("body", "THIRD"), "null");
    // Six log lines for the two records. The first is the dialect's blob record line for table,
    // column and key condition, ending in CRLF; the third is empty.
    ASSERT_EQ(Log.size(), 6u);
    EXPECT_EQ(Log[0], FormatText(Session.Dialect().BlobRecord,
                                 {"doc_template", "body", "template_id = 'GRADE_SHEET' "}) +
                          "\r\n");
    EXPECT_EQ(Log[2], "");
}

TEST_F(BlobPackageTest, CharacterDataInWindows1251IsStoredAsText) {
    EXPECT_TRUE(Load({{"p.xml", "<p>" +
                                    Record("THIRD", "<field_type>clob</field_type>"
                                                    "<lob field=\"body\">old</lob>") +
                                    "</p>"},
                      {"old.vbv", Utf8ToWin1251("Табель успішності")}}));
    // Clob data in Windows-1251 is stored as readable text.
    EXPECT_EQ(Value("body", "THIRD"), "Табель успішності");
}

TEST_F(BlobPackageTest, KeyValueWithAQuoteIsStored) {
    EXPECT_TRUE(Load({{"p.xml", "<p>" + Record("O'NEIL", "<lob field=\"body\">v</lob>") + "</p>"},
                      {"v.vbv", "quoted"}}));
    // O'NEIL reached the XML with a single quote; the read here doubles it for the SQL literal.
    EXPECT_EQ(Value("body", "O''NEIL"), "quoted");
}

TEST_F(BlobPackageTest, SecondRecordFailingStopsThePackage) {
    const std::string descriptor =
        "<p>" + Record("GRADE_SHEET", "<field_type>CLOB</field_type><lob field=\"body\">a</lob>") +
        Record("THIRD", "<lob field=\"no_such_column\">a</lob>") +
        Record("SCHOOL_LOGO", "<lob field=\"picture\">a</lob>") + "</p>";
    // The unknown column makes the second record fail, and with it the whole package.
    EXPECT_FALSE(Load({{"p.xml", descriptor}, {"a.vbv", "A"}}));
    // The first record's value stays in the transaction. The third record is never tried, so it
    // stays null and is absent from the log.
    EXPECT_EQ(Value("body", "GRADE_SHEET"), "A");
    EXPECT_EQ(Value("picture", "SCHOOL_LOGO"), "null");
    EXPECT_NE(LogText().find(Session.Dialect().ErrorMarker), std::string::npos);
    EXPECT_NE(LogText().find("no_such_column"), std::string::npos);
    EXPECT_NE(LogText().find("SQLSTATE: 42703"), std::string::npos); // the record's own error
    EXPECT_EQ(LogText().find("SCHOOL_LOGO"), std::string::npos);
}

TEST_F(BlobPackageTest, MissingDataEntryFailsTheRecordWithItsName) {
    EXPECT_FALSE(Load(
        {{"p.xml", "<p>" + Record("GRADE_SHEET", "<lob field=\"body\">gone</lob>") + "</p>"}}));
    EXPECT_EQ(Value("body", "GRADE_SHEET"), "null");
    // The log holds the missing entry's name, built from the lob text plus .vbv, then an empty
    // line.
    EXPECT_EQ(Log, (TStringList{"У пакеті відсутній файл даних gone.vbv", ""}));
}

TEST_F(BlobPackageTest, LastChildIsTheLobElementWhateverItsName) {
    // The last key_field is also the LOB element: column template_id, entry "SCHOOL_LOGO".
    EXPECT_TRUE(Load({{"p.xml", "<p><r table_name=\"doc_template\"><field_type>CLOB</field_type>"
                                "<key_field field=\"title\">Емблема школи</key_field>"
                                "<key_field field=\"template_id\">SCHOOL_LOGO</key_field></r></p>"},
                      {"school_logo.vbv", "NEW_LOGO"}}));
    // The row is now found under template_id NEW_LOGO, which is the content of school_logo.vbv.
    EXPECT_EQ(Session.Execute("select title from doc_template where template_id = 'NEW_LOGO'", {})
                  .Rows.size(),
              1u);
}

TEST_F(BlobPackageTest, PackageWithoutDescriptorOrKeysFails) {
    // With no .xml entry the load fails and nothing is logged.
    EXPECT_FALSE(Load({{"a.vbv", "A"}}));
    EXPECT_TRUE(Log.empty());
    // A record with no key_field fails, and the dialect's error marker appears in the log.
    EXPECT_FALSE(Load({{"p.xml", "<p><r table_name=\"doc_template\"><lob field=\"body\">a</lob>"
                                 "</r></p>"},
                       {"a.vbv", "A"}}));
    EXPECT_NE(LogText().find(Session.Dialect().ErrorMarker), std::string::npos);
}

TEST_F(BlobPackageTest, WithoutALogADatabaseErrorRaises) {
    // With no log, a database error is thrown as EOracleError instead of being logged.
    EXPECT_THROW(
        TryLoadBlobPackage(
            ZipBytes({{"p.xml", "<p>" + Record("X", "<lob field=\"nope\">a</lob>") + "</p>"},
                      {"a.vbv", "A"}}),
            Document, Session, nullptr),
        EOracleError);
    // Malformed XML throws even when a log is given.
    EXPECT_THROW(Load({{"p.xml", "<p><unclosed></p>"}}), Exception);
}

} // namespace
} // namespace tarvel::test
