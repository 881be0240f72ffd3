/*
 * Carries out one update run over the reopened archive. For each version key it runs the key's
 * scripts and plug-ins, loads its blob packages and report archives, saves the step log and
 * records the key as the installed version. It then runs the service scripts, lists emptied tables
 * and commits. The steps share the script, run log, payload log and error list; SaveRunLog writes
 * them to the report and clears the script. Nothing is committed before the end, and a raised
 * error leaves the rollback to the caller.
 */
#include "engine/UpdateRun.h"

#include "core/FileUtils.h"
#include "core/StringUtils.h"
#include "db/Dialect.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "engine/PluginLibrary.h"
#include "engine/RunLog.h"
#include "engine/ServiceScripts.h"
#include "engine/UpdateArchive.h"
#include "payload/BlobPackageLoader.h"
#include "payload/ReportLoading.h"
#include "ui/MessagePump.h"

#include <chrono>
#include <filesystem>
#include <pugixml.hpp>

namespace tarvel {

namespace {

const char* const kServiceScriptsStep = "Службові скрипти";
const char* const kReportsNotExported = "\r\nЗвіти не експортовано\r\n\r\n";
const char* const kPluginFailedPrefix = "Длл ";
const char* const kPluginFailedSuffix = "відпрацювала зовсім невірно.";
const char* const kPluginCrashedText = " завершилася аварійно: ";
const char* const kTableEmptiedPrefix = "З таблиці ";
const char* const kTableEmptiedSuffix = " було видалено всі записи";

const char* const kServiceScriptsEntry = "ServiceScripts.txt";
const char* const kErrantScriptsEntry = "ErrantScripts.txt";

double NowSecondsOfDay() {
    return SecondsOfDay(std::chrono::system_clock::now());
}

bool IsPluginExtension(const std::string& extension) {
    return extension == ".DLL" || extension == ".SO";
}

bool ContainsText(const TStringList& list, const std::string& text) {
    for (const std::string& item : list)
        if (SameText(item, text))
            return true;
    return false;
}

} // namespace

TUpdateRun::TUpdateRun(TUpdateRunContext context)
    : Context(std::move(context)), Script(&Context.Session), Report(Context.Archive.ReportFile),
      BlobDocument(std::make_unique<pugi::xml_document>()) {
    // A script error only marks the run as failed; the handler raises nothing itself.
    Script.OnError = [this](TOracleScript&, const EOracleError&) { Context.HasErrors = true; };
    // Pending messages are processed after each command of a script.
    Script.AfterCommand = [](TOracleScript&) { ProcessMessages(); };
}

TUpdateRun::~TUpdateRun() = default;

void TUpdateRun::Execute(const TVersionList& keys) {
    // Reopening sorts the entries by name, so every index used below refers to that order.
    Context.Archive.ReopenForRun();
    // Taken before any step runs, so WarnOfEmptiedTables compares against the state before the
    // run.
    const TStringList tablesBefore = TablesWithRows();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        Context.Progress.ShowStep("Upd" + key, static_cast<int>(i), pcTotal);
        // The detail position is an entry's index in the whole archive, hence a range over all
        // entries rather than over the key's own.
        Context.Progress.SetStepRange(0, static_cast<int>(Context.Archive.Count()) - 1, pcDetail,
                                      0);
        RunStepEntries(key);
        RunStepPayloads(key);
        RecordStepVersion(key);
    }
    RunServiceScripts(keys.size());
    WarnOfEmptiedTables(tablesBefore);
    FinishRun(keys.size());
}

std::string TUpdateRun::EntryLabel(std::size_t index) const {
    const TZipEntry& entry = Context.Archive.Entry(index);
    return entry.PathName + AsciiUpperCase(entry.FileName);
}

void TUpdateRun::RunStepEntries(const std::string& key) {
    for (std::size_t index : Context.Archive.EntriesOfVersion(key)) {
        const std::string name = AsciiUpperCase(Context.Archive.Entry(index).FileName);
        const std::string extension = UpperFileExtension(name);
        // Service scripts run later in RunServiceScripts, and .BFB and .RBZ entries are loaded by
        // RunStepPayloads; everything else runs as a script, in name order.
        if (IsPluginExtension(extension)) {
            Context.Progress.ShowStep(name, static_cast<int>(index), pcDetail);
            RunPluginEntry(index);
        } else if (!IsServiceScript(Context.ServiceScripts, name) && extension != ".BFB" &&
                   extension != ".RBZ") {
            Context.Progress.ShowStep(name, static_cast<int>(index), pcDetail);
            RunScriptEntry(EntryLabel(index), Context.Archive.ExtractText(index));
        }
    }
}

