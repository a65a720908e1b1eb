// Text helpers shared by the C++ tests: building long inputs and naming them in failures.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace vorlet::testing {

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
