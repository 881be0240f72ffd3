/*
 * Console command that writes the patch resource carried by the program to a file, either the one
 * given after the command name or patch.pdt in the current folder. It prints a heading with the
 * release caption before writing, then reports the outcome.
 */
#include "console/CMDExtractPatch.h"

#include "console/ConsoleOutput.h"
#include "core/StringUtils.h"
#include "core/UpdatePatchHelpers.h"

#include <filesystem>

namespace tarvel {

namespace {
const char* const ExtractName = "extract";
const char* const ExtractDescription = "видубуток файлу апдейту ";
const char* const ExtractHelpLines[] = {
    "",
    "Команда видобутку файлу апдейту.",
    "",
    "Параметр \"назва файлу апдейту\":",
    " видобуток буде виконано у заданий параметром файл.",
};
const char* const PatchSaved = "Патч збережено в файл ";
const char* const CannotWriteFile = "Неможливо записати файл ";
const char* const PatchResource = "Patch";
const char* const DefaultTargetName = "patch.pdt";
} // namespace

std::string TCMDExtractPatch::CommandName() {
    return ExtractName;
}

std::string TCMDExtractPatch::Description() {
    return ExtractDescription;
}

void TCMDExtractPatch::PrintHelp() {
    // The base class's help prints first, then this command's own lines.
    TCustomCMDCommand::PrintHelp();
    for (const char* line : ExtractHelpLines)
        WriteConsoleLine(line);
}

void TCMDExtractPatch::Execute() {
    // Example: "prog -extract out.pdt" gives "out.pdt". With no argument the target becomes, for
    // instance, "/home/u/patch.pdt".
    std::string target = ParamStr(2);
    if (target.empty())
        target = (std::filesystem::current_path() / DefaultTargetName).string();

    WriteConsoleLine(Capitalize(Description()));
    WriteConsoleLine();
    WriteConsoleLine(ReadReleaseCaption());
    WriteConsoleLine();
    TUpdateUtils::SaveResourceToFile(PatchResource, target);
    // Success is judged only by the target existing afterwards, not by a result from
    // SaveResourceToFile.
    if (std::filesystem::exists(target))
        WriteConsoleLine(PatchSaved + target);
    else
        WriteConsoleLine(CannotWriteFile + target);
}

} // namespace tarvel
