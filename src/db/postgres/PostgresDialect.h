#pragma once

#include "db/Dialect.h"

namespace tarvel {

// The statements of the PostgreSQL engine.
const TDialect& PostgresDialect();

} // namespace tarvel
