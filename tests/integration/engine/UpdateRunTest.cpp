/*
 * Integration tests that drive the update engine end to end through EngineTest. Each test shapes
 * the update folder, usually cut down by KeepOnlyDescriptor and then given its own step files, and
 * calls Run or Prepare and ExecuteUpdate. It then checks what the run leaves behind: the database
 * as read by the admin connection, the report archive entries, the progress calls recorded by
 * TRecordingEngine and the dialogs captured by TScriptedDialogs. The cases cover a clean release,
 * failing statements, blob and report packages, plugins, Windows-1251 scripts, a refused archive
 * password, a lost connection and emptied tables.
 */
#include "EngineFixture.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ZipReader.h"
#include "engine/ArchivePassword.h"

#include <cstdlib>
#include <filesystem>

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

// Drops the texts so a whole report can be compared by its entry names and their order.
std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.first);
    return names;
}

// Substring test for report and log texts, which are checked in part rather than as a whole.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A package password that every entry of the update archive refuses by its check byte. The
// encryption header is random, so one wrong password in 256 passes that check and then shows as
// a bad checksum instead; tests of the rejected password need one that does not.
std::string PasswordRefusedByEveryEntry(const std::string& archive) {
    // Tries "not the password 0", "not the password 1" and so on with no upper bound. Each
    // candidate gets a fresh reader, so the refusal count starts at zero. Extraction errors are
    // expected and swallowed; only OnBadPassword calls count. An archive with no entries makes the
    // first candidate match, since zero refusals equal zero entries.
    for (int n = 0;; ++n) {
        const std::string candidate = "not the password " + std::to_string(n);
        TZipReader reader;
        // The reader takes the password derived from the candidate, not the candidate text itself.
        reader.Password = UpdateArchiveZipPassword(candidate);
        std::size_t refused = 0;
        reader.OnBadPassword = [&](std::size_t) { ++refused; };
        reader.Open(archive);
        for (std::size_t i = 0; i < reader.Count(); ++i) {
            try {
                reader.ExtractToMemory(i);
            } catch (const Exception&) {
            }
        }
        // Accepted only when every entry refused. A single entry whose check byte happened to pass
        // sends the loop on to the next candidate.
        if (refused == reader.Count())
            return candidate;
    }
}

class UpdateRunTest : public EngineTest {
protected:
    // Leaves only the descriptor, so each test writes the steps it needs.
    void KeepOnlyDescriptor() {
        Update.Remove("Upd1.0.2.0");
        Update.Remove("Upd1.0.3.0");
        Update.Remove("Upd1.0.4.0");
    }
};

TEST_F(UpdateRunTest, DemoReleaseRunsEndToEnd) {
    EXPECT_EQ(Prepare(), (TVersionList{"1.0.3.0.0", "1.0.3.0.1", "1.0.4.0"}));
    Engine->ExecuteUpdate();

    EXPECT_FALSE(Engine->HasErrors) << ReportEntry("ErrantScripts.txt");
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(Query("select setting_value from velmora.dict_setting"
                    " where setting_id = 'PROGRAM_VERSION'"),
              "1.0.4.0");
    EXPECT_EQ(Query("select count(*) from velmora.pupil_card"), "4");
    EXPECT_EQ(Query("select count(*) from pg_proc where proname = 'class_size'"), "1");
    EXPECT_EQ(Query("select split_part(body, E'\\n', 1) from velmora.doc_template"
                    " where template_id = 'GRADE_SHEET'"),
              "ТАБЕЛЬ УСПІШНОСТІ");
    EXPECT_EQ(Query("select substr(convert_from(picture, 'UTF8'), 1, 4) from"
                    " velmora.doc_template where template_id = 'SCHOOL_LOGO'"),
              "<svg");

    const auto entries = ReportEntries();
    // One report entry per executed step in order, then the service scripts, then the errant
    // scripts; on a clean run the last one is empty.
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"Upd1.0.3.0.0.txt", "Upd1.0.3.0.1.txt", "Upd1.0.4.0.txt",
                                        "ServiceScripts.txt", "ErrantScripts.txt"}));
    EXPECT_EQ(entries.back().second, "");
    // Entry 2 is the log of step 1.0.4.0. It names the blob package by its upper-cased path with a
    // backslash and holds the export message for the two demo forms.
    EXPECT_TRUE(Contains(entries[2].second, "/* UPD1.0.4.0\\301_BLOBPACKAGE.BFB */"));
    EXPECT_TRUE(Contains(entries[2].second, "Експортовано 2 звіти\r\n"));
    // Entry 3 logs the service script by its upper-cased name.
    EXPECT_TRUE(Contains(entries[3].second, "/* 960_PURGE_RECYCLEBIN.SQL */"));
    EXPECT_EQ(Query("select count(*) from velmora.rm_dfm"), "2");

    using Step = std::tuple<std::string, int, TProgressChannel>;
    const auto& steps = Engine->Steps;
    // On the total channel the first step is at position 0 and the service scripts at 3, after the
    // three steps. The detail channel shows the purge script at 6, and the run ends with an empty
    // detail step at 3. The last range recorded is 0 to 7 on the detail channel, starting at 0.
    EXPECT_EQ(steps.front(), (Step{"Upd1.0.3.0.0", 0, pcTotal}));
    EXPECT_NE(std::find(steps.begin(), steps.end(), Step{"Службові скрипти", 3, pcTotal}),
              steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), Step{"960_purge_recyclebin.sql", 6, pcDetail}),
              steps.end());
    EXPECT_EQ(steps.back(), (Step{"", 3, pcDetail}));
    EXPECT_EQ(Engine->Ranges.back(), (std::vector<int>{0, 7, pcDetail, 0}));
}

