/*
 * Answers save dialogs on the terminal, either by reading a path or, with an unattended folder, by
 * returning the offered name inside that folder. The default extension is applied to the offered
 * name and to a typed one.
 */
#include "ui/TerminalFileDialogPort.h"

#include "core/StringUtils.h"
#include "ui/TerminalDialogPort.h"

#include <unistd.h>

namespace tarvel {
namespace fs = std::filesystem;

namespace {

const char* const kPromptHint = "Enter: запропонований файл; Ctrl+D: скасувати";

// "backup" with the extension "bkp" gives "backup.bkp"; "backup.zip" stays unchanged.
std::string WithDefaultExtension(std::string name, const std::string& extension) {
    if (!extension.empty() && fs::path(name).extension().empty())
        name += "." + extension;
    return name;
}

} // namespace

TTerminalFileDialogPort::TTerminalFileDialogPort(std::FILE* in, std::FILE* out,
                                                 std::optional<fs::path> unattendedFolder)
    : In(in), Out(out), UnattendedFolder(std::move(unattendedFolder)) {}

std::optional<std::string>
TTerminalFileDialogPort::SaveFileName(const TSaveDialogRequest& request) {
    const std::string name = WithDefaultExtension(request.FileName, request.DefaultExt);
    if (UnattendedFolder) {
        const fs::path answer = (*UnattendedFolder / name).lexically_normal();
        // The set keeps every answered path for the port's lifetime, so a second request for the
        // same normalized path is cancelled.
        if (!Answered.insert(answer).second)
            return std::nullopt;
        std::fprintf(Out, "\n[%s]\n> %s\n", ToConsoleText(request.Title).c_str(),
                     ToConsoleText(answer.string()).c_str());
        std::fflush(Out);
        return answer.string();
    }
    if (!isatty(fileno(In)))
        return std::nullopt;

    const fs::path folder =
        request.InitialDir.empty() ? fs::current_path() : fs::path(request.InitialDir);
    const fs::path offered = folder / name;
    std::fprintf(Out, "\n[%s]\n%s\n%s\n> ", ToConsoleText(request.Title).c_str(),
                 ToConsoleText(offered.string()).c_str(), ToConsoleText(kPromptHint).c_str());
    std::fflush(Out);
    std::string line;
    // A line ended by end of input rather than a line feed also cancels.
    if (!ReadTerminalLine(In, line) || std::feof(In))
        return std::nullopt;
    if (line.empty())
        return offered.string();
    const fs::path chosen = WithDefaultExtension(line, request.DefaultExt);
    // A relative answer counts from the initial folder, or from the current folder when none was
    // given.
    return (chosen.is_absolute() ? chosen : folder / chosen).string();
}

} // namespace tarvel
