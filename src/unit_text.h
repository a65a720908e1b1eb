// UTF-8 text as fixed-width code points (one 1-, 2- or 4-byte unit per scalar value, as
// interpreters keep strings): measured first, so that a string of its final length and kind can
// be made, then written straight into it, with no UTF-8 result for the interpreter to decode.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet::units {

// The narrowest bound of a unit that holds `cp`: 0x7F, 0xFF, 0xFFFF or 0x10FFFF.
constexpr char32_t width_bound(char32_t cp) {
    return cp < 0x80 ? 0x7F : cp < 0x100 ? 0xFF : cp < 0x10000 ? 0xFFFF : 0x10FFFF;
}

// How many units a text takes, and the bound of the widest of them.
struct Extent {
    std::size_t units = 0;
    char32_t max_char = 0x7F;

    void add(const Extent& other) {
        units += other.units;
        if (other.max_char > max_char) max_char = other.max_char;
    }
};

// One unit per byte that is not a continuation byte; the widest from the largest byte. Exact
// for valid UTF-8 (all text from Python is); put_utf8 never writes more units than this counts.
Extent measure_utf8(std::string_view s);

namespace detail {

// Sixteen ASCII bytes as sixteen units.
template <class Unit>
inline void put_ascii_block(Unit* out, const unsigned char* in) {
    if constexpr (sizeof(Unit) == 1) {
        std::memcpy(out, in, 16);
    } else {
        for (int k = 0; k < 16; ++k) out[k] = in[k];
    }
}

inline bool ascii_block(const unsigned char* in) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))) == 0;
#else
    unsigned char any = 0;
    for (int k = 0; k < 16; ++k) any |= in[k];
    return any < 0x80;
#endif
}

}  // namespace detail

// Writes `s` as units and returns the end. `Unit` (std::uint8_t, char16_t or char32_t) must
// hold measure_utf8's max_char. Malformed bytes are written as U+FFFD where they start a
// character and dropped where they continue one, so that the count stays measure_utf8's; such
// text has no faithful form in units (nor in a str) and only has to be safe.
template <class Unit>
inline Unit* put_utf8(Unit* out, std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        while (n - i >= 16 && detail::ascii_block(in + i)) {
            detail::put_ascii_block(out, in + i);
            out += 16;
            i += 16;
        }
        for (; i < n && in[i] < 0x80; ++i) *out++ = in[i];
        while (i < n && in[i] >= 0x80) {
            const utf8::Decoded d = utf8::decode(s, i);
            if (d.len > 1 || !utf8::is_continuation(in[i])) *out++ = static_cast<Unit>(d.cp);
            i += d.len;
        }
    }
    return out;
}

}  // namespace vorlet::units
