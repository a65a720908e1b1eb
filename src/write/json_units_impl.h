// What the kernels of json_units.cpp and json_units_x86.cpp share: the counts behind a measure,
// the escapes as units, and the plain writer (code point by code point, and the tail of the
// others).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/text.h"
#include "scan/utf8.h"
#include "units/utf8_to_units.h"
#include "write/json_layout.h"
#include "write/json_units.h"
#include "write/json_units_kernels.h"

namespace vorlet::json_units::impl {

// What the escaped text adds up to, over its bytes.
struct Counts {
    std::size_t continuation = 0, two_char = 0, controls = 0, newlines = 0;
    unsigned char widest = 0;  // the largest byte: its lead tells the widest code point

    void add(unsigned char b) {
        widest = std::max(widest, b);
        continuation += (b & 0xC0) == 0x80;
        two_char += b == '"' || b == '\\';
        newlines += b == '\n';
        controls += b <= 0x1F;
    }
    JsonExtent extent(std::size_t bytes) const {
        // A newline is a control written as two characters, every other control as six.
        JsonExtent e = units::utf8_extent(bytes, continuation, widest);
        e.units += two_char + newlines + 5 * (controls - newlines);
        return e;
    }
};

// The measure of `s` whose bytes before `i` are counted in `c`: the rest a byte at a time.
inline JsonExtent measure_rest(std::string_view s, std::size_t i, Counts c) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (; i < s.size(); ++i) c.add(p[i]);
    return c.extent(s.size());
}

// Every byte's escape as eight bytes, its size 0 where it needs none: a block stores one whole.
struct EscapeTable {
    std::uint8_t text[256][8];
    std::uint8_t size[256];
    constexpr EscapeTable() : text{}, size{} {
        for (int c = 0; c < 256; ++c) {
            const Escape e = escape_of(static_cast<unsigned char>(c));
            for (std::size_t k = 0; k < e.size; ++k)
                text[c][k] = static_cast<std::uint8_t>(e.text[k]);
            size[c] = e.size;
        }
    }
};
inline constexpr EscapeTable kEscapes;

// ---- portable: code point by code point ---------------------------------------------------

namespace portable {

// Writes the escaped text from `out`, decoded code point by code point but for runs of ASCII
// (see units::put_utf8, whose bounds `readable_end` and `room_end` are).
template <class Unit>
Unit* write_plain(std::string_view s, const char* readable_end, Unit* out, Unit* room_end) {
    const auto* readable = reinterpret_cast<const unsigned char*>(readable_end);
    for_each_run(
        s, [&](std::string_view run) { out = units::put_utf8(run, readable, out, room_end); },
        [&](const Escape& e) {
            for (std::size_t k = 0; k < e.size; ++k) out[k] = static_cast<unsigned char>(e.text[k]);
            out += e.size;
        });
    return out;
}

template <class Unit>
Unit* write(std::string_view s, const char* readable_end, Unit* out, Unit* room_end) {
    return write_plain(s, readable_end, out, room_end);
}

// Copies at least the first N bytes of a piece as units; as many as its 32 may be written.
template <std::size_t N, class Unit>
inline void copy_piece(const char* p, Unit* out) {
    for (std::size_t k = 0; k < N; ++k) out[k] = static_cast<unsigned char>(p[k]);
}

#include "write/json_units_spans.inc"

}  // namespace portable

}  // namespace vorlet::json_units::impl
