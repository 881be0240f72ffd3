/*
 * Loads a report archive into the report store through a TdmSaveLoad data module. TryLoadReports
 * first applies and commits the menus and folders. Then, for each form in Info.txt, it deletes the
 * form's old definition and puts every row folder's Main.txt and field files into the matching
 * dataset. It applies those cached changes without a commit and updates the progress window,
 * stopping on cancel. The folder layout under a form decides which dataset a row belongs to, and
 * text values are converted by field type.
 */
#include "payload/ReportLoading.h"

#include "core/Exceptions.h"
#include "core/StringUtils.h"
#include "db/OracleHelpers.h"
#include "payload/DmSaveLoad.h"
#include "ui/MessagePump.h"
#include "ui/Progress.h"

#include <cstddef>
#include <cstdio>
#include <regex>
#include <vector>

namespace tarvel {

namespace {

const char* const kNotExported = "Звіти не експортовано\r\n";
const char* const kExportedPrefix = "Експортовано ";
const char* const kExportedSuffix = " звіти\r\n";
const char* const kOf = " з ";

// Appended to a row folder to name its row file.
const char* const kMainFile = "\\Main.txt";
// Character fields longer than this take their value from a field file.
constexpr int kLongTextSize = 400;

const char* const kNotADate = "'%s' не є датою";
const char* const kNotANumber = "'%s' не є числом";

// Accepts d.m.yyyy with an optional H:mm or H:mm:ss. Day, month and time are zero-padded into ISO
// text, and missing time parts become 00.
TVariant DateFromText(const std::string& text) {
    static const std::regex date(
        R"(\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*)");
    std::smatch m;
    if (!std::regex_match(text, m, date))
        throw EConvertError(FormatText(kNotADate, {text}));
    char iso[32];
    std::snprintf(iso, sizeof iso, "%s-%02d-%02d %02d:%02d:%02d", m[3].str().c_str(),
                  std::stoi(m[2]), std::stoi(m[1]), m[4].matched ? std::stoi(m[4]) : 0,
                  m[5].matched ? std::stoi(m[5]) : 0, m[6].matched ? std::stoi(m[6]) : 0);
    // A conversion error from IsoToDateTime is raised again with the original text in the message.
    try {
        return TVariant(IsoToDateTime(iso));
    } catch (const EConvertError&) {
        throw EConvertError(FormatText(kNotADate, {text}));
    }
}

// Commas become dots first, so "1,5" reads as 1.5; a whole-number field rejects any fraction, so
// "2.0" raises for ftInteger.
TVariant NumberFromText(const std::string& text, bool whole) {
    std::string number = text;
    for (char& c : number)
        if (c == ',')
            c = '.';
    static const std::regex wholeNumber(R"(\s*[-+]?\d+\s*)");
    static const std::regex fraction(R"(\s*[-+]?(\d+\.?\d*|\.\d+)\s*)");
    if (whole && std::regex_match(number, wholeNumber))
        return TVariant(static_cast<long long>(std::stoll(number)));
    if (!whole && std::regex_match(number, fraction))
        return TVariant(std::stod(number));
    throw EConvertError(FormatText(kNotANumber, {text}));
}

// A field's value for its text in the row file: empty text is null, numbers take '.' or ','
// before the fraction, dates read as dd.mm.yyyy with an optional time H:mm:ss.
TVariant FieldValueOfText(TFieldType type, const std::string& text) {
    if (text.empty())
        return TVariant::Null();
    switch (type) {
    case TFieldType::ftInteger:
        return NumberFromText(text, true);
    case TFieldType::ftFloat:
        return NumberFromText(text, false);
    case TFieldType::ftDateTime:
        return DateFromText(text);
    case TFieldType::ftBlob:
        return TVariant(TBytes{text});
    default:
        return TVariant(text);
    }
}

// Applies the cached changes of the datasets that are open (a closed one holds none).
bool SaveOpenDataSets(const std::vector<TOracleDataSetEx*>& dataSets, bool commit) {
    std::vector<TOracleDataSetEx*> open;
    for (TOracleDataSetEx* dataSet : dataSets)
        if (dataSet->Active())
            open.push_back(dataSet);
    // Only open datasets reach SaveDataSets. With none open, a requested commit still happens
    // through the first dataset's session, so callers must pass a non-empty list.
    if (!open.empty())
        return SaveDataSets(open, commit, true);
    if (commit)
        dataSets.front()->GetSession()->Commit();
    return true;
}

// One kind of row below a form: the folder prefix, the dataset and its locate key.
struct TRowKind {
    const char* Prefix;
    TOracleDataSetEx TdmSaveLoad::*DataSet;
    const char* KeyField;
};

// Each prefix is a folder under the form whose child folders are rows of that dataset, located by
// KeyField: form\Reports\r5 is looked up as REPORT_ID "R5".
const TRowKind kFormRows[] = {
    {"\\Reports", &TdmSaveLoad::odsLoadReport, "REPORT_ID"},
    {"\\Variables", &TdmSaveLoad::odsLoadVariables, "VARIABLE_ID"},
    {"\\Pipelines", &TdmSaveLoad::odsLoadPipeline, "REPORT_ID_PIPELINE_ID"},
    {"\\Links", &TdmSaveLoad::odsLoadLinks, "RMFOLDER_RMDFM_ID"},
    {"\\Query-Variables", &TdmSaveLoad::odsLoadQueryVariable, "DFM_REPORT_VARIABLES_ID"},
};

} // namespace

TReportLoading::TReportLoading(const std::string& archive, TOracleSession& session)
    : Archive(archive), Session(session) {}

void TReportLoading::LoadRowFromFolder(TOracleDataSetEx& dataSet, const std::string& rowFolder,
                                       const std::string& keyField, const std::string& keyValue) {
    // Archive.Text decodes the row file from Windows-1251; an empty row file leaves the dataset
    // untouched.
    const TRowValues row(Archive.Text(rowFolder + kMainFile));
    if (row.Empty())
        return;
    // Datasets open lazily, so a kind with no rows leaves its dataset closed and SaveOpenDataSets
    // skips it.
    if (!dataSet.Active())
        dataSet.Open();
    // Folder names arrive lowered while stored keys are upper case, so the key is raised before
    // Locate; a found row is edited in place.
    if (dataSet.Locate(keyField, TVariant(AsciiUpperCase(keyValue))))
        dataSet.Edit();
    else
        dataSet.Insert();
    // Memo and blob fields take their own file and are set only when it is non-empty, keeping an
    // existing value otherwise. Long strings take their file's lines joined by CRLF. All other
    // fields take their value from Main.txt, where a missing name gives null.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField& field = dataSet.FieldAt(i);
        const std::string fieldFile = rowFolder + "\\" + AsciiUpperCase(field.FieldName()) + ".txt";
        if (field.DataType() == TFieldType::ftMemo) {
            const std::string text = Archive.Text(fieldFile);
            if (!text.empty())
                field.SetValue(TVariant(text));
        } else if (field.DataType() == TFieldType::ftBlob) {
            std::string bytes = Archive.Bytes(fieldFile);
            if (!bytes.empty())
                field.SetValue(TVariant(TBytes{std::move(bytes)}));
        } else if (field.DataType() == TFieldType::ftString && field.Size() > kLongTextSize) {
            // An empty long-string file sets null, unlike memo and blob fields, which keep their
            // value.
            field.SetValue(FieldValueOfText(field.DataType(), Archive.TextLines(fieldFile)));
        } else {
            field.SetValue(FieldValueOfText(field.DataType(), row.Value(field.FieldName())));
        }
    }
    // Post runs the BeforePost hook from TdmSaveLoad, which raises for a null required field; with
    // cached updates the row is only recorded.
    dataSet.Post();
}

