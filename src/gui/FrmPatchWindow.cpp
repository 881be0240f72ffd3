/*
 * Builds the patch window as a passive view: the constructor creates the heading panel, the status
 * frame and a stacked widget with the description, progress and log pages, then lays out the
 * collapsed form. The run sequence drives it through the view methods, and clicks reach the
 * sequence through Events whenever one is set. ApplyLayout and PlaceStatus share the Expanded
 * flag: collapsed, the status frame sits under the heading inside Top; expanded, it moves into the
 * current page's layout. The Running, Shown and ClosingBySequence flags together decide which
 * close requests closeEvent lets through.
 */
#include "gui/FrmPatchWindow.h"

#include "gui/CopyAnimation.h"
#include "gui/FlatButton.h"
#include "gui/FrmProgress.h"
#include "gui/GuiSupport.h"
#include "gui/SpeedButtonEx.h"
#include "ui/MsgDlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

namespace tarvel {
namespace {

// Fixed pixel geometry the window is sized from: collapsed it is 78 + 15 = 93 pixels high (heading
// plus status strip), expanded 78 + 195 = 273 (heading plus client area), always 477 wide.
constexpr int kClientWidth = 477;
constexpr int kTopHeight = 78;
constexpr int kStatusHeight = 15;
constexpr int kClientHeight = 195;
constexpr int kCaptionFontPixelSize = 19;

constexpr int kButtonLeft = 384;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 24;
constexpr int kRunTop = 7;
// Works out to 7 + 24 + 5 = 36, so "Детальніше" sits 5 pixels below "Виконати".
constexpr int kDetailsTop = kRunTop + kButtonHeight + 5;

constexpr int kLogToolsHeight = 29;
constexpr int kLogButtonTop = 2;
constexpr int kLogButtonHeight = 25;
constexpr int kSaveLogLeft = 205, kSaveLogWidth = 163;
constexpr int kExitLeft = 376, kExitWidth = 74;
constexpr int kSendLogFileLeft = 8, kSendLogFileWidth = 190;

// The bars keep their left offset on both sides inside the progress group, and 5 more.
constexpr int kBarLeft = 5;
constexpr int kBarSpare = 5;

const char* const kRunCaption = "Виконати";
const char* const kDetailsCaption = "Детальніше";
const char* const kProgressBoxCaption = "Прогрес виконання";
const char* const kLogBoxCaption = "Результат виконання";
const char* const kSaveLogCaption = "Зберегти файл помилки...";
const char* const kExitCaption = "Вихід";
const char* const kSendLogFileCaption = "Надіслати до технічної підтримки";

// Each page gets a zero-margin vertical layout because PlaceStatus later appends the status frame
// to the current page's layout(). Pages are added in call order, so their stack indexes are the
// order of the MakePage calls in the constructor.
QWidget* MakePage(QStackedWidget* pages) {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages->addWidget(page);
    return page;
}

TSpeedButtonEx* MakeTopButton(QWidget* parent, const char* caption, int top) {
    auto* button = new TSpeedButtonEx(parent);
    button->setText(QString::fromUtf8(caption));
    button->SetFlat(true);
    button->setGeometry(kButtonLeft, top, kButtonWidth, kButtonHeight);
    return button;
}

// Line breaks arrive as "\r\n"; Qt breaks lines at "\n" alone.
QString DisplayText(const std::string& text) {
    return ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TFlatButton* MakeLogButton(QWidget* parent, const char* caption, int left, int width) {
    auto* button = new TFlatButton(parent);
    button->SetCaption(QString::fromUtf8(caption));
    button->setGeometry(left, kLogButtonTop, width, kLogButtonHeight);
    return button;
}

} // namespace

// The initializers run in the members' declaration order, which creates Pages before the three
// MakePage calls that add to it; those calls put the description, progress and log pages at
// indexes 0, 1 and 2, the values ShowPage and CurrentPage convert to and from TPatchPage.
TfrmPatchWindow::TfrmPatchWindow(QWidget* parent)
    : TfrmTemplatePBOk(parent), Top(new QWidget(this)), Caption(new QLabel(Top)),
      Status(new QFrame(Top)), StatusText(new QLabel(Status)), Client(new QWidget(this)),
      Pages(new QStackedWidget(Client)), InfoPage(MakePage(Pages)), ProgressPage(MakePage(Pages)),
      LogPage(MakePage(Pages)) {
    // CustomizeWindowHint with only the title and close hints leaves the window without minimize
    // and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    SetFooterMode(fmNoFooter);
    BuildTop();
    BuildPages();
    Pages->setCurrentWidget(InfoPage);
    // Must follow BuildPages: ApplyLayout reads the client area's height, which BuildPages sets,
    // and starts the window collapsed.
    ApplyLayout(false);
}

TfrmPatchWindow::~TfrmPatchWindow() = default;

void TfrmPatchWindow::BuildTop() {
    Caption->setFont(ClassicFont(kCaptionFontPixelSize));
    Caption->setTextFormat(Qt::PlainText);
    Caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The caption spans the heading from the left edge up to x = 384, where the two buttons begin.
    Caption->setGeometry(0, 0, kButtonLeft, kTopHeight);

    Status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Status->setFixedHeight(kStatusHeight);
    auto* statusLayout = new QVBoxLayout(Status);
    statusLayout->setContentsMargins(1, 0, 1, 0);
    statusLayout->addWidget(StatusText);
    StatusText->setTextFormat(Qt::PlainText);
    // A text of several lines shows its first line in the one-line panel.
    StatusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Run = MakeTopButton(Top, kRunCaption, kRunTop);
    // The click goes through RunClick rather than straight to Events so that Running is set while
    // the update runs.
    connect(Run, &QToolButton::clicked, this, [this] { RunClick(); });
    // Each click puts the button down or releases it.
    Details = MakeTopButton(Top, kDetailsCaption, kDetailsTop);
    Details->setCheckable(true);
    // For a checkable button, clicked carries the new checked state, so `down` is the state after
    // this click.
    connect(Details, &QToolButton::clicked, this, [this](bool down) {
        if (Events)
            Events->DetailsClick(down);
    });
}

void TfrmPatchWindow::BuildPages() {
    // The client area starts directly below the heading at y = 78.
    Client->setGeometry(0, kTopHeight, kClientWidth, kClientHeight);
    Pages->setGeometry(0, 0, kClientWidth, kClientHeight);

    auto* detailPanel = new QWidget(InfoPage);
    Detail = new QLabel(detailPanel);
    Detail->setTextFormat(Qt::PlainText);
    Detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Detail->setWordWrap(true);
    auto* detailLayout = new QVBoxLayout(detailPanel);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(Detail);
    InfoPage->layout()->addWidget(detailPanel);

    ProgressBox = new QGroupBox(QString::fromUtf8(kProgressBoxCaption), ProgressPage);
    ProgressPage->layout()->addWidget(ProgressBox);
    // Needs ProgressBox to exist already, since the progress window is embedded into it.
    EmbedProgress();

    BuildLogPage();
}

void TfrmPatchWindow::BuildLogPage() {
    LogBox = new QGroupBox(QString::fromUtf8(kLogBoxCaption), LogPage);
    LogPage->layout()->addWidget(LogBox);
    auto* boxLayout = new QVBoxLayout(LogBox);
    boxLayout->setContentsMargins(2, 2, 2, 0);
    boxLayout->setSpacing(0);

    Log = new QPlainTextEdit(LogBox);
    Log->setReadOnly(true);
    boxLayout->addWidget(Log, 1);

    auto* tools = new QWidget(LogBox);
    tools->setFixedHeight(kLogToolsHeight);
    boxLayout->addWidget(tools);
    SaveLog = MakeLogButton(tools, kSaveLogCaption, kSaveLogLeft, kSaveLogWidth);
    Exit = MakeLogButton(tools, kExitCaption, kExitLeft, kExitWidth);
    SendLogFile = MakeLogButton(tools, kSendLogFileCaption, kSendLogFileLeft, kSendLogFileWidth);
    // The send button is created hidden and gets no connection here.
    SendLogFile->hide();
    connect(SaveLog, &TFlatButton::Clicked, this, [this] {
        if (Events)
            Events->btnSaveLogClick();
    });
    connect(Exit, &TFlatButton::Clicked, this, [this] {
        if (Events)
            Events->btnExitClick();
    });
}

void TfrmPatchWindow::EmbedProgress() {
    // Parented to the patch window and then embedded into the group box, so Qt deletes it with the
    // window.
    Progress = new TfrmProgress(this);
    Progress->Embed(ProgressBox);
    Progress->SetShowCancel(false);
    // Selected, not playing: it plays while a run shows its progress.
    Progress->SetAnimation(aviCopyFile);
    Progress->Animate()->Stop();
    // Watching the group box lets eventFilter refit the bars whenever the box changes size.
    ProgressBox->installEventFilter(this);
}

bool TfrmPatchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ProgressBox && event->type() == QEvent::Resize) {
        // With a box 465 pixels wide: barWidth = 465 − 10 − 5 = 450, and the gauge panel becomes 5
        // + 450 = 455 wide.
        const int barWidth = ProgressBox->width() - 2 * kBarLeft - kBarSpare;
        Progress->pnlGauges()->setFixedWidth(kBarLeft + barWidth);
        for (QProgressBar* bar : {Progress->prgbDetail(), Progress->prgbTotal()})
            bar->resize(barWidth, bar->height());
    }
    // The resize is only observed, never consumed: the base filter still gets every event.
    return TfrmTemplatePBOk::eventFilter(watched, event);
}

