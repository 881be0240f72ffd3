/*
 * Maps an engine to its file profile: PostgreSQL gets its own, and every other engine value gets
 * Oracle XE.
 */
#include "backup/ServerProfile.h"

#include "backup/OracleXeProfile.h"
#include "backup/PostgresProfile.h"

namespace tarvel {

std::unique_ptr<TServerProfile> TServerProfile::ForEngine(TDbEngine engine) {
    if (engine == TDbEngine::PostgreSQL)
        return std::make_unique<TPostgresProfile>();
    return std::make_unique<TOracleXeProfile>();
}

} // namespace tarvel
