#pragma once

#include "ui/FileDialog.h"

#include <QStringList>

namespace tarvel {

// File dialogs as Qt file dialogs. The overwrite question is the caller's (it checks the
// chosen target itself), so the dialog does not ask it.
class TQtFileDialogPort : public IFileDialogPort {
public:
    std::optional<std::string> SaveFileName(const TSaveDialogRequest& request) override;
};

// The request's filter as Qt name filters, one "caption (masks)" per pair; a caption that
// already ends with its masks in brackets is taken as it is.
QStringList NameFilters(const std::string& filter);

} // namespace tarvel