void TfrmPatchWindow::SetTexts(const std::string& caption, const std::string& heading,
                               const std::string& detail) {
    setWindowTitle(DisplayText(caption));
    Caption->setText(DisplayText(heading));
    Detail->setText(DisplayText(detail));
}

void TfrmPatchWindow::SetStatus(const std::string& text) {
    StatusText->setText(DisplayText(text));
}

void TfrmPatchWindow::AddLogLine(const std::string& line) {
    Log->appendPlainText(DisplayText(line));
}

void TfrmPatchWindow::ShowPage(TPatchPage page) {
    QWidget* const pages[] = {InfoPage, ProgressPage, LogPage};
    // The enum value indexes this array, which lists the pages in the order they were added to the
    // stack.
    Pages->setCurrentWidget(pages[static_cast<int>(page)]);
    // The status line goes with the page shown, so that a run never hides it.
    if (Expanded)
        PlaceStatus();
}

TPatchPage TfrmPatchWindow::CurrentPage() const {
    return static_cast<TPatchPage>(Pages->currentIndex());
}

void TfrmPatchWindow::ApplyLayout(bool expanded) {
    Expanded = expanded;
    // Expanded is set first because PlaceStatus reads it; the heading is 15 pixels taller only
    // while collapsed, where it holds the status strip.
    PlaceStatus();
    Top->setGeometry(0, 0, kClientWidth, kTopHeight + (expanded ? 0 : kStatusHeight));
    Client->setVisible(expanded);
    // The caption bar that the window's height includes on the desktop belongs to the window
    // manager here: the client area holds the panels alone.
    setFixedSize(kClientWidth, Top->height() + (expanded ? Client->height() : 0));
}

