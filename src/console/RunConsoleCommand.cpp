/*
 * Runs a console command picked from the command line. The first argument selects a registered
 * command class, and only then is an instance created. The version banner and a blank line are
 * printed before the command executes.
 */
#include "console/RunConsoleCommand.h"

#include "console/CMDCommandsList.h"
#include "console/ConsoleOutput.h"
#include "core/ProgramArguments.h"
#include "core/VersionInfo.h"

namespace tarvel {

namespace {
const char* const VersionOpening = " [Версія ";
const char* const VersionClosing = "]";
} // namespace

const TCMDCommandClass* FindConsoleCommand(const TCommandArguments& arguments) {
    if (arguments.size() < 2)
        return nullptr;
    const std::string& first = arguments[1];
    if (first.empty() || (first[0] != '/' && first[0] != '-'))
        return nullptr;
    // "/help" and "-help" both look up "help". The prefix character is dropped and the rest must
    // match exactly.
    return CommandsList().Find(std::string_view(first).substr(1));
}

bool RunConsoleCommand() {
    return RunConsoleCommand(ProgramArguments());
}

// The program already runs in its terminal, so there is no console to open or close around
// the command.
bool RunConsoleCommand(const TCommandArguments& arguments) {
    const TCMDCommandClass* commandClass = FindConsoleCommand(arguments);
    if (!commandClass)
        return false;
    // The instance is created before anything is printed, so a constructor that throws leaves with
    // no banner written.
    const auto command = commandClass->Create(arguments);
    PrintVersionBanner();
    WriteConsoleLine();
    command->Execute();
    return true;
}

void PrintVersionBanner() {
    TFileVersionInfo info;
    if (!ReadAppVersionInfo(info))
        return;
    WriteConsoleLine(info.ProductName + VersionOpening + info.FileVersion + VersionClosing);
    WriteConsoleLine(info.CompanyName);
}

} // namespace tarvel
