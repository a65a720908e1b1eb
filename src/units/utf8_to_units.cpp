#include "units/utf8_to_units.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet::units {

Extent measure_utf8(std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t continuation = 0;
    unsigned char widest = 0;  // the largest byte: its lead tells the widest code point
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i top2 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i cont = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    __m128i max = zero;
    // Per-lane counters (a match is -1, so subtracting counts it), summed before they wrap.
    __m128i counts = zero;
    auto add = [&](__m128i v) {
        max = _mm_max_epu8(max, v);
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_and_si128(v, top2), cont));
    };
    auto sum_counts = [&] {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        continuation += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        counts = zero;
    };
    while (s.size() - i >= 16) {
        for (int round = 0; round < 255 && s.size() - i >= 16; ++round, i += 16) {
            add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        }
        sum_counts();
    }
    if (i != s.size() && s.size() >= 16) {
        // The last bytes as one more block ending at the end, its lanes counted already zeroed.
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s.size() - 16));
        const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const auto counted = static_cast<char>(16 - (s.size() - i));
        const __m128i fresh = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(counted - 1)));
        add(_mm_and_si128(last, fresh));
        sum_counts();
        i = s.size();
    }
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), max);
    for (const unsigned char b : lanes) widest = std::max(widest, b);
#endif
    for (; i < s.size(); ++i) {
        widest = std::max(widest, in[i]);
        continuation += utf8::is_continuation(in[i]);
    }
    return utf8_extent(s.size(), continuation, widest);
}

}  // namespace vorlet::units