void TfrmPatchWindow::PlaceStatus() {
    if (Expanded) {
        // Adding the frame to the page layout reparents it to that page and puts it below the
        // page's content; ShowPage repeats this so the frame follows the visible page.
        Pages->currentWidget()->layout()->addWidget(Status);
    } else {
        // Moving the frame back to Top takes it out of the page layout; Qt hides a widget whose
        // parent changes, which is why show() follows.
        Status->setParent(Top);
        Status->setGeometry(0, kTopHeight, kClientWidth, kStatusHeight);
    }
    Status->show();
}

void TfrmPatchWindow::SetRunEnabled(bool enabled) {
    Run->setEnabled(enabled);
}

void TfrmPatchWindow::SetDetailsEnabled(bool enabled) {
    Details->setEnabled(enabled);
}

void TfrmPatchWindow::SetDetailsDown(bool down) {
    Details->setChecked(down);
}

bool TfrmPatchWindow::DetailsDown() const {
    return Details->isChecked();
}

TPatchProgressControls TfrmPatchWindow::ProgressControls() {
    return {Progress->TotalBarControl(), Progress->DetailBarControl(),
            Progress->TotalLabelControl(), Progress->DetailLabelControl()};
}

void TfrmPatchWindow::ShowProgressDisplay() {
    // Starts the animation that EmbedProgress left stopped.
    Progress->Animate()->Start();
    Progress->show();
}

void TfrmPatchWindow::RepaintProgress() {
    Progress->repaint();
}

void TfrmPatchWindow::ShowModal() {
    // Shown is true only while the base class's modal loop runs, and Close reads it.
    Shown = true;
    TfrmTemplatePBOk::ShowModal();
    Shown = false;
}

void TfrmPatchWindow::HideWindow() {
    hide();
}

void TfrmPatchWindow::Close() {
    // Outside the modal display Close does nothing.
    if (!Shown)
        return;
    // This flag lets closeEvent accept the close even while a run is in progress.
    ClosingBySequence = true;
    close();
    ClosingBySequence = false;
}

void TfrmPatchWindow::RunClick() {
    if (!Events)
        return;
    // Running covers the whole RunUpdate call; because a std::exception is caught and shown, the
    // flag is cleared after it as well.
    Running = true;
    try {
        Events->RunUpdate();
    } catch (const std::exception& error) {
        // Qt must not unwind through its event loop; the error is reported as a click's is.
        MsgDlg(error.what(), TMsgKind::mkError, MsgButtons({btOk}));
    }
    Running = false;
}

void TfrmPatchWindow::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system (for example restoring the window) and
    // do not repeat FormShow; only the program's own show triggers it.
    if (Events && !event->spontaneous())
        Events->FormShow();
    TfrmTemplatePBOk::showEvent(event);
}

void TfrmPatchWindow::closeEvent(QCloseEvent* event) {
    // The close box during a run would pull the window from under the update; only the
    // sequence's own close (its success ending) gets through then.
    const bool refused = (Running && !ClosingBySequence) || (Events && !Events->FormClose());
    if (refused) {
        event->ignore();
        return;
    }
    TfrmTemplatePBOk::closeEvent(event);
}

} // namespace tarvel
