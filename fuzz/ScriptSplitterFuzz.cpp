// Splitting a script into commands by the rules of psql.
#include "FuzzInput.h"

#include "core/Exceptions.h"
#include "db/postgres/PgScriptSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    try {
        std::size_t total = 0;
        for (const std::string& command : SplitPsqlScript(std::string(fuzz::AsText(data, size))))
            total += command.size();
        if (total > size) // commands are pieces of the script
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
