// ASCII runs of text held as fixed-width code points (one 1-, 2- or 4-byte unit per scalar
// value, as interpreters keep strings), written as bytes a vector at a time, and the UTF-8 of a
// whole such text built on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd_sse2.h"
#include "scan/utf8.h"

namespace vorlet::detail {

// Units looked at at once by put_ascii_prefix.
template <class Unit>
inline constexpr std::size_t kAsciiStep = sizeof(Unit) == 1 ? 16 : 8;

// Writes the next kAsciiStep units at `out` as bytes and returns how many of them, from the
// first, are ASCII (so no "§" either): only those bytes are meant, the rest is overwritten
// later. Chat is mostly ASCII between codes, so this skips to the next code in few steps.
template <class Unit>
inline std::size_t put_ascii_prefix(const Unit* in, char* out) {
#if defined(__SSE2__)
    using namespace simd::sse2;
    unsigned non_ascii;
    if constexpr (sizeof(Unit) == 1) {
        const V v = load(in);
        store(out, v);
        non_ascii = static_cast<unsigned>(bits(v));
    } else {
        const V words = load_words(in);
        store8(out, packus16(words, words));
        const V ascii = eq16_under(words, 0xFF80, 0);
        non_ascii = ~static_cast<unsigned>(bits(pack16(ascii, ascii))) & 0xFF;
    }
    return non_ascii == 0 ? kAsciiStep<Unit> : static_cast<std::size_t>(__builtin_ctz(non_ascii));
#else
    std::size_t k = 0;
    while (k < kAsciiStep<Unit> && in[k] < 0x80) {
        out[k] = static_cast<char>(in[k]);
        ++k;
    }
    return k;
#endif
}

// The most bytes the UTF-8 of `n` units can take.
template <class Unit>
constexpr std::size_t utf8_room(std::size_t n) {
    return n * (sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 3 : 4);
}

// Writes the UTF-8 of in[0, n) at `out`, which has room for utf8_room<Unit>(n) bytes, and
// returns its end; nullptr at a lone surrogate, which UTF-8 cannot hold.
template <class Unit>
char* put_utf8_units(const Unit* in, std::size_t n, char* out) {
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= kAsciiStep<Unit>) {
            // The room holds at least a byte for each unit left, so the step has room.
            const std::size_t ascii = put_ascii_prefix(in + i, out);
            i += ascii;
            out += ascii;
            if (ascii == kAsciiStep<Unit>) continue;
        }
        const char32_t u = in[i++];
        if (sizeof(Unit) > 1 && u >= 0xD800 && u <= 0xDFFF) return nullptr;
        out = utf8::put(out, u);
    }
    return out;
}

}  // namespace vorlet::detail