TEST_F(UpdateRunTest, TwoCleanStepsGiveFourEntriesInOrder) {
    KeepOnlyDescriptor();
    // Name order without regard to case: "230_delete" before "230_Rm", which needs its table.
    Update.Write("Upd1.0.3.0/230_Rm_use.sql", "insert into step_note values (2);");
    Update.Write("Upd1.0.3.0/230_delete_make.sql", "create table step_note (id integer);");
    Update.Write("Upd1.0.4.0/010_more.sql", "insert into step_note values (4);");
    Run();

    EXPECT_FALSE(Engine->HasErrors) << ReportEntry("ErrantScripts.txt");
    const auto entries = ReportEntries();
    ASSERT_EQ(Names(entries),
              (std::vector<std::string>{"Upd1.0.3.0.txt", "Upd1.0.4.0.txt", "ServiceScripts.txt",
                                        "ErrantScripts.txt"}));
    const std::string& first = entries[0].second;
    EXPECT_TRUE(
        Contains(first, "/" + std::string(58, '*') + "/\r\n/* UPD1.0.3.0\\230_DELETE_MAKE.SQL */"));
    // Each step log carries a timing line; a run this short gives the under-a-minute text.
    EXPECT_TRUE(Contains(first, "Час виконання < 1 хвилини\r\n"));
    // The case-insensitive order puts 230_DELETE_MAKE before 230_RM_USE in the log.
    EXPECT_LT(first.find("230_DELETE_MAKE"), first.find("230_RM_USE"));
    // The run log is not cleared between steps.
    EXPECT_TRUE(Contains(entries[1].second, "230_RM_USE.SQL"));
    EXPECT_TRUE(Contains(entries[1].second, "010_MORE.SQL"));
    // Both inserts succeeded, so the table made by 230_delete_make existed before 230_Rm_use ran.
    EXPECT_EQ(Query("select string_agg(id::text, ',' order by id) from velmora.step_note"), "2,4");

    const std::string report = Engine->Archive.ReportFile;
    // unzip -t checks every entry of the written report archive; exit status 0 means the archive
    // tested clean.
    EXPECT_EQ(std::system(("unzip -tq '" + report + "' > /dev/null").c_str()), 0);
    // The wildcard is needed because entry names carry a time stamp; unzip exits 0 only when some
    // entry matches.
    EXPECT_EQ(std::system(("unzip -p '" + report + "' '*ErrantScripts.txt' > /dev/null").c_str()),
              0);
}

