#pragma once

#include "runner/WindowStartup.h"

#include <functional>
#include <memory>

namespace tarvel {

class IFileDialogPort;

// Gives the start-up's parts over the face's file dialogs and the maker of its window.
using TStartupPartsMaker = std::function<TWindowStartupParts(
    IFileDialogPort& fileDialog, std::function<std::unique_ptr<IPatchWindowView>()> makeView)>;

// Window mode in Qt: the application object (unless there is one already), the Qt ports in
// place (message dialogs, the busy window, event processing, file dialogs) and the patch window
// as the face of the start-up. Needs a reachable display. Raises what the start-up raises, after
// the ports are restored.
TStartupResult RunQtWindowStartup(const TStartupPartsMaker& makeParts);

} // namespace tarvel
