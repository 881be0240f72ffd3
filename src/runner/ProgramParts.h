#pragma once

#include "runner/WindowStartup.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace tarvel {

class IFileDialogPort;

// The start-up parts of the running release program: its own resources, the machine
// configuration (TARVEL_MACHINE_CONFIG or the default file) for the server check and the
// backup, the Verifier library it carries, the program's folder and today's date. The dialog
// port must outlive the start-up.
TWindowStartupParts
ProgramStartupParts(IFileDialogPort& fileDialog,
                    std::function<std::unique_ptr<IPatchWindowView>()> makeView);

// A date in the short date format, dd.MM.yyyy.
std::string ShortDateText(const std::tm& local);

} // namespace tarvel