void TUpdateRun::RunPluginEntry(std::size_t index) {
    const std::filesystem::path& file = Context.PluginFile;
    // A fresh file, not the old one rewritten: a library still mapped must not change under it.
    std::filesystem::remove(file);
    Context.Archive.ExtractToFile(index, file);
    const TOracleSession& session = Context.Session;
    const TPluginAnswer answer = CallPluginLibrary(file, session.LogonUsername,
                                                   session.LogonPassword, session.LogonDatabase);
    // NotLoaded and NoExport raise nothing and the file is deleted below; Incomplete and Crashed
    // raise and leave the file in place.
    if (answer.Outcome == TPluginOutcome::Incomplete)
        throw Exception(kPluginFailedPrefix + file.string() + kPluginFailedSuffix);
    // A plug-in that dies has not done its work either; the message says how it ended.
    if (answer.Outcome == TPluginOutcome::Crashed)
        throw Exception(kPluginFailedPrefix + file.string() + kPluginCrashedText + answer.Failure +
                        ".");
    DeleteFileForce(file);
}

void TUpdateRun::RunScriptEntry(const std::string& label, const std::string& text) {
    Script.Lines = EntryBanner(label);
    Script.Lines.push_back(text);
    // Cleared so that ExecuteScript checks only this script's output for the error marker.
    Script.Output.clear();
    const double start = NowSecondsOfDay();
    ExecuteScript();
    RunLogList.push_back(ExecutionTimeLine(ElapsedSecondsOfDay(start, NowSecondsOfDay())));
}

void TUpdateRun::ExecuteScript() {
    const auto keepOutput = [this] {
        RunLogList.push_back(Script.Output);
        if (Script.Output.find(Context.Session.Dialect().ErrorMarker) != std::string::npos)
            Errors.push_back(Script.Output + "\r\n");
    };
    try {
        Script.Execute();
    } catch (...) {
        // The output is logged, and listed as an error when it holds the dialect's marker, even
        // when the script raises; the exception then goes on unchanged.
        keepOutput();
        throw;
    }
    keepOutput();
}

void TUpdateRun::RunStepPayloads(const std::string& key) {
    // Cleared per step, so each step's report entry holds only its own payload lines.
    PayloadLog.clear();
    LoadBlobPackages(key);
    LoadReportArchives(key);
    SaveRunLog("Upd" + key + ".txt", RunLogList, &PayloadLog);
}

void TUpdateRun::LoadBlobPackages(const std::string& key) {
    for (std::size_t index : Context.Archive.EntriesOfVersion(key)) {
        if (UpperFileExtension(Context.Archive.Entry(index).FileName) != ".BFB")
            continue;
        const std::string package = Context.Archive.ExtractToMemory(index);
        // When the password was rejected, the session is rolled back and no further package of the
        // step is read.
        if (!Context.Archive.PasswordAccepted) {
            Context.Session.Rollback();
            return;
        }
        TStringList packageLog = EntryBanner(EntryLabel(index));
        bool failed = false;
        try {
            // After the first failure of a run no further package is loaded.
            if (!Context.HasErrors) {
                failed = !TryLoadBlobPackage(package, *BlobDocument, Context.Session, &packageLog);
                // Reached only while HasErrors is false, so this sets it exactly when the package
                // failed.
                Context.HasErrors = failed;
            }
        } catch (...) {
            // The package's log is kept in the step log before the error goes on.
            AppendLines(PayloadLog, packageLog);
            throw;
        }
        // Listed even without the engine's marker: a missing data entry fails with our own text.
        if (failed || ListContains(packageLog, Context.Session.Dialect().ErrorMarker))
            AppendLines(Errors, packageLog);
        AppendLines(PayloadLog, packageLog);
    }
}

