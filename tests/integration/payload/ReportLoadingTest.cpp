/*
 * Integration tests for TReportLoading, which reads a report archive (.rbz) and writes its forms
 * and their related rows through the session. LoadDemoReports loads the demo release's archive,
 * commits, and returns true when the reports were not exported; results are then read through the
 * admin connection. The tests check what the demo archive writes into each rm_ table and that a
 * second load replaces rows without doubling them. They also check what a missing database
 * procedure and an archive without its info entry give.
 */
#include "payload/ReportLoading.h"

#include "DemoProduct.h"
#include "PgCluster.h"
#include "ScriptedDialogs.h"
#include "UpdateFolder.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "db/OracleSession.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

class ReportLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadDemoSchema(Cluster);
        Session.StatementCache = true; // as on the main session
        Session.LogonUsername = TPgCluster::OwnerUser;
        Session.LogonPassword = TPgCluster::OwnerPassword;
        Session.SetConnected(true);
    }

    // Commits after a failed load too, so the admin queries see whatever the load left behind.
    bool LoadDemoReports() {
        const std::string archive =
            ReadFileBytes(DemoUpdateDir() / "Upd1.0.4.0" / "850_velmora_all_reports.rbz");
        // TryLoadReports returns true when the reports were exported; the result is negated here.
        const bool notExported = !TReportLoading(archive, Session).TryLoadReports(Log);
        Session.Commit();
        return notExported;
    }
    std::string Query(const std::string& sql) const { return Cluster.QueryAsAdmin(sql); }

    TPgCluster& Cluster = TPgCluster::Get();
    TScriptedDialogs Dialogs;
    TOracleSession Session{TDbEngine::PostgreSQL};
    TStringList Log;
};

TEST_F(ReportLoadingTest, DemoArchiveReplacesItsForms) {
    EXPECT_FALSE(LoadDemoReports());
    // The log holds a single count line for the two forms.
    EXPECT_EQ(Log, (TStringList{"Експортовано 2 звіти\r\n"}));
    // The text after << is evaluated only when the expectation fails, that is, only when the list
    // has an element.
    EXPECT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors[0].Details;
    EXPECT_TRUE(Dialogs.Shown.empty()) << Dialogs.Shown[0].Text;

    // The form id written in mixed case is found, and stored as the store keeps ids.
    EXPECT_EQ(Query("select string_agg(dfm_id || ':' || short_title || ':' || report_date,"
                    " ',' order by dfm_id) from velmora.rm_dfm"),
              "CLASSCARD:Картка класу:2026-12-02 09:05:00,"
              "PUPILLIST:Список учнів:2026-12-01 10:15:00");
    // A long text column gets a line break after its one line.
    EXPECT_EQ(Query("select note = E'Учні класу в алфавітному порядку\\r\\n' from velmora.rm_dfm"
                    " where dfm_id = 'PUPILLIST'"),
              "t");
    // A zero-byte binary field file leaves the column null; a full one is stored as it is.
    EXPECT_EQ(Query("select (excel_template is null)::text || substr(convert_from(report_icon,"
                    " 'UTF8'), 1, 4) from velmora.rm_dfm where dfm_id = 'PUPILLIST'"),
              "true<svg");
    // The second line of the stored form text is its caption property.
    EXPECT_EQ(Query("select split_part(dfm, E'\\n', 2) from velmora.rm_dfm"
                    " where dfm_id = 'CLASSCARD'"),
              "  Caption = 'Картка класу'");
    // The variable shipped with 1.0.2.0 is updated, not inserted again.
    EXPECT_EQ(Query("select count(*) || ':' || max(var_title) from velmora.rm_variables"
                    " where variable_id = 'VCLASS'"),
              "1:Клас учня");
    // Two access folders: only the first in sorted order is loaded.
    EXPECT_EQ(Query("select string_agg(rm_dfm_access_id || ':' || role_mask, ',' order by"
                    " rm_dfm_access_id) from velmora.rm_dfm_access"),
              "ACLASSCARD:ADMIN,APUPILLIST:ADMIN;TEACHER");
    // Each form's pipeline is stored under its report id.
    EXPECT_EQ(Query("select string_agg(report_id || '/' || pipeline_id, ',' order by"
                    " pipeline_id) from velmora.rm_pipeline"),
              "RCLASS/CLS1,RPUPILS/PUP1");
    EXPECT_EQ(Query("select report_id || '/' || variable_id || '/' || caption from"
                    " velmora.rm_query_variables"),
              "RPUPILS/VCLASS/Клас");
    EXPECT_EQ(Query("select string_agg(folder_id || '>' || dfm_id, ',' order by folder_id)"
                    " from velmora.rmfolder_rmdfm"),
              "FCLASSES>CLASSCARD,FPUPILS>PUPILLIST");
    EXPECT_EQ(Query("select string_agg(folder_id || ':' || menu_id, ',' order by folder_id)"
                    " from velmora.rm_folder"),
              "FCLASSES:MSCHOOL,FPUPILS:MSCHOOL");
}

TEST_F(ReportLoadingTest, LoadingAgainReplacesButKeepsLocalAccess) {
    // An access row added locally before loading. After two loads it is the only access row left
    // for CLASSCARD.
    Cluster.ExecAsOwner("insert into rm_dfm_access values ('ALOCAL', 'CLASSCARD', 'DIRECTOR')");
    EXPECT_FALSE(LoadDemoReports());
    // Cleared so that the second load's log starts empty.
    Log.clear();
    EXPECT_FALSE(LoadDemoReports()) << (Dialogs.Errors.empty() ? "" : Dialogs.Errors[0].Details);
    EXPECT_EQ(Query("select string_agg(rm_dfm_access_id, ',' order by rm_dfm_access_id) from"
                    " velmora.rm_dfm_access where dfm_id = 'CLASSCARD'"),
              "ALOCAL");
    // Pipelines are replaced on the second load, not added again.
    EXPECT_EQ(Query("select count(*) from velmora.rm_pipeline"), "2");
}

TEST_F(ReportLoadingTest, FormThatCannotBeAppliedMeansNotExported) {
    Cluster.ExecAsOwner("drop procedure pck_report.pipeline_insert");
    // Without the pipeline procedure the load reports not exported and logs the not-exported line.
    // It also raises two error dialogs, the first carrying the save error with the procedure name
    // in its details.
    EXPECT_TRUE(LoadDemoReports());
    EXPECT_EQ(Log, (TStringList{"Звіти не експортовано\r\n"}));
    ASSERT_EQ(Dialogs.Errors.size(), 2u);
    EXPECT_EQ(Dialogs.Errors[0].Message, "QVN-0002. Помилка збереження в базу даних.");
    EXPECT_NE(Dialogs.Errors[0].Details.find("pipeline_insert"), std::string::npos);
}

TEST_F(ReportLoadingTest, ArchiveWithoutInfoLoadsNothing) {
    const std::string archive = ZipBytes({{"Other.txt", "x"}});
    // An archive without the info entry counts as exported, with zero reports.
    EXPECT_TRUE(TReportLoading(archive, Session).TryLoadReports(Log));
    EXPECT_EQ(Log, (TStringList{"Експортовано 0 звіти\r\n"}));
}

} // namespace
} // namespace tarvel::test
