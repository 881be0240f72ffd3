#pragma once

#include "runner/WindowStartup.h"

namespace tarvel {

// Whether this build carries the Qt patch window; without it window mode uses the terminal face
// even where a display is reachable.
bool WindowFaceBuilt();

// Window mode in the Qt window: the start-up of the release program with the Qt ports and the
// patch window as its face. Raises Exception when this build has no Qt patch window.
TStartupResult RunWindowFace();

} // namespace tarvel
