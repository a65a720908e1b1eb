// Stripping and counting "§" codes over a column's UTF-8 rows, checking the UTF-8 in the same
// pass: the rule is legacy_scan.h's (a code is "§" and the character after it, a last lone "§"
// is dropped), walked here sixteen bytes at a time with the text copied whole and the codes
// stepped over, since a column row is short and its codes are many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet::columns {

// Bytes past the end of what strip_section_codes writes that it may overwrite.
inline constexpr std::size_t kStripSlack = 16;

namespace detail {

// The length of the UTF-8 character that lead byte `b` starts, in text known to be UTF-8.
inline std::uint32_t sequence_length(unsigned char b) {
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Walks `in`: keep(p, n) for each run of text kept, whole 16-byte blocks of ASCII at a time
// (which keep may write whole: the kept bytes are the first n), and skips each code. With
// `Check`, false when `in` is not UTF-8; without, `in` must be.
template <bool Check, class Keep>
bool walk_section_codes(std::string_view in, Keep&& keep) {
    const char* const begin = in.data();
    const char* const end = begin + in.size();
    const char* p = begin;
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            const unsigned ascii = high == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(high));
            keep.block(p, v, ascii);
            p += ascii;
            if (ascii < 16) break;
        }
        if (p == end) break;
#endif
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            keep.run(p, 1);
            ++p;
            continue;
        }
        const auto at = static_cast<std::size_t>(p - begin);
        if (b == 0xC2 && end - p >= 2 && static_cast<unsigned char>(p[1]) == 0xA7) {
            const std::size_t code = at + 2;
            if (code == in.size()) return true;  // a last lone "§" is dropped
            std::uint32_t len = sequence_length(static_cast<unsigned char>(in[code]));
            if constexpr (Check) {
                const utf8::Decoded d = utf8::decode(in, code);
                if (d.len == 1 && len > 1) return false;
                len = d.len;
            }
            p = begin + code + len;
            continue;
        }
        std::uint32_t len = sequence_length(b);
        if constexpr (Check) {
            len = utf8::decode(in, at).len;
            if (len == 1) return false;
        }
        keep.run(p, len);
        p += len;
    }
    return true;
}

}  // namespace detail

// Writes `in` without its codes at `out`, which has room for in.size() + kStripSlack bytes, and
// returns the end written; nullptr when `in` is not UTF-8. With `Check` false, `in` must be
// UTF-8 (checked before).
template <bool Check = true>
char* strip_section_codes(std::string_view in, char* out) {
    struct Copy {
        char* out;
#if defined(__SSE2__)
        void block(const char*, __m128i v, unsigned n) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += n;
        }
#endif
        void run(const char* p, std::size_t n) {
            std::memcpy(out, p, n);
            out += n;
        }
    } copy{out};
    return detail::walk_section_codes<Check>(in, copy) ? copy.out : nullptr;
}

// The bytes that strip_section_codes writes, or -1 when `in` is not UTF-8.
inline std::int64_t measure_section_stripped(std::string_view in) {
    struct Measure {
        std::int64_t n = 0;
#if defined(__SSE2__)
        void block(const char*, __m128i, unsigned k) {
            n += k;
        }
#endif
        void run(const char*, std::size_t k) {
            n += static_cast<std::int64_t>(k);
        }
    } measure;
    return detail::walk_section_codes<true>(in, measure) ? measure.n : -1;
}

// The scalar values that strip_section_codes keeps, or -1 when `in` is not UTF-8.
inline std::int64_t count_section_visible(std::string_view in) {
    struct Count {
        std::int64_t n = 0;
#if defined(__SSE2__)
        void block(const char*, __m128i, unsigned k) {
            n += k;
        }
#endif
        void run(const char*, std::size_t) {
            ++n;
        }
    } count;
    return detail::walk_section_codes<true>(in, count) ? count.n : -1;
}

}  // namespace vorlet::columns
