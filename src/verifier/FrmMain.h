#pragma once

#include "verifier/ResultWindow.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tarvel {

// The result window of the Verifier library: the reports of the failed checks in a read-only
// memo, "Зберегти" to save them to a text file and "Закрити".
class TfrmMain : public QDialog, public TVerifierResultWindow {
public:
    explicit TfrmMain(std::filesystem::path moduleFile, QWidget* parent = nullptr);

    // Shows the window modally until the user closes it.
    void ShowResults() override;

    QPlainTextEdit* mmCheckResult() const { return CheckResult; }
    QWidget* plFooter() const { return Footer; }
    QPushButton* btSaveTo() const { return SaveTo; }
    QPushButton* btClose() const { return Close; }

    // Object name of the save dialog, by which tests find it.
    static constexpr const char* kSaveDialogName = "dlgSaveResults";

protected:
    std::string QueryResultFileName() override;
    void ResultLinesChanged() override;

private:
    QPlainTextEdit* CheckResult;
    QWidget* Footer;
    QPushButton* SaveTo;
    QPushButton* Close;
};

} // namespace tarvel
