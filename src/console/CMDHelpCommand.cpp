/*
 * Console help command. Without a command name it prints a usage line and every registered
 * command, uppercased, with its description; with a name it prints that command's usage and help,
 * or a not-supported message. The command list is read from the process registry when this runs,
 * so it shows whatever was registered by then. Output ends with a prompt that waits for Enter only
 * on a terminal.
 */
#include "console/CMDHelpCommand.h"

#include "console/CMDCommandsList.h"
#include "console/ConsoleOutput.h"
#include "core/StringUtils.h"

#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace tarvel {

namespace {
const char* const HelpName = "help";
const char* const HelpDescription = "інформація про режими роботи консольного режиму";
const char* const ConsoleModeTitle = "Виконання операцій у консольному режимі.";
const char* const InformationTitle = "Інформація";
const char* const UsageTemplate = "%s -%s [-Params]";
const char* const ListCommandName = "COMMAND";
const char* const CommandListTitle = "Ключ -COMMAND одна з операцій: ";
const char* const CommandNotSupported = "Команда %s не підтримується.";
const char* const UseHelpHint =
    "Скористайтесь командою HELP щоб дізнатись які команди доступні в командному режимі.";
const char* const PressEnter = "Для завершення натисніть [Enter]";
const char* const HelpLines[] = {
    "",
    "Інформація про можливості використання програми у консольному режимі.",
    "",
    "Без параметрів:",
    " друк списку доступних команд",
    "Параметр \"назва команди\":",
    " друк інформації про певну команду",
    "Параметр \"HELP\":",
    " друк цієї сторінки",
};

// A script reading our output must never hang on the final prompt.
void WaitForEnter() {
    // For a pipe or a file on standard input, this returns at once instead of reading a line.
    if (!isatty(STDIN_FILENO))
        return;
    std::string ignored;
    std::getline(std::cin, ignored);
}
} // namespace

TCMDHelpCommand::TCMDHelpCommand(const TCommandArguments& arguments)
    : TCustomCMDCommand(arguments), Commands(CommandsList()) {}

std::string TCMDHelpCommand::CommandName() {
    return HelpName;
}

std::string TCMDHelpCommand::Description() {
    return HelpDescription;
}

void TCMDHelpCommand::PrintHelp() {
    for (const char* line : HelpLines)
        WriteConsoleLine(line);
}

void TCMDHelpCommand::Execute() {
    WriteConsoleLine();
    WriteConsoleLine(ConsoleModeTitle);
    WriteConsoleLine();
    WriteConsoleLine(InformationTitle);
    WriteConsoleLine();
    // Two or more parameters means a name follows the command: "prog -help extract" prints the
    // details of "extract".
    if (ParamCount() >= 2)
        PrintCommandDetails(ParamStr(2));
    else
        PrintCommandList();
    WriteConsoleLine();
    WriteConsoleLine();
    WriteConsoleLine(PressEnter);
    WaitForEnter();
}

void TCMDHelpCommand::PrintCommandList() {
    WriteConsoleLine(UsageLine(ListCommandName));
    WriteConsoleLine();
    WriteConsoleLine(CommandListTitle);
    // Each line reads like "  -EXTRACT   " followed by the description, in registration order with
    // help first.
    for (const TCMDCommandClass* commandClass : Commands.Items())
        WriteConsoleLine("  -" + AsciiUpperCase(commandClass->CommandName()) + "   " +
                         commandClass->Description());
}

void TCMDHelpCommand::PrintCommandDetails(const std::string& name) {
    // Find compares names exactly, letter case included: "extract" finds the class registered
    // under that name, while "EXTRACT" reports it unsupported.
    const TCMDCommandClass* commandClass = Commands.Find(name);
    if (!commandClass) {
        WriteConsoleLine(FormatText(CommandNotSupported, {name}));
        WriteConsoleLine(UseHelpHint);
        return;
    }
    WriteConsoleLine(UsageLine(commandClass->CommandName()));
    // PrintHelp is called through the class object, with no command instance.
    commandClass->PrintHelp();
    WriteConsoleLine();
}

std::string TCMDHelpCommand::UsageLine(const std::string& commandName) const {
    // Only the last path element is kept: "/opt/app/tool" gives "tool".
    const std::string programName = std::filesystem::path(ParamStr(0)).filename().string();
    // The whole line is uppercased after substitution: "tool" and "extract" give "TOOL -EXTRACT
    // [-PARAMS]".
    return AsciiUpperCase(FormatText(UsageTemplate, {programName, commandName}));
}

} // namespace tarvel
