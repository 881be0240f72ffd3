#pragma once

#include "backup/PatchExecutorHost.h"
#include "core/PatchExecutorParams.h"
#include "core/ResourceBundle.h"
#include "core/StringList.h"
#include "db/Preference.h"
#include "engine/FrmUtilitesUpdateExecute.h"
#include "runner/PatchBackup.h"
#include "runner/PatchWindowPorts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tarvel {

class IFileDialogPort;
class TfrmPatchExecutor;

// How a run of the patch window ended, for the exit code of unattended runs.
enum class TPatchOutcome : std::uint8_t {
    NotRun,            // closed without a run, or a run refused before it started
    Refused,           // "Виконати" refused: the update cannot run on this database
    Succeeded,         // every update step succeeded
    FailedRestored,    // failed; the database was restored from the backup
    FailedNotRestored, // failed; the database was not restored
};

// The parts the window is built from besides its face: the release's resources and the makers
// of the backup helper and of the verification call. Tests give doubles; the program the real
// ones.
struct TPatchExecutorParts {
    // The resources PATCH and PATCHPARAMS come from here.
    std::shared_ptr<const TResourceBundle> Resources;
    // Makes the backup helper over the window's session, progress controls, log and working
    // folder; called once during construction.
    std::function<std::unique_ptr<IPatchBackup>(TfrmPatchExecutor&)> MakeBackup;
    // The data checks before the update: true when they passed; on false `errorText` holds
    // what went wrong with the check library itself (may be empty).
    std::function<bool(TfrmPatchExecutor&, std::string& errorText)> RunVerification;
    // The file dialogs of the face; not owned, outlives the window.
    IFileDialogPort* FileDialog = nullptr;
    // Checks a chosen target of the error file (free space, its folder, overwriting, a trial
    // creation), asking the user where needed; true when the file may be written there.
    std::function<bool(const std::filesystem::path&)> CheckSaveFileName;
    // The folder the error file dialog starts in: the program file's folder.
    std::filesystem::path ProgramFolder;
    // Today's date in the short date format (dd.MM.yyyy) for the name of the backup copy.
    std::function<std::string()> Today;
};

// The patch window's run sequence: the release's heading and status, and on "Виконати" the
// whole update (backup file, checks, other connections, backup, update run, restore on
// failure), then the log and the error file. It talks to the user only through the face and
// the ui ports; the face routes the user's actions back through IPatchWindowEvents.
class TfrmPatchExecutor : public TfrmUtilitesUpdateExecute,
                          public IPatchWindowEvents,
                          public IPatchExecutorHost {
public:
    // Makes the working folder, writes PATCH and PATCHPARAMS into it, loads the parameters
    // (their file is deleted), fills the engine's inputs and the session's logon values, sets
    // up the face and makes the backup helper. Raises what those raise (a missing resource, a
    // folder that cannot be made); the working folder is removed again then.
    TfrmPatchExecutor(TOracleSessionEx& session, IPatchWindowView& view, TPatchExecutorParts parts);
    // Frees the backup helper (its archive goes) and removes the working folder with the run's
    // files.
    ~TfrmPatchExecutor() override;

    // Connects the main session; on failure its message has been shown and the answer is false.
    // Otherwise prepares the update and answers true. PrepareUpdate's errors pass through.
    bool ConnectAndPrepare();

    // Opens the archive, checks the versions, enables "Виконати" and shows the status text.
    // Raises when the archive or its descriptor cannot be read.
    virtual void PrepareUpdate();
    // The click of "Виконати": the seven steps and one of the two endings.
    void RunUpdate() override;
    // Writes the run report archive and a copy of the backup where the user chooses; true when
    // the report was copied.
    bool SaveErrorFile();

    // The engine's progress operations over the face's embedded progress window.
    bool ShowStep(const std::string& text, int position, TProgressChannel channel) override;
    void SetStepRange(int minimum, int maximum, TProgressChannel channel, int position) override;
    void RunWithProgress(const std::function<void()>& work) override;

    // IPatchWindowEvents
    void FormShow() override;
    void DetailsClick(bool down) override;
    void btnSaveLogClick() override;
    void btnExitClick() override;
    bool FormClose() override;

    // IPatchExecutorHost: the face's progress controls, and a line added to the window's log
    // (the backup engine's messages come this way too).
    TProgressWindowControls ProgressWindow() override;
    void AddLogLine(const std::string& line) override;

    const TStringList& Log() const { return LogLines; }
    const std::filesystem::path& WorkingFolder() const { return Folder; }
    const TPatchExecutorParams& Params() const { return *PatchParams; }
    IPatchWindowView& View() const { return Face; }
    TPatchOutcome Outcome() const { return RunOutcome; }
    bool ErrorFileSaved() const { return ErrorFileSavedFlag; }
    int DotsCounter() const { return Dots; }

private:
    void ShowBusyStatus();
    void SucceededEnding();
    void FailedEnding();
    void RemoveWorkingFolder();

    IPatchWindowView& Face;
    TPatchExecutorParts Parts;
    std::filesystem::path Folder;
    std::unique_ptr<TPatchExecutorParams> PatchParams;
    int Dots = 0;
    bool ErrorFileSavedFlag = false;
    std::unique_ptr<IPatchBackup> BackupHelper;
    bool BackupMade = false;
    TPreference Preference;
    TPatchOutcome RunOutcome = TPatchOutcome::NotRun;
    TStringList LogLines;
};

} // namespace tarvel
