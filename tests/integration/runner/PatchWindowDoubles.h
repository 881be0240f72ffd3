/*
 * Test doubles for the patch window's ports: each keeps in public fields what it was asked and
 * answers from values the test sets. TRecordingView stands in for the window's face, storing each
 * setter call or adding it to a list, and its Close marks the view closed only when the registered
 * event sink's FormClose agrees, so closing follows the executor's own rules. TScriptedBackup
 * answers from flags and counts each call before running an optional failure hook, and
 * TBackupProxy lets the window own a helper while calls and counters stay on the test's instance.
 * TScriptedFileDialog answers save requests from a queue, and TRecordingBusyWindow is the busy
 * window port while it lives and puts the earlier port back when destroyed.
 */
#pragma once

#include "runner/PatchBackup.h"
#include "runner/PatchWindowPorts.h"
#include "ui/FileDialog.h"
#include "ui/MsgDlg.h"
#include "ui/ProgressHelper.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::test {

// A progress bar and label that keep what they were told.
class TRecordingBar : public IProgressBar {
public:
    void SetMin(std::int32_t value) override { Min = value; }
    void SetMax(std::int32_t value) override { Max = value; }
    void SetPosition(std::int32_t value) override { Position = value; }
    // A fixed width of 300 for whatever the progress helper derives from it.
    int Width() const override { return 300; }
    std::int32_t Min = 0, Max = 0, Position = 0;
};

class TRecordingLabel : public IProgressLabel {
public:
    void SetText(const std::string& text) override { Text = text; }
    // Counts the string's bytes, so UTF-8 text is measured by its encoded length: 'крок' measures
    // 8.
    int TextWidth(const std::string& text) const override { return static_cast<int>(text.size()); }
    std::string Text;
};

// The patch window's face as a test sees it: every call recorded, the state a real window
// would hold. Close asks the sequence, as the real window does.
class TRecordingView : public IPatchWindowView {
public:
    void SetEvents(IPatchWindowEvents* events) override { Events = events; }
    void SetTexts(const std::string& caption, const std::string& heading,
                  const std::string& detail) override {
        Caption = caption;
        Heading = heading;
        Detail = detail;
    }
    // Statuses and Log keep every entry; Status() gives the latest.
    void SetStatus(const std::string& text) override { Statuses.push_back(text); }
    void AddLogLine(const std::string& line) override { Log.push_back(line); }
    void ShowPage(TPatchPage page) override { Pages.push_back(page); }
    void ApplyLayout(bool expanded) override { Layouts.push_back(expanded); }
    void SetRunEnabled(bool enabled) override { RunEnabled = enabled; }
    void SetDetailsEnabled(bool enabled) override { DetailsEnabled = enabled; }
    void SetDetailsDown(bool down) override { DetailsIsDown = down; }
    bool DetailsDown() const override { return DetailsIsDown; }
    TPatchProgressControls ProgressControls() override {
        return {&TotalBar, &DetailBar, &TotalLabel, &DetailLabel};
    }
    void ShowProgressDisplay() override { ++ProgressShows; }
    void RepaintProgress() override { ++Repaints; }
    // Shown is set before the hook runs, because the hook may close the view from inside the modal
    // call.
    void ShowModal() override {
        Shown = true;
        if (OnShowModal)
            OnShowModal();
    }
    void HideWindow() override { Hidden = true; }
    // Each request is counted; with no event sink, or when FormClose refuses, the view stays open.
    void Close() override {
        ++CloseRequests;
        if (Events && Events->FormClose())
            Closed = true;
    }

    // An empty string when no status was ever set.
    std::string Status() const { return Statuses.empty() ? "" : Statuses.back(); }

    std::function<void()> OnShowModal;
    IPatchWindowEvents* Events = nullptr;
    std::string Caption, Heading, Detail;
    std::vector<std::string> Statuses, Log;
    std::vector<TPatchPage> Pages;
    std::vector<bool> Layouts;
    // At the start Run is off and details are enabled and not pressed.
    bool RunEnabled = false, DetailsEnabled = true, DetailsIsDown = false;
    bool Shown = false, Hidden = false, Closed = false;
    int ProgressShows = 0, Repaints = 0, CloseRequests = 0;
    TRecordingBar TotalBar, DetailBar;
    TRecordingLabel TotalLabel, DetailLabel;
};

