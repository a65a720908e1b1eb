// Text helpers shared by the C++ tests: building long inputs and naming them in failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "model/color.h"

namespace vorlet::testing {

// The named colour of a legacy code character, written apart from the readers' table so that
// tests can hold the table to it.
inline std::optional<NamedColor> named_color_of_code(char32_t code) {
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    if (code >= '0' && code <= '9') return NamedColor{static_cast<std::uint8_t>(code - '0')};
    if (code >= 'a' && code <= 'f') return NamedColor{static_cast<std::uint8_t>(code - 'a' + 10)};
    return std::nullopt;
}

inline std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < n; ++k) out += s;
    return out;
}

// An input as a test case's name: quoted, cut after 60 bytes.
inline void show_input(std::string_view input, std::ostream* os) {
    constexpr std::size_t shown = 60;
    *os << '"' << input.substr(0, shown) << (input.size() > shown ? "...\"" : "\"");
}

}  // namespace vorlet::testing
