/*
 * Declares the Qt patch window that implements IPatchWindowView over a TfrmTemplatePBOk dialog.
 * The widget pointers are children of the window, created in the constructor or in its Build
 * steps, so Qt's parent ownership deletes them. The accessors hand the widgets out without passing
 * ownership. The private flags are shared state: Expanded ties ApplyLayout to PlaceStatus, and
 * Shown, Running and ClosingBySequence are set by ShowModal, RunClick and Close and read by
 * closeEvent.
 */
#pragma once

#include "gui/FrmTemplatePBOk.h"
#include "runner/PatchWindowPorts.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace tarvel {

class TFlatButton;
class TfrmProgress;
class TSpeedButtonEx;

// The patch window in Qt: the heading with the run-time buttons "Виконати" and "Детальніше", the
// status line, and three pages without tabs (the description, the embedded progress window, the
// log with its buttons); no footer. It decides nothing: the run sequence drives it through
// IPatchWindowView and receives every click through IPatchWindowEvents.
class TfrmPatchWindow : public TfrmTemplatePBOk, public IPatchWindowView {
    Q_OBJECT
public:
    explicit TfrmPatchWindow(QWidget* parent = nullptr);
    ~TfrmPatchWindow() override;

    // Stores the pointer without owning it; null is allowed, because every forwarding handler
    // checks it first.
    void SetEvents(IPatchWindowEvents* events) override { Events = events; }
    void SetTexts(const std::string& caption, const std::string& heading,
                  const std::string& detail) override;
    void SetStatus(const std::string& text) override;
    void AddLogLine(const std::string& line) override;
    void ShowPage(TPatchPage page) override;
    void ApplyLayout(bool expanded) override;
    void SetRunEnabled(bool enabled) override;
    void SetDetailsEnabled(bool enabled) override;
    void SetDetailsDown(bool down) override;
    bool DetailsDown() const override;
    TPatchProgressControls ProgressControls() override;
    void ShowProgressDisplay() override;
    void RepaintProgress() override;
    // Blocks until the window closes; Shown is true only for that time.
    void ShowModal() override;
    void HideWindow() override;
    // Has an effect only while ShowModal is running, and is let through even during a run.
    void Close() override;

    // The stack's current index read back as a TPatchPage.
    TPatchPage CurrentPage() const;
    bool IsExpanded() const { return Expanded; }

    QWidget* pnlTop() const { return Top; }
    QLabel* lblCaption() const { return Caption; }
    QFrame* pnlStatus() const { return Status; }
    QLabel* lblStatus() const { return StatusText; }
    QWidget* pnlClient() const { return Client; }
    QStackedWidget* pcDetail() const { return Pages; }
    QWidget* tsInfo() const { return InfoPage; }
    QWidget* tsProgress() const { return ProgressPage; }
    QWidget* tsLog() const { return LogPage; }
    QLabel* lblDetail() const { return Detail; }
    QGroupBox* gbProgress() const { return ProgressBox; }
    QGroupBox* gbLog() const { return LogBox; }
    QPlainTextEdit* memLog() const { return Log; }
    TFlatButton* btnSaveLog() const { return SaveLog; }
    TFlatButton* btnExit() const { return Exit; }
    TFlatButton* btnSendLogFile() const { return SendLogFile; }
    TSpeedButtonEx* btnRun() const { return Run; }
    TSpeedButtonEx* btnDetails() const { return Details; }
    TfrmProgress* ProgressWindow() const { return Progress; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTop();
    void BuildPages();
    void BuildLogPage();
    void EmbedProgress();
    void PlaceStatus();
    void RunClick();

    // Not owned; the caller keeps it alive while the window can send events.
    IPatchWindowEvents* Events = nullptr;
    // The heading, status, client and page widgets are created in the constructor's initializer
    // list; the fields below stay null until the Build steps and EmbedProgress fill them.
    QWidget* Top;
    QLabel* Caption;
    QFrame* Status;
    QLabel* StatusText;
    QWidget* Client;
    QStackedWidget* Pages;
    QWidget* InfoPage;
    QWidget* ProgressPage;
    QWidget* LogPage;
    QLabel* Detail = nullptr;
    QGroupBox* ProgressBox = nullptr;
    QGroupBox* LogBox = nullptr;
    QPlainTextEdit* Log = nullptr;
    TFlatButton* SaveLog = nullptr;
    TFlatButton* Exit = nullptr;
    TFlatButton* SendLogFile = nullptr;
    TSpeedButtonEx* Run = nullptr;
    TSpeedButtonEx* Details = nullptr;
    TfrmProgress* Progress = nullptr;
    // Whether the client area is shown; decides where PlaceStatus puts the status frame.
    bool Expanded = false;
    bool Shown = false;
    // Set for the duration of RunClick's call to RunUpdate; refuses the close box meanwhile.
    bool Running = false;
    bool ClosingBySequence = false;
};

} // namespace tarvel
