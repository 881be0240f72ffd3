/*
 * Maps field types to bind-variable types, turns engine names into engines, and keeps the
 * process-wide default engine that new sessions fall back on.
 */
#include "db/DbTypes.h"

#include "core/Exceptions.h"
#include "core/StringUtils.h"

namespace tarvel {

namespace {
TDbEngine CurrentDefault = TDbEngine::Oracle;
}

// Field types without a case of their own, ftString among them, bind as otString.
int OraTypeOfField(TFieldType type) {
    switch (type) {
    case TFieldType::ftInteger:
        return otInteger;
    case TFieldType::ftFloat:
        return otFloat;
    case TFieldType::ftDateTime:
        return otDate;
    case TFieldType::ftMemo:
        return otCLOB;
    case TFieldType::ftBlob:
        return otBLOB;
    default:
        return otString;
    }
}

TDbEngine ParseDbEngine(const std::string& text) {
    const std::string lower = AsciiLowerCase(text);
    // Compared in lower case, so "PostgreSQL" and "postgresql" both match; an empty text means
    // Oracle, and any other name such as "pg" raises EConvertError.
    if (lower.empty() || lower == "oracle")
        return TDbEngine::Oracle;
    if (lower == "postgresql")
        return TDbEngine::PostgreSQL;
    throw EConvertError("Unknown database engine '" + text + "'");
}

TDbEngine DefaultDbEngine() {
    return CurrentDefault;
}

void SetDefaultDbEngine(TDbEngine engine) {
    CurrentDefault = engine;
}

} // namespace tarvel
