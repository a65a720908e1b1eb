// Whether bytes are UTF-8, as a string column's must be before its text is read or written on:
// the producer promises it, but nothing made it keep that promise.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet::columns {

inline bool valid_utf8(std::string_view s) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t i = 0;
    while (i < s.size()) {
#if defined(__SSE2__)
        if (s.size() - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                i += 16;
                continue;
            }
            i += static_cast<unsigned>(__builtin_ctz(high));
        }
#endif
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        // The decoder reads malformed bytes as U+FFFD one byte long; the character itself is
        // three bytes long.
        const utf8::Decoded d = utf8::decode(s, i);
        if (d.len == 1) return false;
        i += d.len;
    }
    return true;
}

}  // namespace vorlet::columns
