// What the readers of fixed-width code points share (Vorlet::parse of units and the dialect
// reader of them), which transcode to the spans' UTF-8 as they read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "units/unit_ascii.h"

namespace vorlet::detail {

// put_ascii_prefix for the last m < kAsciiStep units, which it must not read beyond: from a
// copy padded with non-ASCII units, so that a line's end takes one step too.
template <class Unit>
inline std::size_t put_ascii_tail(const Unit* in, std::size_t m, char* out) {
    Unit padded[kAsciiStep<Unit>];
    std::fill(std::begin(padded), std::end(padded), Unit{0x80});
    std::copy(in, in + m, padded);
    return put_ascii_prefix(padded, out);
}

// The ASCII units that start in[0, m) (m >= 1), written at `out` a vector at a time: how many
// there are, up to kAsciiStep. `out` needs room for kAsciiStep bytes.
template <class Unit>
inline std::size_t put_ascii_run(const Unit* in, std::size_t m, char* out) {
    return m >= kAsciiStep<Unit> ? put_ascii_prefix(in, out) : put_ascii_tail(in, m, out);
}

template <class Unit>
inline bool is_surrogate_unit(Unit u) {
    return sizeof(Unit) > 1 && (static_cast<char32_t>(u) & 0xFFFFF800u) == 0xD800;
}

}  // namespace vorlet::detail
