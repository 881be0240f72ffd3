/*
 * Chooses between the window and terminal faces. ChoosePatchFace checks the forced value and
 * applies the precedence rules, and DisplayReachable probes environment variables and socket files
 * for a Wayland or X display.
 */
#include "runner/FaceChoice.h"

#include "core/Exceptions.h"
#include "core/StringUtils.h"

#include <cstdlib>
#include <filesystem>

namespace tarvel {
namespace fs = std::filesystem;

namespace {

const char* const kUnknownFace =
    "Невідоме значення TARVEL_FACE: \"%s\" (можливі: window, terminal)";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool LocalXDisplayExists(const std::string& display) {
    // ":N" or ":N.S" is the local socket /tmp/.X11-unix/XN; "host:N" goes over the network.
    if (display.empty() || display.front() != ':')
        return true;
    // ":1.0" gives "1"; without a dot, find yields npos and npos - 1 wraps, so ":1" also gives
    // "1".
    const std::string number = display.substr(1, display.find('.') - 1);
    std::error_code ignored;
    return !number.empty() && fs::exists("/tmp/.X11-unix/X" + number, ignored);
}

} // namespace

TPatchFace ChoosePatchFace(const std::string& forced, bool displayReachable, bool unattended) {
    // The forced value is checked first, so an invalid one raises even on an unattended run.
    if (!forced.empty() && forced != "window" && forced != "terminal")
        throw Exception(FormatText(kUnknownFace, {forced}));
    // Unattended overrides even a forced window.
    if (unattended || forced == "terminal")
        return TPatchFace::Terminal;
    if (forced == "window" || displayReachable)
        return TPatchFace::Window;
    return TPatchFace::Terminal;
}

bool DisplayReachable() {
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        // A relative WAYLAND_DISPLAY is looked up in XDG_RUNTIME_DIR; file-system errors count as
        // an absent socket.
        const fs::path socket = fs::path(wayland).is_absolute()
                                    ? fs::path(wayland)
                                    : fs::path(Environment("XDG_RUNTIME_DIR")) / wayland;
        std::error_code ignored;
        if (fs::exists(socket, ignored))
            return true;
    }
    const std::string display = Environment("DISPLAY");
    // A DISPLAY that names a remote host counts as reachable without any check.
    return !display.empty() && LocalXDisplayExists(display);
}

} // namespace tarvel