bool TReportLoading::TryLoadMenusAndFolders(TdmSaveLoad& data, const TFormList& forms,
                                            const TFormList& folders) {
    for (const std::string& form : forms) {
        for (const std::string& folder : folders) {
            const std::string menu = ChildFolderName(form + "\\Menu", folder);
            if (!menu.empty())
                LoadRowFromFolder(data.odsLoadMenu, AsciiLowerCase(form + "\\Menu\\" + menu),
                                  "MENU_ID", menu);
            const std::string subFolder = ChildFolderName(form + "\\Folder", folder);
            if (!subFolder.empty())
                LoadRowFromFolder(data.odsLoadFolder,
                                  AsciiLowerCase(form + "\\Folder\\" + subFolder), "FOLDER_ID",
                                  subFolder);
        }
    }
    // Committed before any form, so menus and folders remain even when a later form fails.
    return SaveOpenDataSets({&data.odsLoadMenu, &data.odsLoadFolder}, true);
}

bool TReportLoading::TryLoadForm(TdmSaveLoad& data, const std::string& form,
                                 const TFormList& folders) {
    // The delete runs before the datasets reopen, so their selects no longer return the old rows.
    data.oqryDelOldReport.SetVariable("i_dfm_id", TVariant(form));
    data.oqryDelOldReport.Execute();

    TOracleDataSetEx* const formSets[] = {&data.odsLoadDFM,       &data.odsLoadReport,
                                          &data.odsLoadPipeline,  &data.odsLoadQueryVariable,
                                          &data.odsLoadVariables, &data.odsLoadReportAccess,
                                          &data.odsLoadLinks};
    // Closing drops the previous form's rows; every dataset except variables, whose select has no
    // :dfm_id, is rebound to this form before it reopens.
    for (TOracleDataSetEx* dataSet : formSets) {
        dataSet->Close();
        if (dataSet != &data.odsLoadVariables)
            dataSet->SetVariable("dfm_id", TVariant(form));
    }
    // The form's own row lives in the form folder itself and is keyed by DFM_ID.
    LoadRowFromFolder(data.odsLoadDFM, form, "DFM_ID", form);
    for (const std::string& folder : folders) {
        for (const TRowKind& kind : kFormRows) {
            const std::string name = ChildFolderName(form + kind.Prefix, folder);
            if (!name.empty())
                LoadRowFromFolder(data.*kind.DataSet,
                                  AsciiLowerCase(form + kind.Prefix + "\\" + name), kind.KeyField,
                                  name);
        }
        // Access is opened up front so IsEmpty reflects the stored rows; after the first access
        // folder is loaded the dataset is no longer empty, so at most one is taken.
        if (!data.odsLoadReportAccess.Active())
            data.odsLoadReportAccess.Open();
        const std::string access = ChildFolderName(form + "\\Access", folder);
        if (data.odsLoadReportAccess.IsEmpty() && !access.empty())
            LoadRowFromFolder(data.odsLoadReportAccess,
                              AsciiLowerCase(form + "\\Access\\" + access), "DFM_ID", access);
    }
    // A form that cannot be applied has had the whole session rolled back.
    const bool applied = SaveOpenDataSets(
        {&data.odsLoadDFM, &data.odsLoadReport, &data.odsLoadPipeline, &data.odsLoadVariables,
         &data.odsLoadQueryVariable, &data.odsLoadReportAccess, &data.odsLoadLinks},
        false);
    // Runs after every form, whether or not it was applied.
    data.oqryAfterLoadReport.Execute();
    return applied;
}

