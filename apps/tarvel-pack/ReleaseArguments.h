#pragma once

#include "tarvel-pack/ReleaseBuilder.h"

#include <string>
#include <vector>

namespace tarvel {

struct TReleaseArguments {
    bool Help = false;
    // Any option of the Verifier library given: the check set is packed onto the library
    // (Verifier) instead of a release being built (Options).
    bool PacksVerifier = false;
    TReleaseOptions Options;
    TVerifierOptions Verifier;
};

// "--name value" or "--name=value" for every option of the help text. Raises EReleaseInput
// for an unknown option, a missing value, or release options mixed with library options.
TReleaseArguments ParseReleaseArguments(const std::vector<std::string>& arguments);

extern const char* const kReleaseHelp;

} // namespace tarvel
