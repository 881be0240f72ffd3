#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvel {

// What a file-save dialog is asked to offer.
struct TSaveDialogRequest {
    std::string Title; // empty: the window system's own title
    std::filesystem::path InitialDir;
    std::string FileName; // name part offered in the name field
    // Pairs "label|pattern" joined by '|', e.g. "Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*";
    // empty: no filter.
    std::string Filter;
    int FilterIndex = 1;    // 1-based pair selected at first
    std::string DefaultExt; // without the dot; appended when the chosen name has no extension
    bool OverwritePrompt = false;
};

// The window system behind file dialogs. Implementations show the dialog modally and return the
// chosen file's full path, or nothing when the user cancelled; they raise nothing of their own.
class IFileDialogPort {
public:
    virtual ~IFileDialogPort() = default;
    virtual std::optional<std::filesystem::path>
    ExecuteSaveDialog(const TSaveDialogRequest& request) = 0;
};

// Installs the port every file dialog goes through and returns the one installed before;
// without a port every dialog answers as cancelled.
IFileDialogPort* SetFileDialogPort(IFileDialogPort* port);

// Shows a file-save dialog through the installed port.
std::optional<std::filesystem::path> PromptForSaveFile(const TSaveDialogRequest& request);

} // namespace tarvel
