#pragma once

#include <cstdio>
#include <string>

namespace tarvel::test {

// Everything written to `file` so far (a tmpfile standing in for a terminal), read from its start.
std::string StreamText(std::FILE* file);

} // namespace tarvel::test
