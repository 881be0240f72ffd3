/*
 * Pins the SQL texts and settings each database dialect supplies. OracleDialect and
 * PostgresDialect are compared field by field with exact strings, so any edit to a statement fails
 * here. The texts carry :name bind markers and %s format slots.
 */
#include "db/Dialect.h"

#include "db/postgres/PgErrors.h"
#include "db/postgres/PostgresDialect.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// The statement texts of the Oracle dialect, copied from the product's documents.
TEST(DialectTest, OracleTextsAreTheDocumentedOnes) {
    // The Oracle blocks separate lines with a bare "\r", except ProgramVersion, which uses "\r\n";
    // the separators are part of the pinned text.
    const TDialect& d = OracleDialect();
    EXPECT_EQ(d.ErrorMarker, "ORA-");
    EXPECT_EQ(d.AfterLogon,
              (std::vector<std::string>{"alter session set nls_sort=UKRAINIAN",
                                        "alter session set NLS_TERRITORY = UKRAINE",
                                        "alter session set nls_date_format='dd.mm.yyyy "
                                        "hh24:mi:ss'"}));
    EXPECT_EQ(d.SeedBlock,
              "begin\r  execute immediate 'alter session set "
              "tracefile_identifier='||user||'_'||to_char(sysdate, 'yyyymmddhh24mi');\r  "
              "dbms_random.initialize(:Seed);\rend;");
    EXPECT_EQ(d.OtherSessions, "select count(*) us from   v$session v where       v.USERNAME = "
                               ":user_name and      v.STATUS != 'KILLED'");
    EXPECT_EQ(d.ReadSetting,
              "  begin\r    select trim(setting_value)\r    into :result\r    from "
              "dict_setting\r    where setting_id=:setting_name;\r  exception\r    when others "
              "then \r      :result := null;\r  end;");
    EXPECT_EQ(d.RecordVersion,
              "update dict_setting  set setting_value = '%s' where setting_id = '%s' ;");
    // TableList is kept as separate lines rather than one string.
    EXPECT_EQ(d.TableList, (std::vector<std::string>{"select at.table_name", "  from all_tables at",
                                                     " where at.owner = upper(:schema)",
                                                     "   and :where_clause"}));
    EXPECT_EQ(d.TableListWithRows, "at.num_rows <> 0");
    EXPECT_EQ(d.TableListWithoutRows, "at.num_rows = 0");
    EXPECT_EQ(d.BlobRecord, "begin\r  update %s\r  set    %s = :blob_field\r  where  %s;\rend;");
    EXPECT_EQ(d.ReportDeleteForm,
              "begin\r  pck_report.form_delete_all(i_dfm_id => :i_dfm_id);\rend;");
    EXPECT_EQ(d.ReportAfterLoad, "begin\r  pck_report.clear_empty_blob();\rend;");
    EXPECT_EQ(d.ProgramVersion,
              "begin\r\n  select nvl((select replace(ds.setting_value, '.', '')\r\n"
              "               from dict_setting ds\r\n"
              "              where ds.setting_id = 'PROGRAM_VERSION_BROX'), -1)\r\n"
              "    into :result\r\n   from dual;\r\nend;");
    // Oracle gives this code as a plain number, while Postgres derives it from SQLSTATE "57P03"
    // through SqlStateCode, so both fill the same integer field.
    EXPECT_EQ(d.ServerStartingCode, 1033);
}

TEST(DialectTest, PostgresTextsAreThePlatformOnes) {
    const TDialect& d = PostgresDialect();
    EXPECT_EQ(d.ErrorMarker, "ERROR:");
    EXPECT_EQ(d.AfterLogon, std::vector<std::string>{"SET DateStyle = 'German, DMY'"});
    // Dividing by 2147483647.0 scales an integer seed into the range setseed accepts.
    EXPECT_EQ(d.SeedBlock, "SELECT setseed(:Seed / 2147483647.0)");
    EXPECT_EQ(d.OtherSessions,
              "select count(*) us from pg_stat_activity v where upper(v.usename) = :user_name "
              "and v.backend_type = 'client backend'");
    EXPECT_EQ(d.ReadSetting, "select trim(setting_value) as result from dict_setting where "
                             "setting_id = :setting_name");
    // Postgres returns the setting as a column named result instead of binding :result the way the
    // Oracle block does.
    EXPECT_FALSE(d.ReadSettingBindsResult);
    // Both dialects use the same update statement to record the version.
    EXPECT_EQ(d.RecordVersion, OracleDialect().RecordVersion);
    EXPECT_EQ(d.BlobRecord, "update %s set %s = :blob_field where %s");
    // ReportStoreCall builds a "call pck_report.<name>(<arguments>)" statement from the procedure
    // name and argument list.
    EXPECT_EQ(d.ReportStoreCall("menu_insert", "i_menu_id => :menu_id"),
              "call pck_report.menu_insert(i_menu_id => :menu_id)");
    EXPECT_EQ(d.ServerStartingCode, SqlStateCode("57P03"));
}

} // namespace
} // namespace tarvel