void TUpdateRun::LoadReportArchives(const std::string& key) {
    for (std::size_t index : Context.Archive.EntriesOfVersion(key)) {
        if (UpperFileExtension(Context.Archive.Entry(index).FileName) != ".RBZ")
            continue;
        const TStringList banner = EntryBanner(EntryLabel(index));
        // Logged before extraction, so the archive is named in the step log even when extracting
        // or loading it raises.
        AppendLines(PayloadLog, banner);
        const std::string archive = Context.Archive.ExtractToMemory(index);
        const bool failed = !TReportLoading(archive, Context.Session).TryLoadReports(PayloadLog);
        // Unlike blob packages, reports are still loaded after an earlier failure; this only ever
        // sets the flag.
        Context.HasErrors = Context.HasErrors || failed;
        if (failed) {
            AppendLines(Errors, banner);
            Errors.push_back(kReportsNotExported);
        }
    }
}

void TUpdateRun::RecordStepVersion(const std::string& key) {
    // With key "105" and setting id "VER", the PostgreSQL text becomes "update dict_setting  set
    // setting_value = '105' where setting_id = 'VER' ;".
    Script.Lines = {
        FormatText(Context.Session.Dialect().RecordVersion, {key, Context.VersionSettingId})};
    ExecuteScript();
}

void TUpdateRun::RunServiceScripts(std::size_t keyCount) {
    const int count = ServiceScriptCount(Context.ServiceScripts);
    Context.Progress.ShowStep(kServiceScriptsStep, static_cast<int>(keyCount), pcTotal);
    Context.Progress.SetStepRange(0, count, pcDetail, 0);
    // Cleared so that the service-script log holds only these scripts' output.
    RunLogList.clear();
    // Ids start at 2: with a count of 4, scripts 2, 3 and 4 run at detail positions 1, 2 and 3.
    for (int id = 2; id <= count; ++id) {
        const TServiceScript script = ServiceScriptAt(Context.ServiceScripts, id);
        Context.Progress.ShowStep(script.Name, id - 1, pcDetail);
        RunScriptEntry(script.Name, script.Block);
    }
    SaveRunLog(kServiceScriptsEntry, RunLogList);
}

TStringList TUpdateRun::TableList(const std::string& whereClause) {
    const TDialect& dialect = Context.Session.Dialect();
    TOracleQuery query(&Context.Session);
    for (const std::string& line : dialect.TableList)
        query.AddSQL(line);
    query.DeclareVariable("schema", otString);
    query.SetVariable("schema", TVariant(Context.SchemaName));
    query.DeclareVariable("where_clause", otSubst);
    // Substituted into the SQL text rather than bound, so it must be a valid condition, such as
    // the dialect's TableListWithRows.
    query.SetVariable("where_clause", TVariant(whereClause));
    query.Execute();
    TStringList tables;
    for (; !query.Eof(); query.Next())
        tables.push_back(query.FieldAsString("table_name"));
    return tables;
}

TStringList TUpdateRun::TablesWithRows() {
    return TableList(Context.Session.Dialect().TableListWithRows);
}

void TUpdateRun::WarnOfEmptiedTables(const TStringList& tablesBefore) {
    for (const std::string& table : TableList(Context.Session.Dialect().TableListWithoutRows))
        if (ContainsText(tablesBefore, table))
            Errors.push_back(kTableEmptiedPrefix + table + kTableEmptiedSuffix);
}

void TUpdateRun::FinishRun(std::size_t keyCount) {
    Context.Progress.ShowStep("", static_cast<int>(keyCount), pcDetail);
    // The commit comes before the error list is saved, so a failure writing ErrantScripts.txt
    // happens after the changes are committed.
    Context.Session.Commit();
    SaveRunLog(kErrantScriptsEntry, Errors);
}

void TUpdateRun::SaveFailure(const std::string& message) {
    Errors.push_back(message + "\r\n");
    try {
        SaveRunLog(kErrantScriptsEntry, Errors);
    } catch (const std::exception&) {
        // Documented: the report stays as it was.
    }
}

void TUpdateRun::SaveRunLog(const std::string& suffix, const TStringList& first,
                            const TStringList* second) {
    Report.Save(suffix, first, second);
    // Clearing the script's lines and output after every save keeps one step's text out of the
    // next.
    Script.Lines.clear();
    Script.Output.clear();
}

} // namespace tarvel
