/*
 * Turns a save request into a QFileDialog: the classic "caption|masks|caption|masks" filter
 * becomes Qt name filters, the 1-based filter index selects one of them, and the chosen path comes
 * back, or nothing when the dialog is cancelled.
 */
#include "gui/QtFileDialogPort.h"

#include "gui/GuiSupport.h"

#include <QApplication>
#include <QFileDialog>

namespace tarvel {

QStringList NameFilters(const std::string& filter) {
    const QStringList parts = ToQt(filter).split(u'|');
    QStringList filters;
    // The parts are read in pairs; an odd last part has no masks and is dropped. For example,
    // "Text|*.txt;*.log" gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts[i].trimmed();
        // Qt separates masks by blanks, the classic filter by ";".
        const QString masks = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString suffix = QStringLiteral("(%1)").arg(masks);
        // A caption such as "Text (*.txt)" already ends with its masks and is kept as it is, not
        // doubled.
        filters << (caption.endsWith(suffix) ? caption : caption + u' ' + suffix);
    }
    return filters;
}

std::optional<std::string> TQtFileDialogPort::SaveFileName(const TSaveDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), ToQt(request.Title), ToQt(request.InitialDir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; a value out of range leaves the dialog's own choice of
        // filter.
        if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    }
    if (!request.DefaultExt.empty())
        dialog.setDefaultSuffix(ToQt(request.DefaultExt));
    if (!request.FileName.empty())
        dialog.selectFile(ToQt(request.FileName));
    // Cancelling, or accepting with no file, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FromQt(dialog.selectedFiles().constFirst());
}

} // namespace tarvel