// The backup helper as the sequence sees it, answering as told and counting calls.
class TScriptedBackup : public IPatchBackup {
public:
    // Each call counts first and then answers; Backup and Restore run their failure hook in
    // between, so a throwing call is still counted.
    bool PrepareBackup() override {
        ++Prepares;
        return PrepareResult;
    }
    bool Backup() override {
        ++Backups;
        if (BackupFailure)
            BackupFailure();
        return BackupResult;
    }
    bool Restore() override {
        ++Restores;
        if (RestoreFailure)
            RestoreFailure();
        return RestoreResult;
    }
    // Each destination is recorded, but the file is copied, overwriting, only when WriteCopies is
    // set, and copy errors go into the discarded error_code.
    void CopyBackupTo(const std::filesystem::path& destination) override {
        Copies.push_back(destination);
        std::error_code ignored; // a failed copy is not reported
        if (WriteCopies)
            std::filesystem::copy_file(Archive, destination,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
    }

    bool PrepareResult = true, BackupResult = true, RestoreResult = true;
    std::function<void()> BackupFailure, RestoreFailure; // raise when set
    // When true, CopyBackupTo copies Archive to each destination.
    bool WriteCopies = false;
    std::filesystem::path Archive;
    int Prepares = 0, Backups = 0, Restores = 0;
    std::vector<std::filesystem::path> Copies;
};

// Hands the window a helper that forwards to a scripted one the test keeps.
class TBackupProxy : public IPatchBackup {
public:
    // Holds only a reference: the scripted helper must outlive each proxy the window holds.
    explicit TBackupProxy(TScriptedBackup& target) : Target(target) {}
    bool PrepareBackup() override { return Target.PrepareBackup(); }
    bool Backup() override { return Target.Backup(); }
    bool Restore() override { return Target.Restore(); }
    void CopyBackupTo(const std::filesystem::path& destination) override {
        Target.CopyBackupTo(destination);
    }

private:
    TScriptedBackup& Target;
};

// File dialogs answered from a queue; an empty queue cancels.
class TScriptedFileDialog : public IFileDialogPort {
public:
    // Each request is recorded, cancelled ones too; an empty queue or a queued nullopt both give
    // no file name.
    std::optional<std::string> SaveFileName(const TSaveDialogRequest& request) override {
        Requests.push_back(request);
        if (Answers.empty())
            return std::nullopt;
        std::optional<std::string> answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> Answers;
    std::vector<TSaveDialogRequest> Requests;
};

// The busy window as a list of what happened to it, installed for its lifetime.
class TRecordingBusyWindow : public IBusyWindowPort {
public:
    // SetBusyWindowPort installs this object and returns the port it replaces, which is kept so
    // the destructor can put it back.
    explicit TRecordingBusyWindow(std::vector<std::string>& events)
        : Events(events), Previous(SetBusyWindowPort(this)) {}
    ~TRecordingBusyWindow() override { SetBusyWindowPort(Previous); }
    // Not copyable, since each copy would put the earlier port back again when destroyed.
    TRecordingBusyWindow(const TRecordingBusyWindow&) = delete;
    TRecordingBusyWindow& operator=(const TRecordingBusyWindow&) = delete;

    void ShowBusyWindow(const std::string& caption) override {
        Visible = true;
        Events.push_back("show " + caption);
    }
    // Caption changes and hides are recorded only while the window is shown, so a hide with
    // nothing open adds nothing.
    void SetBusyCaption(const std::string& caption) override {
        if (Visible)
            Events.push_back("caption " + caption);
    }
    void HideBusyWindow() override {
        if (Visible)
            Events.push_back("hide");
        Visible = false;
    }
    bool Visible = false;

private:
    std::vector<std::string>& Events;
    IBusyWindowPort* Previous;
};

} // namespace tarvel::test
