/*
 * Runs a whole update on the main session: builds a TUpdateRun from the object's inputs and
 * executes the version list. On any failure it reports the error, rolls the session back and
 * writes the failure to the run report.
 */
#include "engine/FrmUtilitesUpdateExecute.h"

#include "core/Exceptions.h"
#include "core/FileSystem.h"
#include "db/OracleHelpers.h"
#include "db/OracleSessionEx.h"
#include "ui/MsgDlg.h"

#include <optional>

namespace tarvel {

namespace {
const char* const kPluginFileName = "CurrentPatchPlugin.tmp";
}

std::filesystem::path DefaultPluginFile() {
    try {
        return DefaultFileSystem().ProgramFile().parent_path() / kPluginFileName;
    } catch (const Exception&) {
        // When ProgramFile raises Exception, the plug-in file goes to the current working
        // directory instead.
        return std::filesystem::current_path() / kPluginFileName;
    }
}

TfrmUtilitesUpdateExecute::TfrmUtilitesUpdateExecute(TOracleSessionEx& session)
    : PluginFile(DefaultPluginFile()), MainSession(session),
      Rules(Archive.Descriptor, [&session](const std::string& settingId) {
          std::string value;
          ReadDictSetting(settingId, value, session);
          return value;
      }) {}

void TfrmUtilitesUpdateExecute::ExecuteUpdate() {
    // Held in an optional so that a failure while building the run leaves it empty and nothing is
    // saved through it.
    std::optional<TUpdateRun> run;
    try {
        run.emplace(TUpdateRunContext{MainSession, Archive, ServiceScripts, *this, HasErrors,
                                      PluginFile, ModuleUserName, Rules.VersionSettingId()});
        run->Execute(Archive.VersionList);
    } catch (const std::exception& error) {
        HasErrors = true;
        // The silent abort (a rejected archive password) has had its message already.
        const bool silent = dynamic_cast<const EAbort*>(&error) != nullptr;
        if (!silent)
            MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
        // The rollback comes before SaveFailure, so the report is written after the session's
        // changes are undone.
        RollBackFailedRun();
        if (run && !silent)
            run->SaveFailure(error.what());
    }
}

void TfrmUtilitesUpdateExecute::RollBackFailedRun() {
    if (!MainSession.Connected())
        return;
    try {
        MainSession.Rollback();
    } catch (const std::exception&) {
        // A lost connection has nothing left to roll back; the run has failed already.
    }
}

bool TfrmUtilitesUpdateExecute::ShowStep(const std::string&, int, TProgressChannel) {
    return true;
}

void TfrmUtilitesUpdateExecute::SetStepRange(int, int, TProgressChannel, int) {}

void TfrmUtilitesUpdateExecute::RunWithProgress(const std::function<void()>& work) {
    work();
}

} // namespace tarvel
