/*
 * Stub window face for builds without Qt: none, and window mode raises.
 */
#include "WindowFace.h"
#include "core/Exceptions.h"

namespace tarvel {

bool WindowFaceBuilt() {
    return false;
}

TStartupResult RunWindowFace() {
    throw Exception("Віконний режим у цій збірці програми відсутній.");
}

} // namespace tarvel
