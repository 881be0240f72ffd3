#pragma once

#include "ui/FileDialog.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tarvel {

// File-save dialogs on the terminal: prints the title and the offered file (the initial folder
// joined with the offered name) and reads a path; an empty line takes the offered file, a
// relative path counts from the initial folder, end of input cancels. When input is not a
// terminal every dialog is cancelled.
//
// Unattended (with a folder), it reads nothing and answers the offered name inside that folder,
// but never the same file twice, so that a caller asking again after a refused file ends.
class TTerminalFileDialogPort : public IFileDialogPort {
public:
    TTerminalFileDialogPort(std::FILE* in = stdin, std::FILE* out = stderr,
                            std::optional<std::filesystem::path> unattendedFolder = std::nullopt);
    std::optional<std::string> SaveFileName(const TSaveDialogRequest& request) override;

private:
    std::FILE* In;
    std::FILE* Out;
    std::optional<std::filesystem::path> UnattendedFolder;
    std::set<std::filesystem::path> Answered;
};

} // namespace tarvel
