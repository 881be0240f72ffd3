/*
 * Keeps the registry of engine drivers, a map from engine to driver that each driver target fills
 * once through RegisterDriver. DriverFor looks an engine up there, and ErrorCodeOfText asks every
 * registered driver in turn.
 */
#include "db/DbDriver.h"

#include <map>

namespace tarvel {

namespace {

constexpr const char* NoOracleDriverText =
    "Підтримку СУБД Oracle не включено до цієї збірки програми";
constexpr const char* NoPostgresDriverText =
    "Підтримку СУБД PostgreSQL не включено до цієї збірки програми";

// Filled from static initialisers of the driver targets, hence a function-local static.
std::map<TDbEngine, IDbDriver*>& Drivers() {
    static std::map<TDbEngine, IDbDriver*> drivers;
    return drivers;
}

} // namespace

IDbDriver& DriverFor(TDbEngine engine) {
    const auto& drivers = Drivers();
    if (auto it = drivers.find(engine); it != drivers.end())
        return *it->second;
    // Any missing engine other than Oracle gets the PostgreSQL text.
    throw Exception(engine == TDbEngine::Oracle ? NoOracleDriverText : NoPostgresDriverText);
}

void RegisterDriver(TDbEngine engine, IDbDriver& driver) {
    // The map keeps a pointer and not a copy; a second registration of the same engine replaces
    // the first.
    Drivers()[engine] = &driver;
}

bool ErrorCodeOfText(const std::string& text, int& code) {
    for (const auto& [engine, driver] : Drivers())
        if (driver->ErrorCodeOfText(text, code))
            return true;
    // Zeroed so that callers get 0 and not a stale value, which the per-driver calls leave
    // untouched.
    code = 0;
    return false;
}

} // namespace tarvel
