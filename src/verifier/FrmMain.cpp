/*
 * Qt dialog that shows the reports collected by TVerifierResultWindow in a read-only, unwrapped
 * text area above a footer with two buttons. Each change of the reports rewrites the whole text
 * through MemoText. "Зберегти" calls the base class's SaveResults, which asks for a file through
 * QueryResultFileName. "Закрити" accepts the dialog, which ends the modal exec that ShowResults
 * started.
 */
#include "verifier/FrmMain.h"

#include "gui/GuiSupport.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvel {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The footer's fixed sizes: buttons 25 high placed 6 from the top leave a bottom margin of 34 - 6
// - 25 = 3, and a spacing of 80 - 75 = 5 puts the close button's left edge 80 to the right of the
// save button's.
constexpr int kFooterHeight = 34;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 6;
constexpr int kCloseRight = 3;
constexpr int kButtonStep = 80; // from the left edge of "Зберегти" to that of "Закрити"

const char* const kSaveCaption = "Зберегти";
const char* const kCloseCaption = "Закрити";
const char* const kFilter = "Text files (*.TXT *.LOG)";

// The memo shows a report's own line breaks (CR alone in the shipped checks) as lines.
QString MemoText(const std::vector<std::string>& reports) {
    QString text;
    for (const std::string& report : reports) {
        // Reports are separated by one line break; none goes before the first report or after the
        // last.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        QString entry = ToQt(report);
        // CR LF is replaced before lone CR, so "a\r\nb" becomes "a\nb" and not two breaks with an
        // empty line between them.
        entry.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        entry.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text += entry;
    }
    return text;
}

} // namespace

TfrmMain::TfrmMain(std::filesystem::path moduleFile, QWidget* parent)
    : QDialog(parent), TVerifierResultWindow(std::move(moduleFile)),
      CheckResult(new QPlainTextEdit(this)), Footer(new QWidget(this)),
      SaveTo(new QPushButton(ToQt(kSaveCaption), Footer)),
      Close(new QPushButton(ToQt(kCloseCaption), Footer)) {
    setWindowTitle(ToQt(kCaption));
    setFont(ClassicFont(11));
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);

    CheckResult->setReadOnly(true);
    CheckResult->setLineWrapMode(QPlainTextEdit::NoWrap);

    Footer->setFixedHeight(kFooterHeight);
    SaveTo->setFixedSize(kButtonWidth, kButtonHeight);
    Close->setFixedSize(kButtonWidth, kButtonHeight);
    connect(SaveTo, &QPushButton::clicked, this, [this] { SaveResults(); });
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout(Footer);
    row->setContentsMargins(0, kButtonTop, kCloseRight, kFooterHeight - kButtonTop - kButtonHeight);
    row->setSpacing(kButtonStep - kButtonWidth);
    // The stretch before the buttons pushes both to the right edge, leaving kCloseRight as the
    // margin.
    row->addStretch();
    row->addWidget(SaveTo, 0, Qt::AlignTop);
    row->addWidget(Close, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(CheckResult, 1);
    column->addWidget(Footer);
    CentreOnScreen(this);
}

void TfrmMain::ShowResults() {
    exec();
}

std::string TfrmMain::QueryResultFileName() {
    QFileDialog dialog(this, ToQt(kSaveTitle), QString(), QString::fromLatin1(kFilter));
    dialog.setObjectName(QString::fromLatin1(kSaveDialogName));
    // Qt's own dialog on every platform: it asks before replacing a file and adds no extension.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(QString::fromLatin1(kDefaultFileName));
    // A cancelled dialog, or one with no selection, gives an empty name, which SaveResults takes
    // as no save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return FromQt(dialog.selectedFiles().constFirst());
}

void TfrmMain::ResultLinesChanged() {
    // setPlainText replaces the whole text, so each added report redraws every report so far, and
    // the list cleared at the start of a run empties the memo.
    CheckResult->setPlainText(MemoText(ResultLines()));
}

} // namespace tarvel
