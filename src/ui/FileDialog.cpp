/*
 * Keeps one process-wide dialog port; the setter returns the previous port, and without a port
 * every save prompt is answered as cancelled.
 */
#include "ui/FileDialog.h"

#include <utility>

namespace tarvel {
namespace {

IFileDialogPort* gPort = nullptr;

} // namespace

IFileDialogPort* SetFileDialogPort(IFileDialogPort* port) {
    return std::exchange(gPort, port);
}

std::optional<std::filesystem::path> PromptForSaveFile(const TSaveDialogRequest& request) {
    if (!gPort)
        return std::nullopt;
    return gPort->ExecuteSaveDialog(request);
}

} // namespace tarvel
