#pragma once

#include <optional>
#include <string>

namespace tarvel {

// What a file-save dialog is asked to show. `Filter` pairs captions and masks with '|'
// ("Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*"); `FilterIndex` counts pairs from 1.
struct TSaveDialogRequest {
    std::string Filter;
    int FilterIndex = 1;
    std::string DefaultExt; // without the dot; added when the chosen name has no extension
    std::string InitialDir;
    std::string FileName; // name part only
    std::string Title;    // empty: the window system's own title
};

// The window system behind the file dialogs. Implementations show the dialog modally and
// return the full chosen name, or nothing when the user cancels; they raise nothing of their own.
class IFileDialogPort {
public:
    virtual ~IFileDialogPort() = default;
    virtual std::optional<std::string> SaveFileName(const TSaveDialogRequest& request) = 0;
};

} // namespace tarvel
