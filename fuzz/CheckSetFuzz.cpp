// The Verifier's check set: the check rows document and its transformation document.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "verifier/CheckSet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const auto [rows, transform] = fuzz::SplitAtZero(fuzz::AsText(data, size));
    try {
        const TCheckSet set = TCheckSet::Parse(rows, transform);
        for (const TCheckRow& row : set.Rows())
            if (row.ID.size() > 4 * TCheckSet::kIdWidth ||
                row.PROG_VERSION.size() > 4 * TCheckSet::kProgVersionWidth)
                __builtin_trap(); // the widths hold, in characters of at most four bytes
        (void)set.RowsOfVersion(1086);
    } catch (const Exception&) {
    }
    return 0;
}