TEST_F(UpdateRunTest, FailingStatementLetsTheRunGoOnButStopsBlobPackages) {
    KeepOnlyDescriptor();
    Update.Write("Upd1.0.3.0/010_fail.sql", "insert into school_class values (10, '7-А', 2026);\n"
                                            "insert into no_such_table values (1);\n"
                                            "insert into school_class values (11, '7-Б', 2026);\n");
    Update.Write("Upd1.0.3.0/020_blob.bfb",
                 ZipBytes({{"p.xml", "<p><r table_name=\"doc_template\"><key_field field="
                                     "\"template_id\">GRADE_SHEET</key_field><field_type>CLOB"
                                     "</field_type><l field=\"body\">b</l></r></p>"},
                           {"b.vbv", "text"}}));
    Update.Write("Upd1.0.4.0/010_next.sql", "insert into school_class values (12, '8-А', 2026);");
    Run();

    EXPECT_TRUE(Engine->HasErrors);
    EXPECT_TRUE(Dialogs.Shown.empty());
    // Class 11, inserted after the failing statement, and class 12 from the next step are both
    // present. A failing statement is logged and the run goes on, still ending at version 1.0.4.0.
    EXPECT_EQ(Query("select string_agg(class_id::text, ',' order by class_id) from"
                    " velmora.school_class where class_id >= 10"),
              "10,11,12");
    // The blob package later in the same step was not loaded, so the text column stays null.
    EXPECT_EQ(Query("select coalesce(body, 'null') from velmora.doc_template"
                    " where template_id = 'GRADE_SHEET'"),
              "null");
    EXPECT_EQ(Query("select setting_value from velmora.dict_setting"
                    " where setting_id = 'PROGRAM_VERSION'"),
              "1.0.4.0");
    // The errant log holds the failing file's banner, the database error naming the table, and the
    // script text that follows the failing statement.
    const std::string errors = ReportEntry("ErrantScripts.txt");
    EXPECT_TRUE(Contains(errors, "/* UPD1.0.3.0\\010_FAIL.SQL */"));
    EXPECT_TRUE(Contains(errors, "ERROR:"));
    EXPECT_TRUE(Contains(errors, "no_such_table"));
    EXPECT_TRUE(Contains(errors, "insert into school_class values (11"));
    // The package keeps its banner in the step's log but is not loaded.
    const std::string step = ReportEntry("Upd1.0.3.0.txt");
    EXPECT_TRUE(Contains(step, "/* UPD1.0.3.0\\020_BLOB.BFB */"));
    // No update statement for the package appears in the step log.
    EXPECT_FALSE(Contains(step, "update doc_template"));
}

TEST_F(UpdateRunTest, ReportArchiveNotExportedIsAnError) {
    // Without the report insert procedure, the demo's report archive cannot be exported.
    Cluster.ExecAsOwner("drop procedure pck_report.report_insert");
    Run();

    EXPECT_TRUE(Engine->HasErrors);
    const std::string errors = ReportEntry("ErrantScripts.txt");
    // The error entry is the archive's path line, the closing rule of its banner, a blank line and
    // then the not-exported message.
    EXPECT_TRUE(Contains(errors, "/* UPD1.0.4.0\\850_VELMORA_ALL_REPORTS.RBZ */\r\n" +
                                     std::string(1, '/') + std::string(58, '*') +
                                     "/\r\n\r\nЗвіти не експортовано\r\n"));
    // The export failure also reaches the error dialog list.
    EXPECT_FALSE(Dialogs.Errors.empty());
}

