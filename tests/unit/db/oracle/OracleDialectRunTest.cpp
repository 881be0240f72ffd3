#include "DemoProduct.h"
#include "ScriptedDialogs.h"
#include "StandInFixture.h"
#include "TempDir.h"
#include "UpdateFolder.h"
#include "core/CodePage.h"
#include "core/ZipReader.h"
#include "db/DmMain.h"
#include "engine/FrmUtilitesUpdateExecute.h"

#include <algorithm>

namespace tarvel::test {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// One value both packs the demo update and opens it as the engine's archive password, so the two
// sides agree.
constexpr const char* kPackagePassword = "K7QX2M9ZT4WB8RJ5NC3VD6HY1PLF0G";

// The update engine on a session of the Oracle engine whose server is the stand-in: what the
// engine composes goes out in the Oracle dialect's own words.
class OracleDialectRunTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        Dm = std::make_unique<TdmMain>(TDbEngine::Oracle);
        Dm->ossnMain.LogonUsername = "VELMORA";
        Dm->ossnMain.LogonPassword = "secret";
        // ASSERT rather than EXPECT, so no test body runs on a session that failed to log on.
        ASSERT_TRUE(ConnectMainSession(Dm->ossnMain, "Velmora"));
    }

    // The report store's tables as the report loader's datasets see them, empty.
    static void DescribeReportStore() {
        // A rule's answer is a header of NAME:TYPE pairs joined by '|', followed by
        // newline-separated data rows; these headers have no rows, so each dataset opens with its
        // columns but empty.
        StandInRule("from rm_menu", "rows", "MENU_ID:VARCHAR2|MENU_NAME:VARCHAR2");
        StandInRule("from rm_folder", "rows",
                    "FOLDER_ID:VARCHAR2|MENU_ID:VARCHAR2|FOLDER_NAME:VARCHAR2");
        StandInRule("from rm_dfm where", "rows",
                    "DFM_ID:VARCHAR2|TITLE:VARCHAR2|DFM:CLOB|PRE_SCRIPT:CLOB|POST_SCRIPT:CLOB|"
                    "NOTE:VARCHAR2|IS_SHOW:INTEGER|SHORT_TITLE:VARCHAR2|REPORT_ICON:BLOB|"
                    "REPORT_TYPE:NUMBER|EXCEL_TEMPLATE:BLOB|USER_NAME:VARCHAR2|REPORT_DATE:DATE|"
                    "IS_LOG:INTEGER|IS_READ_ONLY:INTEGER");
        StandInRule("from rm_report where", "rows",
                    "REPORT_ID:VARCHAR2|DFM_ID:VARCHAR2|MENU_CAPTION:VARCHAR2");
        StandInRule("from rm_variables", "rows",
                    "VARIABLE_ID:VARCHAR2|SQL_TEXT:VARCHAR2|VAR_TITLE:VARCHAR2|VAR_TYPE:NUMBER|"
                    "VAR_FIELD_LIST:VARCHAR2|VAR_FIELD:VARCHAR2|IS_VISIBLE:INTEGER|"
                    "VAR_VARIANTS_TYPE:NUMBER|DEFAULT_VALUE:VARCHAR2|IS_CENTRALIZED:INTEGER");
        StandInRule("from rm_pipeline p", "rows",
                    "REPORT_ID_PIPELINE_ID:VARCHAR2|PIPELINE_ID:VARCHAR2|SQL_TEXT:CLOB|"
                    "PIPELINE_NAME:VARCHAR2|REPORT_ID:VARCHAR2|PIPELINE_ORDER:NUMBER|"
                    "PIPELINE_TYPE:NUMBER|MASTER_PIPELINE_ID:VARCHAR2");
        StandInRule("from rm_query_variables q", "rows",
                    "DFM_REPORT_VARIABLES_ID:VARCHAR2|VARIABLE_ID:VARCHAR2|REPORT_ID:VARCHAR2|"
                    "VARIABLE_ORDER:NUMBER|CAPTION:VARCHAR2");
        StandInRule("from rmfolder_rmdfm", "rows",
                    "RMFOLDER_RMDFM_ID:VARCHAR2|FOLDER_ID:VARCHAR2|DFM_ID:VARCHAR2");
        StandInRule("from rm_dfm_access", "rows",
                    "DFM_ID:VARCHAR2|ROLE_MASK:VARCHAR2|RM_DFM_ACCESS_ID:VARCHAR2");
    }

    std::unique_ptr<TdmMain> Dm;
    // Records every dialog the engine raises; the demo run expects Shown to stay empty.
    TScriptedDialogs Dialogs;
};

// rfind(prefix, 0) == 0 keeps only lines that start with prefix, in their order; "select count(*)"
// keeps "select count(*) us from ..." and drops the rest, and an empty prefix keeps every line.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

