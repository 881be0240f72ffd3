/*
 * Checks how SplitSqlPlusScript cuts script text into commands and how IsSqlPlusCommand tells tool
 * settings from SQL. Each TSplitCase pairs a script with the exact command list expected, and the
 * parameterised suite runs one test per case, named after it. The expected lists fix the rules.
 * SQL loses its closing semicolon, while a PL/SQL unit keeps its final "end;". Slash lines, REM
 * lines and trailing comments are dropped, and exec becomes a begin/end block.
 */
#include "db/oracle/SqlPlusScript.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvel {
namespace {

struct TSplitCase {
    const char* Name;
    std::string Script;
    std::vector<std::string> Commands;
};

// Puts '\r' before each '\n', so "a\nb" becomes "a\r\nb"; text that already has "\r\n" would get a
// doubled '\r'.
std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

const std::string PackageSpec = "create or replace package pck_pupil is\n"
                                "  procedure move(i_id number);\n"
                                "end pck_pupil;";
const std::string PackageBody = "CREATE OR REPLACE PACKAGE BODY pck_pupil IS\n"
                                "  procedure move(i_id number) is\n"
                                "  begin\n"
                                "    update pupil set class_id = null where pupil_id = i_id;\n"
                                "  end;\n"
                                "end pck_pupil;";
const std::string Trigger = "create trigger trg_pupil_bi before insert on pupil for each row\n"
                            "begin\n"
                            "  select seq_pupil.nextval into :new.pupil_id from dual;\n"
                            "  :new.created := sysdate;\n"
                            "end;";

// A "--" line before a statement stays with it, as in RemAndDashDashLines. A script holding only
// blanks and comments yields no commands at all.
const std::vector<TSplitCase> SplitCases = {
    {"PackageSpecAndBodyWithSlash",
     PackageSpec + "\n/\n" + PackageBody + "\n/\nselect 1 from dual;\n",
     {PackageSpec, PackageBody, "select 1 from dual"}},
    {"TriggerWithSemicolonsInside",
     Trigger + "\n/\nalter trigger trg_pupil_bi enable;\n",
     {Trigger, "alter trigger trg_pupil_bi enable"}},
    {"QQuoteHoldingSemicolonAndSlash",
     "insert into dict_messages values (q'[Крок 1; крок 2\n/\nкінець]');\n"
     "update t set s = 'a;b' where s = q'{/}';\n",
     {"insert into dict_messages values (q'[Крок 1; крок 2\n/\nкінець]')",
      "update t set s = 'a;b' where s = q'{/}'"}},
    {"RemAndDashDashLines",
     "REM прибирання старих даних\n"
     "rem another remark; with semicolon\n"
     "-- the pupil table\n"
     "delete from pupil where 1 = 0; -- nothing; really\n"
     "-- a closing remark\n",
     {"-- the pupil table\ndelete from pupil where 1 = 0"}},
    {"BlockWithoutClosingSlashAtTheEnd",
     "select 1 from dual;\nbegin\n  null;\nend;\n",
     {"select 1 from dual", "begin\n  null;\nend;"}},
    {"CrLfFile",
     CrLf(PackageSpec + "\n/\n" + "update pupil set x = 1;\n/\ncommit;\n"),
     {CrLf(PackageSpec), "update pupil set x = 1", "commit"}},
    {"SqlPlusSettingsStandAlone",
     "set define off\nPROMPT Оновлення; крок 1\nspool upd.log\n"
     "whenever sqlerror exit failure\nset transaction read write;\nSPOOL OFF\n",
     {"set define off", "PROMPT Оновлення; крок 1", "spool upd.log",
      "whenever sqlerror exit failure", "set transaction read write", "SPOOL OFF"}},
    {"SlashEndsSqlWithoutSemicolon", "update pupil set x = 1\n/\n", {"update pupil set x = 1"}},
    {"ExecBecomesABlock",
     "exec dbms_stats.gather_schema_stats(user);\n",
     {"begin dbms_stats.gather_schema_stats(user); end;"}},
    {"BlockCommentHoldingSlashLine",
     "/* old code\n/\n*/\nselect 2 from dual;",
     {"/* old code\n/\n*/\nselect 2 from dual"}},
    {"DeclareAndNestedBlock",
     "declare\n  n number;\nbegin\n  begin\n    n := 1;\n  end;\nend;\n/\n",
     {"declare\n  n number;\nbegin\n  begin\n    n := 1;\n  end;\nend;"}},
    {"CreateViewIsSql",
     "create or replace view v_pupil as select * from pupil;\n",
     {"create or replace view v_pupil as select * from pupil"}},
    {"EmptyAndCommentOnly", "\n  \n-- nothing here\n/* at all */\n", {}},
};

class SqlPlusSplitTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SqlPlusSplitTest, SplitsAsSqlPlusReads) {
    EXPECT_EQ(SplitSqlPlusScript(GetParam().Script), GetParam().Commands);
}

// Test names come from Name, so each Name must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, SqlPlusSplitTest, ::testing::ValuesIn(SplitCases),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(SqlPlusCommand, SettingsAreTheToolsAndSetTransactionIsSql) {
    // Abbreviations such as "pro" and lines starting with "@" count as tool commands too.
    for (const char* command :
         {"set define off", "SET SERVEROUTPUT ON SIZE 1000000", "PROMPT x", "pro x", "spool off",
          "WHENEVER SQLERROR EXIT", "@next.sql", "show errors", "define x = 1"})
        EXPECT_TRUE(IsSqlPlusCommand(command)) << command;
    // A leading "set" is not enough: set transaction, role and constraints are SQL.
    // "settings_update" shows that the match is on the whole word, not on a prefix.
    for (const char* command :
         {"set transaction read only", "SET ROLE ALL", "select 1 from dual", "settings_update",
          "begin null; end;", "set constraints all deferred"})
        EXPECT_FALSE(IsSqlPlusCommand(command)) << command;
}

} // namespace
} // namespace tarvel
