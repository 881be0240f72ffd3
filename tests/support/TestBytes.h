#pragma once

#include <cstddef>
#include <string>

namespace tarvel::test {

// Bytes that deflate cannot pack; the same seed gives the same bytes.
std::string RandomBytes(std::size_t size, unsigned seed);

// Rows of words and numbers that deflate packs a few times over, as table data does.
std::string TextBytes(std::size_t size, unsigned seed);

} // namespace tarvel::test