TEST_F(OracleDialectRunTest, SessionCountGoesOutAsDocumented) {
    // With a count of 1 the user's only session is this one, so the check passes; the count of 2
    // below makes it fail.
    StandInRule("v$session", "rows", "US:NUMBER\n1");
    EXPECT_TRUE(CheckOtherSessions(Dm->ossnMain, "VELMORA"));
    EXPECT_THAT(WithPrefix(Prepared(), "select count(*)"),
                ElementsAre("select count(*) us from   v$session v where       v.USERNAME = "
                            ":user_name and      v.STATUS != 'KILLED'"));
    // The user name goes out as the bind :user_name, not spliced into the text.
    EXPECT_THAT(LogLines("bind :USER_NAME"), ElementsAre("bind :USER_NAME type=1 value=VELMORA"));

    // Clearing the rules lets the count-2 rule, not the earlier count-1 rule, answer the repeat
    // query.
    StandInReset();
    StandInRule("v$session", "rows", "US:NUMBER\n2");
    EXPECT_FALSE(CheckOtherSessions(Dm->ossnMain, "VELMORA"));
}

TEST_F(OracleDialectRunTest, DemoRunSendsTheDialectsStatementsUnchanged) {
    StandInRule("from dict_setting", "out", "RESULT=1.0.2.0");
    StandInRule("from all_tables", "rows", "TABLE_NAME:VARCHAR2\nPUPIL\nDOC_TEMPLATE");
    DescribeReportStore();
    TTempDir work;
    TUpdateFolder update;
    // The demo update is copied into a fresh folder and packed into the temp dir, so each run
    // reads its own archive.
    update.CopyFrom(DemoUpdateDir());
    update.Pack(work / "patch.pdt", kPackagePassword);

    TfrmUtilitesUpdateExecute engine(Dm->ossnMain);
    engine.ServiceScripts = DemoServiceScripts();
    engine.ModuleUserName = "VELMORA";
    engine.PluginFile = work / "CurrentPatchPlugin.tmp";
    engine.Archive.SetArchiveFile((work / "patch.pdt").string());
    engine.Archive.ArchivePassword = kPackagePassword;
    // The calls follow the engine's order: open the archive, check versions, select them, execute.
    engine.OpenUpdateArchive();
    std::string message;
    ASSERT_TRUE(engine.CheckVersions(message)) << message;
    engine.SelectVersions();
    engine.ExecuteUpdate();

    const auto prepared = Prepared();
    for (const char* version : {"1.0.3.0.0", "1.0.3.0.1", "1.0.4.0"})
        EXPECT_NE(std::find(prepared.begin(), prepared.end(),
                            std::string("update dict_setting  set setting_value = '") + version +
                                "' where setting_id = 'PROGRAM_VERSION'"),
                  prepared.end())
            << version;
    // The doubled backslashes are literal backslash-r-backslash-n characters as Prepared() reports
    // them. Each of the two table queries, the non-empty one and the empty one, must be prepared
    // exactly once.
    EXPECT_EQ(std::count(prepared.begin(), prepared.end(),
                         "select at.table_name\\r\\n  from all_tables at\\r\\n where at.owner = "
                         "upper(:schema)\\r\\n   and at.num_rows <> 0\\r\\n"),
              1);
    EXPECT_EQ(std::count(prepared.begin(), prepared.end(),
                         "select at.table_name\\r\\n  from all_tables at\\r\\n where at.owner = "
                         "upper(:schema)\\r\\n   and at.num_rows = 0\\r\\n"),
              1);
    // Every :SCHEMA bind carries the logon user.
    EXPECT_THAT(LogLines("bind :SCHEMA"), Each(std::string("bind :SCHEMA type=1 value=VELMORA")));
    EXPECT_FALSE(engine.HasErrors);
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Log().back(), "commit");

    // The payloads' own statements: the BLOB record and the report store's blocks.
    EXPECT_THAT(prepared, Contains("begin\\r  update doc_template\\r  set    picture = "
                                   ":blob_field\\r  where  template_id = 'SCHOOL_LOGO' ;\\rend;"));
    // Exactly one logged bind fits this text, the BLOB parameter of the block above.
    EXPECT_THAT(LogLines("bind :BLOB_FIELD type=113 value=lob:<svg"), SizeIs(1));
    EXPECT_THAT(prepared, Contains("begin\\r  pck_report.form_delete_all(i_dfm_id => "
                                   ":i_dfm_id);\\rend;"));
    EXPECT_THAT(prepared, Contains("begin\\r  pck_report.clear_empty_blob();\\rend;"));
}

} // namespace
} // namespace tarvel::test
