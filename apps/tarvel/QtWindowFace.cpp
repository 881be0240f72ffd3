/*
 * Window face for Qt builds: reports itself built, and starts the Qt window.
 */
#include "WindowFace.h"
#include "gui/QtWindowStartup.h"
#include "runner/ProgramParts.h"

namespace tarvel {

bool WindowFaceBuilt() {
    return true;
}

TStartupResult RunWindowFace() {
    return RunQtWindowStartup(ProgramStartupParts);
}

} // namespace tarvel
