// Finding the named bind variables of a statement, outside quotes, comments and casts.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "db/SqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const std::string sql(fuzz::AsText(data, size));
    try {
        std::size_t after = 0;
        for (const TVariableRef& ref : FindVariableRefs(sql)) {
            if (ref.Pos < after || ref.Pos + ref.Length > sql.size() || sql[ref.Pos] != ':')
                __builtin_trap(); // references lie inside the text, in order, at a colon
            after = ref.Pos + ref.Length;
        }
        (void)FindVariables(sql);
    } catch (const Exception&) {
    }
    return 0;
}