TEST_F(UpdateRunTest, PluginWithoutExportIsPassedOverAndPluginsGetTheLogon) {
    KeepOnlyDescriptor();
    const fs::path log = Work / "plugin.log";
    // The complete test plugin writes its logon data to the file named by TARVEL_PLUGIN_LOG. The
    // variable is unset after the run so that later tests do not write there.
    setenv("TARVEL_PLUGIN_LOG", log.c_str(), 1);
    // A library without the expected export is passed over without an error, and the next script
    // still runs.
    Update.Write("Upd1.0.3.0/010_helper.dll", ReadFileBytes(TARVEL_PLUGIN_WITHOUT_EXPORT));
    Update.Write("Upd1.0.3.0/020_after.sql", "create table after_plugin (id integer);");
    // Both .so and .dll files are run as plugins.
    Update.Write("Upd1.0.3.0/030_first.so", ReadFileBytes(TARVEL_PLUGIN_COMPLETE));
    Update.Write("Upd1.0.3.0/040_second.dll", ReadFileBytes(TARVEL_PLUGIN_COMPLETE));
    Run();
    unsetenv("TARVEL_PLUGIN_LOG");

    EXPECT_FALSE(Engine->HasErrors) << ReportEntry("ErrantScripts.txt");
    EXPECT_TRUE(Dialogs.Shown.empty());
    // The plugin file the engine wrote out is gone after a successful run.
    EXPECT_FALSE(fs::exists(Engine->PluginFile));
    EXPECT_EQ(Query("select count(*) from pg_tables where tablename = 'after_plugin'"), "1");
    // Each complete plugin writes the owner user, the password and (null) on three lines, so two
    // plugins give the block twice.
    const std::string once =
        std::string(TPgCluster::OwnerUser) + "\n" + TPgCluster::OwnerPassword + "\n(null)\n";
    EXPECT_EQ(ReadFileBytes(log), once + once);
}

TEST_F(UpdateRunTest, PluginThatFailsEndsTheRunAndStays) {
    KeepOnlyDescriptor();
    Update.Write("Upd1.0.3.0/010_first.sql", "create table before_plugin (id integer);");
    Update.Write("Upd1.0.4.0/010_check.dll", ReadFileBytes(TARVEL_PLUGIN_INCOMPLETE));
    Update.Write("Upd1.0.4.0/020_never.sql", "create table after_plugin (id integer);");
    Run();

    // A failing plugin ends the run with one error dialog naming the plugin file, and that file is
    // left in place.
    EXPECT_TRUE(Engine->HasErrors);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Kind, TMsgKind::mkError);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Длл " + Engine->PluginFile.string() + "відпрацювала зовсім невірно.");
    EXPECT_TRUE(fs::exists(Engine->PluginFile));
    // Rolled back: nothing of the run stays, and its closing work did not happen.
    EXPECT_EQ(Query("select count(*) from pg_tables where tablename in ('before_plugin',"
                    " 'after_plugin')"),
              "0");
    EXPECT_EQ(Query("select setting_value from velmora.dict_setting"
                    " where setting_id = 'PROGRAM_VERSION'"),
              "1.0.2.0");
    // The report names the cause.
    EXPECT_EQ(Names(ReportEntries()),
              (std::vector<std::string>{"Upd1.0.3.0.txt", "ErrantScripts.txt"}));
    EXPECT_EQ(ReportEntry("ErrantScripts.txt"), Dialogs.Shown[0].Text + "\r\n\r\n");
}

TEST_F(UpdateRunTest, SecondPluginOfAStepRunsItsOwnCode) {
    KeepOnlyDescriptor();
    Update.Write("Upd1.0.3.0/010_first.so", ReadFileBytes(TARVEL_PLUGIN_STAYS_LOADED));
    Update.Write("Upd1.0.3.0/020_second.so", ReadFileBytes(TARVEL_PLUGIN_INCOMPLETE));
    Run();

    // The error expected is the one the incomplete plugin gives, so the second file's own code ran
    // even though the first stays loaded.
    EXPECT_TRUE(Engine->HasErrors);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text,
              "Длл " + Engine->PluginFile.string() + "відпрацювала зовсім невірно.");
}

TEST_F(UpdateRunTest, CrashingPluginEndsTheRunLikeAFailedOne) {
    KeepOnlyDescriptor();
    Update.Write("Upd1.0.3.0/010_first.sql", "create table before_plugin (id integer);");
    Update.Write("Upd1.0.3.0/020_crash.dll", ReadFileBytes(TARVEL_PLUGIN_CRASH));
    Run();

    EXPECT_TRUE(Engine->HasErrors);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    // A plugin ended by a signal is reported through the same single dialog, with the signal
    // number and its name.
    EXPECT_EQ(Dialogs.Shown[0].Text, "Длл " + Engine->PluginFile.string() +
                                         " завершилася аварійно: сигнал 11 (Segmentation fault).");
    // The session still works after the child and the run was rolled back on it.
    EXPECT_TRUE(Session->IsAlive());
    EXPECT_EQ(Query("select count(*) from pg_tables where tablename = 'before_plugin'"), "0");
}

