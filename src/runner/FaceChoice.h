#pragma once

#include <string>

namespace tarvel {

// Where window mode shows the patch window.
enum class TPatchFace : unsigned char { Window, Terminal };

// TARVEL_FACE "window" or "terminal" forces a face; unset or empty, the window is taken when a
// display is reachable and the terminal otherwise. An unattended run always takes the
// terminal: nobody is there to look at a window. Raises Exception for any other TARVEL_FACE.
TPatchFace ChoosePatchFace(const std::string& forced, bool displayReachable, bool unattended);

// Whether a display server can be reached: WAYLAND_DISPLAY names a socket that exists, or
// DISPLAY is set and, for a local display (":N"), its X socket exists.
bool DisplayReachable();

} // namespace tarvel
