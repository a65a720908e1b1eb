// The bytes that end a plain run inside a JSON string, found sixteen at a time. The reader stops
// at them and the writer escapes exactly them, so both share this one scanner.
#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet::json::detail {

// The quote, the backslash and the controls.
inline constexpr std::array<bool, 256> special_bytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

#if defined(__SSE2__)
// Bit k set where byte k of the sixteen in `v` is special.
inline unsigned special_bits(__m128i v) {
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));  // unsigned v <= 0x1F
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// Index of the first special byte in s[i, n), or n.
inline std::size_t scan_plain(const char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (const unsigned mask = special_bits(v)) return i + __builtin_ctz(mask);
        i += 16;
    }
#endif
    while (i < n && !special_bytes[static_cast<unsigned char>(s[i])]) ++i;
    return i;
}

// The same, also telling whether s[i, result) holds a byte 0xA7, the last of a "§" (a hint:
// other characters end in it too).
inline std::size_t scan_plain_noting_a7(const char* s, std::size_t i, std::size_t n, bool& a7) {
#if defined(__SSE2__)
    const __m128i trail = _mm_set1_epi8(static_cast<char>(0xA7));
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned trails = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, trail)));
        if (const unsigned mask = special_bits(v)) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
            a7 = a7 || (trails & ((1u << at) - 1)) != 0;
            return i + at;
        }
        a7 = a7 || trails != 0;
        i += 16;
    }
#endif
    for (; i < n && !special_bytes[static_cast<unsigned char>(s[i])]; ++i) {
        a7 = a7 || static_cast<unsigned char>(s[i]) == 0xA7;
    }
    return i;
}

}  // namespace vorlet::json::detail
