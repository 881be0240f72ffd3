// The update descriptor entry, version texts and the version keys of archive folder names.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "engine/UpdateDescriptor.h"
#include "engine/VersionKeys.h"
#include "engine/Versions.h"

// Feeds one input three ways: as descriptor text whose range bounds are then compared, as two
// version texts from fuzz::SplitAtZero whose comparison must be antisymmetric, and the first of
// them as an archive folder path. Each part catches Exception on its own, so a failure in one
// still lets the next run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const std::string_view input = fuzz::AsText(data, size);
    try {
        TUpdateDescriptor descriptor;
        ReadUpdateDescriptor(DescriptorText(input), descriptor);
        (void)CompareVersions(descriptor.RangeBegin, descriptor.RangeEnd);
    } catch (const Exception&) {
    }
    const auto [first, second] = fuzz::SplitAtZero(input);
    try {
        const int forward = CompareVersions(first, second);
        const int backward = CompareVersions(second, first);
        // Example: a forward result of -1 requires a backward result above 0.
        if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0))
            __builtin_trap(); // the order must be antisymmetric
    } catch (const Exception&) {
    }
    try {
        (void)VersionKeyOfPath(first);
    } catch (const Exception&) {
    }
    return 0;
}
