// Splitting a script into commands by the rules of psql and of SQL*Plus.
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "db/oracle/SqlPlusScript.h"
#include "db/postgres/PgScriptSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    const std::string script(fuzz::AsText(data, size));
    try {
        std::size_t total = 0;
        for (const std::string& command : SplitPsqlScript(script))
            total += command.size();
        if (total > size) // psql commands are pieces of the script
            __builtin_trap();
    } catch (const Exception&) {
    }
    try {
        for (const std::string& command : SplitSqlPlusScript(script))
            (void)IsSqlPlusCommand(command);
    } catch (const Exception&) {
    }
    return 0;
}
