#include "verifier/CVerifier.h"

#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ResourceBundle.h"
#include "core/StringUtils.h"
#include "db/DbTypes.h"
#include "db/OracleQuery.h"
#include "db/OracleSessionEx.h"
#include "ui/MsgDlg.h"

#include <vector>

namespace tarvel {

namespace fs = std::filesystem;

namespace {

const char* const kSource = "Verifier/CVerifier";
const char* const kNoSessionText = "Невизначена сесія для датасету верифікації";
const char* const kNoQueryText = "Датасет верифікацій не ініціалізовано";
const char* const kNoVersionText = "В базі баних відсутня інформація про версію програми";
const char* const kNoResourceText = "У бібліотеці %s немає ресурсу %s";
const char* const kNoVerdictText = "Перевірка %s не повернула значення result";
const char* const kSilentFailureText = "Перевірка %s не пройдена, але не повідомила причину.";

// The resource of a check-set file: its name without the extension.
std::string ResourceName(const fs::path& file) {
    return file.stem().string();
}

// Files written next to the module while the set is read; gone however the reading ends.
class TExtractedFiles {
public:
    ~TExtractedFiles() {
        for (const fs::path& file : Files)
            DeleteFileForce(file);
    }
    // Writes the module's resource of `file` to the module's folder and returns its text.
    std::string Extract(const TResourceBundle& module, const std::string& file) {
        const std::string resource = ResourceName(file);
        if (!module.Contains(resource))
            throw Exception(FormatText(kNoResourceText, {module.File().string(), resource}));
        const fs::path path = module.File().parent_path() / file;
        Files.push_back(path);
        module.SaveToFile(resource, path);
        return ReadFileBytes(path);
    }

private:
    std::vector<fs::path> Files;
};

std::string Text(const char* value) {
    return value ? value : "";
}

} // namespace

TcVerifier::TcVerifier(fs::path moduleFile) : ModuleFile(std::move(moduleFile)) {}

TcVerifier::~TcVerifier() = default;

void TcVerifier::SetOnMessage(std::function<void(const std::string&)> onMessage) {
    OnMessage = std::move(onMessage);
}

void TcVerifier::SetLogon(const TVerifierLogon* logon) {
    if (!logon)
        return;
    if (!Session) {
        Session = std::make_unique<TOracleSessionEx>(ParseDbEngine(Text(logon->Engine)));
        // A check only reads; whatever a block changed goes when the session ends.
        Session->RollbackOnDisconnect = true;
    }
    Session->LogonUsername = Text(logon->User);
    Session->LogonPassword = Text(logon->Password);
    Session->LogonDatabase = Text(logon->Database);
}

void TcVerifier::LoadCheckSet() {
    {
        const TResourceBundle module(ModuleFile);
        TExtractedFiles files;
        const std::string rows = files.Extract(module, kRowsFile);
        const std::string transform = files.Extract(module, kTransformFile);
        Checks = TCheckSet::Parse(rows, transform);
    }
    Assert(Session != nullptr, kNoSessionText, kSource, __LINE__);
    CheckQuery = std::make_unique<TOracleQuery>(Session.get());
    if (!Session->Connected())
        Session->LogOn();
    CheckQuery->DeclareVariable("RESULT", otInteger);
    CheckQuery->DeclareVariable("RES_DATA", otCLOB);
}

std::int64_t TcVerifier::GetProgramVersion() {
    TOracleQuery query(Session.get());
    query.SetSQL(Session->Dialect().ProgramVersion);
    query.DeclareVariable("RESULT", otInteger);
    query.Execute();
    return query.GetVariable("RESULT").AsInteger();
}

void TcVerifier::RunChecks() {
    if (Checks.Empty())
        return;
    const std::int64_t version = GetProgramVersion();
    if (version == -1) {
        MsgDlg(kNoVersionText, TMsgKind::mkWarning, MsgButtons({btOk}));
        return;
    }
    for (const TCheckRow* row : Checks.RowsOfVersion(version))
        RunCheck(*row);
}

void TcVerifier::RunCheck(const TCheckRow& row) {
    Assert(CheckQuery != nullptr, kNoQueryText, kSource, __LINE__);
    CheckQuery->SetSQL(row.SQL);
    CheckQuery->SetVariable("RESULT", TVariant());
    CheckQuery->SetVariable("RES_DATA", TVariant());
    CheckQuery->Execute();
    const TVariant verdict = CheckQuery->GetVariable("RESULT");
    // A block that gives no verdict is broken; letting it pass would run the update unchecked.
    if (verdict.IsEmpty())
        throw Exception(FormatText(kNoVerdictText, {row.ID}));
    if (verdict.AsInteger() == 0)
        return;
    if (!OnMessage)
        return;
    std::string report = CheckQuery->GetVariable("RES_DATA").AsString();
    // A failed check must stop the update even when its author forgot the report.
    if (report.empty())
        report = FormatText(kSilentFailureText, {row.ID});
    OnMessage(report);
}

} // namespace tarvel