void TReportLoading::ShowFormProgress(TdmSaveLoad& data, const std::string& form, int n,
                                      int formCount) {
    // dfm_id is still bound to this form, so the select reads the title just loaded; a form that
    // is not found shows an empty title.
    data.odsLoadDFM.Open();
    std::string title;
    if (data.odsLoadDFM.Locate("DFM_ID", TVariant(AsciiUpperCase(form))))
        title = data.odsLoadDFM.FieldByName("SHORT_TITLE").AsString();
    SetWindowProgressText(std::to_string(n) + kOf + std::to_string(formCount) + ": " + title, n,
                          pcDetail);
    ProcessMessages();
    data.odsLoadDFM.Close();
}

bool TReportLoading::TryLoadReports(TStringList& log) {
    const TFormList folders = Archive.FolderList();
    const TFormList forms = Archive.FormList();
    TdmSaveLoad data(Session);
    // A failed menu and folder step does not stop the forms; it only makes the result false.
    bool failed = !TryLoadMenusAndFolders(data, forms, folders);

    const int formCount = static_cast<int>(forms.size());
    SetWindowProgress(0, formCount, 0, pcDetail);
    bool cancelled = false;
    int exported = 0;
    // n counts from 1 for the display. Cancel is checked before each form and again after the
    // loop, so a cancel during the last form still counts.
    for (int n = 1; n <= formCount; ++n) {
        if (IsWindowCancelled()) {
            cancelled = true;
            break;
        }
        if (!TryLoadForm(data, forms[n - 1], folders))
            failed = true;
        // Counts forms attempted, failed ones included, but any failure makes the log report none
        // exported.
        ++exported;
        ShowFormProgress(data, forms[n - 1], n, formCount);
    }
    cancelled = cancelled || IsWindowCancelled();

    if (cancelled || failed) {
        log.push_back(kNotExported);
        return false;
    }
    log.push_back(kExportedPrefix + std::to_string(exported) + kExportedSuffix);
    return true;
}

} // namespace tarvel