TEST_F(UpdateRunTest, Windows1251ScriptIsStoredAndReportedReadably) {
    KeepOnlyDescriptor();
    const std::string script =
        "insert into doc_template (template_id, title) values ('CP1251', 'Школа №1');";
    // The file on disk is in Windows-1251. Both the stored title and the step log must match the
    // UTF-8 original.
    Update.Write("Upd1.0.3.0/010_cyrillic.sql", Utf8ToWin1251(script));
    Run();

    EXPECT_FALSE(Engine->HasErrors) << ReportEntry("ErrantScripts.txt");
    EXPECT_EQ(Query("select title from velmora.doc_template where template_id = 'CP1251'"),
              "Школа №1");
    EXPECT_TRUE(Contains(ReportEntry("Upd1.0.3.0.txt"), script));
}

TEST_F(UpdateRunTest, RejectedPasswordDuringTheRunShowsOneDialogAndRollsBack) {
    KeepOnlyDescriptor();
    Update.Write("Upd1.0.3.0/010_a.sql", "create table from_the_run (id integer);");
    // Prepare opens the package with the right password; it is swapped only afterwards, so the
    // refusal comes during ExecuteUpdate.
    Prepare();
    // This table is made on the engine's session before the run, yet the check below expects it
    // gone. The rollback therefore reaches work done on the session before ExecuteUpdate.
    Session->Execute("create table before_the_run (id integer)", {});
    Engine->Archive.ArchivePassword = PasswordRefusedByEveryEntry(Engine->Archive.ArchiveFile());
    Engine->ExecuteUpdate();

    EXPECT_TRUE(Engine->HasErrors);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Невірний пароль, модифікацію зупинено.");
    EXPECT_EQ(Session
                  ->Execute("select count(*) from pg_tables where tablename in"
                            " ('before_the_run', 'from_the_run')",
                            {})
                  .Rows.at(0)
                  .at(0)
                  .AsInteger(),
              0);
    // The report archive may not have been written at all; if it was, it must hold no errant
    // scripts entry.
    if (fs::exists(Engine->Archive.ReportFile)) {
        for (const auto& [name, text] : ReportEntries())
            EXPECT_NE(name, "ErrantScripts.txt");
    }
}

TEST_F(UpdateRunTest, LostConnectionEndsTheRunAsAFailure) {
    KeepOnlyDescriptor();
    // The script ends its own server connection.
    Update.Write("Upd1.0.3.0/010_lost.sql", "select pg_terminate_backend(pg_backend_pid());");
    Prepare();
    // The lost connection must not escape ExecuteUpdate as an exception.
    EXPECT_NO_THROW(Engine->ExecuteUpdate());

    EXPECT_TRUE(Engine->HasErrors);
    EXPECT_FALSE(Dialogs.Shown.empty());
    EXPECT_FALSE(Session->IsAlive());
}

TEST_F(UpdateRunTest, NoServiceScriptsGiveAnEmptyEntry) {
    KeepOnlyDescriptor();
    Update.Write("Upd1.0.3.0/010_a.sql", "select 1;");
    // With the service script list replaced by this single entry, the run stays clean and the
    // service scripts entry is written but empty.
    Engine->ServiceScripts = {{1, "1"}};
    Run();

    EXPECT_FALSE(Engine->HasErrors);
    EXPECT_EQ(ReportEntry("ServiceScripts.txt"), "");
}

TEST_F(UpdateRunTest, TableEmptiedByAStepWarnsOnceAndTheRunSucceeds) {
    // Runs the full demo release with an added last script that deletes every row of two tables.
    Update.Write("Upd1.0.4.0/900_clear.sql", "delete from hist_pupil;\ndelete from pupil_card;");
    Run();

    // The emptied-table warning goes into the errant scripts entry without setting HasErrors.
    EXPECT_FALSE(Engine->HasErrors);
    // pupil_card was made by the run itself: it held no rows before.
    EXPECT_EQ(ReportEntry("ErrantScripts.txt"),
              "З таблиці hist_pupil було видалено всі записи\r\n");
}

} // namespace
} // namespace tarvel::test
