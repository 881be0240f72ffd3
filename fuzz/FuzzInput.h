#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// What the fuzz targets share: the input as text, split in two where a target needs two values.
namespace tarvel::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The two parts of the input around its first zero byte (the second empty without one).
inline std::pair<std::string_view, std::string_view> SplitAtZero(std::string_view input) {
    const std::size_t zero = input.find('\0');
    if (zero == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, zero), input.substr(zero + 1)};
}

} // namespace tarvel::fuzz
