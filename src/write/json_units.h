// The inside of a JSON string as fixed-width units (one 1-, 2- or 4-byte unit per code point, as
// interpreters keep strings), made from UTF-8 text: measured first, so that a string can be made
// at its final size and kind, then written with its escapes sixteen bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/color.h"
#include "model/text.h"
#include "scan/json_scan.h"
#include "units/utf8_to_units.h"

namespace vorlet {

// JSON text measured as code points: how many, and a bound of the widest.
using JsonExtent = units::Extent;

namespace json_units {

// How a byte is written inside a JSON string: quote, backslash and newline as two-character
// escapes, every other control as \u00xx; every other byte stands for itself (size 0).
struct Escape {
    char text[6];
    std::uint8_t size;
};
constexpr Escape escape_of(unsigned char c) {
    if (c == '"' || c == '\\') return {{'\\', static_cast<char>(c)}, 2};
    if (c == '\n') return {{'\\', 'n'}, 2};
    if (c < 0x20) {
        return {
            {'\\', 'u', '0', '0', hex_digit(c >> 4, HexCase::lower), hex_digit(c, HexCase::lower)},
            6};
    }
    return {{}, 0};
}

// Calls `plain` with each run of `s` that needs no escape and `escaped` with the Escape of each
// byte between them, in order: the one walk of both writers, to UTF-8 and to units.
template <class Plain, class Escaped>
inline void for_each_run(std::string_view s, Plain&& plain, Escaped&& escaped) {
    for (std::size_t i = 0;;) {
        const std::size_t j = json::detail::scan_plain(s.data(), i, s.size());
        plain(s.substr(i, j - i));
        if (j == s.size()) return;
        escaped(escape_of(static_cast<unsigned char>(s[j])));
        i = j + 1;
    }
}

// The escaped text's units and widest code point. `s` must be valid UTF-8.
JsonExtent measure(std::string_view s);

// Writes the escaped text, valid UTF-8, as units from `out` and returns their end. The bytes up
// to `readable_end` (at least s's end) may be read and the units up to `room_end` (at least the
// measured ones) may be written: whole blocks reach past the text and overwrite what follows it.
template <class Unit>
using Writer = Unit* (*)(std::string_view s, const char* readable_end, Unit* out, Unit* room_end);
// The writer of the kernels that run (json_units_kernels.h).
template <class Unit>
Writer<Unit> writer();

// Writes the JSON of `text` (see json_layout.h) into `out`, which holds `units`: the measured
// size of its structure and its texts.
template <class Unit>
void write_spans(const Vorlet& text, Unit* out, std::size_t units);

}  // namespace json_units
}  // namespace vorlet
