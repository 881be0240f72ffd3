/*
 * Reads the installer's machine configuration: whether a server is installed, its folder, and the
 * service name and its start, stop and status commands. The constructor reads each value once from
 * the INI file, and the getters return the stored text. The commands are split into program and
 * arguments by SplitCommandLine. The file comes from TARVEL_MACHINE_CONFIG when that is set and
 * not empty, otherwise from the fixed path.
 */
#include "backup/MachineConfig.h"

#include "core/Exceptions.h"
#include "core/IniFile.h"

#include <cstdlib>
#include <unistd.h>

namespace tarvel {

namespace {

constexpr const char* kDefaultFile = "/etc/velmora/InstalledComponents.ini";
constexpr const char* kServer = "SERVER";
constexpr const char* kService = "SERVICE";

} // namespace

std::filesystem::path TMachineConfig::DefaultFile() {
    const char* configured = std::getenv("TARVEL_MACHINE_CONFIG");
    // An empty variable counts as unset, so TARVEL_MACHINE_CONFIG= still gives the fixed path.
    return configured != nullptr && *configured != '\0' ? configured : kDefaultFile;
}

TMachineConfig::TMachineConfig(const std::filesystem::path& file) : File(file) {
    std::error_code error;
    Exists = std::filesystem::is_regular_file(file, error);
    // The configuration is written by the installer as UTF-8.
    const TIniFile ini(file, TIniCodePage::Utf8);
    // A PATH key with an empty value still counts as present; the value is kept apart from this
    // presence test.
    HasServerPath = ini.ValueExists(kServer, "PATH");
    Path = ini.ReadString(kServer, "PATH", "");
    Service = ini.ReadString(kService, "Name", "");
    Start = ini.ReadString(kService, "Start", "");
    Stop = ini.ReadString(kService, "Stop", "");
    Status = ini.ReadString(kService, "Status", "");
}

bool TMachineConfig::IsServerInstalled() const {
    // The configuration file must be both readable and writable by this process, and this is
    // checked afresh on each call.
    return Exists && HasServerPath && access(File.c_str(), R_OK | W_OK) == 0;
}

std::string TMachineConfig::ServerPath() const {
    return Path;
}

std::string TMachineConfig::ServiceName() const {
    return Service;
}

std::vector<std::string> TMachineConfig::StartCommand() const {
    return SplitCommandLine(Start);
}

std::vector<std::string> TMachineConfig::StopCommand() const {
    return SplitCommandLine(Stop);
}

std::vector<std::string> TMachineConfig::StatusCommand() const {
    return SplitCommandLine(Status);
}

// Splits the way a POSIX shell does: a "b c" 'd\e' gives the three words a, b c and d\e.
std::vector<std::string> TMachineConfig::SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = '\0';
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // Inside single quotes every character, backslash included, is taken literally until the
        // closing quote.
        if (quote == '\'') {
            if (c == '\'')
                quote = '\0';
            else
                word += c;
        } else if (c == '\\' && i + 1 < commandLine.size() &&
                   (quote == '\0' || commandLine[i + 1] == '"' || commandLine[i + 1] == '\\')) {
            word += commandLine[++i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = '\0';
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            // inWord is set at the opening quote, so "" yields one empty word.
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            // Runs of blanks give no empty words, since only a word that has started is pushed.
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An open quote at the end refuses the whole line instead of ending a word.
    if (quote != '\0')
        throw Exception("Unclosed quote in the command line: " + commandLine);
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace tarvel
