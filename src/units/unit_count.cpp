// count_units: the "§" positions of each block and a running surrogate check, nothing else of
// what summarize_units finds. Wide units are packed down before they are compared, and the
// surrogate check folds into a running minimum that is read once at the end.
#include <cstring>

#include "units/avx2_target.h"
#include "units/unit_codes.h"
#include "units/unit_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorlet {
namespace {

using detail::kBlock;
using detail::killed_units;

// ---- portable -------------------------------------------------------------------------------

namespace portable {

struct Watch {
    bool hit = false;
    bool any() const { return hit; }
};

template <class Unit>
std::uint64_t section_mask(const Unit* p, Watch& watch) {
    std::uint64_t section = 0;
    bool surrogate = false;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char32_t u = p[i];
        section |= std::uint64_t{u == 0xA7} << i;
        surrogate |= (u & 0xFFFFF800u) == 0xD800;
    }
    watch.hit |= surrogate;
    return section;
}

#include "units/unit_count_blocks.inc"

}  // namespace portable

#if defined(__x86_64__)

// ---- SSE2 (every x86-64) --------------------------------------------------------------------

namespace sse2 {

inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline std::uint64_t section_bits(__m128i bytes) {
    return static_cast<std::uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xA7)))));
}

// SSE2 has only a signed minimum of words: a surrogate is a word that, flipped so that
// D800..DFFF become the lowest 0x800 signed values, is below -0x8000 + 0x800.
struct Watch {
    __m128i low = _mm_set1_epi16(0x7FFF);
    void see(__m128i flipped) { low = _mm_min_epi16(low, flipped); }
    bool any() const {
        return _mm_movemask_epi8(_mm_cmplt_epi16(low, _mm_set1_epi16(-0x8000 + 0x800))) != 0;
    }
};

inline std::uint64_t section_mask(const std::uint8_t* p, Watch&) {
    std::uint64_t section = 0;
    for (int k = 0; k < 4; ++k) section |= section_bits(load(p + 16 * k)) << 16 * k;
    return section;
}

// Words pack to bytes with unsigned saturation: only 0xA7 becomes 0xA7.
inline std::uint64_t section_mask(const char16_t* p, Watch& watch) {
    std::uint64_t section = 0;
    const __m128i flip = _mm_set1_epi16(0x5800);  // 0xD800 ^ 0x8000
    for (int k = 0; k < 4; ++k) {
        const __m128i a = load(p + 16 * k), b = load(p + 16 * k + 8);
        watch.see(_mm_xor_si128(a, flip));
        watch.see(_mm_xor_si128(b, flip));
        section |= section_bits(_mm_packus_epi16(a, b)) << 16 * k;
    }
    return section;
}

// Code points pack to words with signed saturation (0xA7 stays, all above 0x7FFF become
// 0x7FFF) and then to bytes as above. For surrogates they are first moved down by 0xD800, so
// that exactly the surrogates land in 0..0x7FF, which the saturation keeps.
inline std::uint64_t section_mask(const char32_t* p, Watch& watch) {
    std::uint64_t section = 0;
    const __m128i base = _mm_set1_epi32(0xD800);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    for (int k = 0; k < 4; ++k) {
        const __m128i a = load(p + 16 * k), b = load(p + 16 * k + 4);
        const __m128i c = load(p + 16 * k + 8), d = load(p + 16 * k + 12);
        watch.see(_mm_xor_si128(
            _mm_packs_epi32(_mm_sub_epi32(a, base), _mm_sub_epi32(b, base)), flip));
        watch.see(_mm_xor_si128(
            _mm_packs_epi32(_mm_sub_epi32(c, base), _mm_sub_epi32(d, base)), flip));
        section |= section_bits(_mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)))
                   << 16 * k;
    }
    return section;
}

#include "units/unit_count_blocks.inc"

}  // namespace sse2

// ---- AVX2 (picked at run time) --------------------------------------------------------------

VORLET_AVX2_BEGIN

namespace avx2 {

inline __m256i load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline std::uint64_t section_bits(__m256i bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xA7)))));
}

// Words xored with 0xD800: a surrogate is one below 0x800.
struct Watch {
    __m256i low;
    // Written out: an implicit constructor would not be compiled for AVX2.
    Watch() : low(_mm256_set1_epi16(-1)) {}
    void see(__m256i words) {
        low = _mm256_min_epu16(low, _mm256_xor_si256(words, _mm256_set1_epi16(0xD800 - 0x10000)));
    }
    bool any() const {
        const __m256i clear = _mm256_cmpeq_epi16(_mm256_min_epu16(low, _mm256_set1_epi16(0x800)),
                                                 _mm256_set1_epi16(0x800));
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(clear)) != 0;
    }
};

inline std::uint64_t section_mask(const std::uint8_t* p, Watch&) {
    return section_bits(load(p)) | section_bits(load(p + 32)) << 32;
}

// Packing works within 128-bit halves; the permutes put the lanes back in order.
inline std::uint64_t section_mask(const char16_t* p, Watch& watch) {
    std::uint64_t section = 0;
    for (int k = 0; k < 2; ++k) {
        const __m256i a = load(p + 32 * k), b = load(p + 32 * k + 16);
        watch.see(a);
        watch.see(b);
        section |= section_bits(_mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8))
                   << 32 * k;
    }
    return section;
}

// Code points pack to words with unsigned saturation, exact up to 0xFFFF, which is all that
// both checks look at; then to bytes, where only 0xA7 becomes 0xA7.
inline std::uint64_t section_mask(const char32_t* p, Watch& watch) {
    std::uint64_t section = 0;
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int k = 0; k < 2; ++k) {
        const __m256i ab = _mm256_packus_epi32(load(p + 32 * k), load(p + 32 * k + 8));
        const __m256i cd = _mm256_packus_epi32(load(p + 32 * k + 16), load(p + 32 * k + 24));
        watch.see(ab);
        watch.see(cd);
        section |=
            section_bits(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), in_order))
            << 32 * k;
    }
    return section;
}

#include "units/unit_count_blocks.inc"

}  // namespace avx2

VORLET_AVX2_END

#endif  // __x86_64__

}  // namespace

template <class Unit>
UnitCount detail::count_units(ScanPath path, const Unit* in, std::size_t n) {
#if defined(__x86_64__)
    path = resolve(path);
    if (path == ScanPath::Avx2) return avx2::count_blocks(in, n);
    if (path == ScanPath::Sse2) return sse2::count_blocks(in, n);
#endif
    return portable::count_blocks(in, n);
}

template <class Unit>
UnitCount count_units(const Unit* in, std::size_t n) {
    return detail::count_units(detail::ScanPath::Best, in, n);
}

template UnitCount count_units(const std::uint8_t*, std::size_t);
template UnitCount detail::count_units(detail::ScanPath, const std::uint8_t*, std::size_t);
template UnitCount count_units(const char16_t*, std::size_t);
template UnitCount detail::count_units(detail::ScanPath, const char16_t*, std::size_t);
template UnitCount count_units(const char32_t*, std::size_t);
template UnitCount detail::count_units(detail::ScanPath, const char32_t*, std::size_t);

}  // namespace vorlet
