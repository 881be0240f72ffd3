#pragma once

#include "core/StringList.h"
#include "payload/ReportArchive.h"

#include <string>
#include <vector>

namespace tarvel {

class TOracleDataSetEx;
class TdmSaveLoad;
class TOracleSession;

// Replaces the report store's forms with those of one report archive (".rbz" held in memory):
// the menus and folders the forms hang in (committed), then per form its old definition
// deleted and the archive's rows applied without a commit.
class TReportLoading {
public:
    // Reads the archive's directory; raises for a damaged archive.
    TReportLoading(const std::string& archive, TOracleSession& session);

    // Loads every form named in Info.txt and appends one line to the log. True (as the name's
    // "Try" says) when the reports were exported; false when the load was cancelled or a form
    // could not be applied.
    bool TryLoadReports(TStringList& log);

private:
    using TFormList = std::vector<std::string>;

    // The menus and folders every form hangs in, applied and committed; false when they could
    // not be applied.
    bool TryLoadMenusAndFolders(TdmSaveLoad& data, const TFormList& forms,
                                const TFormList& folders);
    // One form: its old definition deleted and the archive's rows applied without a commit;
    // false when they could not be applied (the session is then rolled back).
    bool TryLoadForm(TdmSaveLoad& data, const std::string& form, const TFormList& folders);
    // "n з count: short title" in the progress display.
    void ShowFormProgress(TdmSaveLoad& data, const std::string& form, int n, int formCount);
    // Puts the row of {rowFolder}\Main.txt into the dataset: the row whose key field equals the
    // upper-cased key value is edited, otherwise a row is inserted. Nothing without a Main.txt.
    void LoadRowFromFolder(TOracleDataSetEx& dataSet, const std::string& rowFolder,
                           const std::string& keyField, const std::string& keyValue);

    TReportArchive Archive;
    TOracleSession& Session;
};

} // namespace tarvel
