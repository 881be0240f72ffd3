#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel {

// The machine configuration that marks the database server as installed:
// /etc/velmora/InstalledComponents.ini, or the file named by TARVEL_MACHINE_CONFIG.
//
//   [SERVER]  PATH    the server folder (for PostgreSQL the cluster's data directory)
//   [SERVICE] Name    the service to stop and start; Start, Stop, Status command lines that
//                     replace systemctl (Status: exit code 0 running, 3 stopped)
//
// Command lines are split into an argument vector like a POSIX shell splits words (blanks
// separate, '...' and "..." quote, '\' escapes), but nothing else of a shell applies.
class TMachineConfig {
public:
    static std::filesystem::path DefaultFile();

    // Reads the file; a missing file reads as an empty one. Raises Exception naming the file
    // when it exists but cannot be read.
    explicit TMachineConfig(const std::filesystem::path& file = DefaultFile());

    const std::filesystem::path& FileName() const { return File; }

    // The server-installed check: the file exists, the caller may read and write it, and it
    // holds [SERVER] PATH (the value may be empty).
    bool IsServerInstalled() const;

    // [SERVER] PATH as written; empty when absent.
    std::string ServerPath() const;

    // [SERVICE] values; empty when absent.
    std::string ServiceName() const;
    std::vector<std::string> StartCommand() const;
    std::vector<std::string> StopCommand() const;
    std::vector<std::string> StatusCommand() const;

    // Splits a command line into its arguments. Raises Exception for an unclosed quote.
    static std::vector<std::string> SplitCommandLine(const std::string& commandLine);

private:
    std::filesystem::path File;
    bool Exists = false;
    bool HasServerPath = false;
    std::string Path;
    std::string Service, Start, Stop, Status;
};

} // namespace tarvel
