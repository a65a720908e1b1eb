#include "units/unit_scan.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "units/avx2_target.h"
#include "units/lane_compress.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "units/unit_codes.h"

namespace vorlet {
namespace {

using detail::kBlock;
using detail::killed_units;

// Bit i describes unit i of a block of 64.
struct Masks {
    std::uint64_t section = 0;       // "§"
    std::uint64_t above_ascii = 0;   // >= 0x80
    std::uint64_t above_latin1 = 0;  // >= 0x100
    std::uint64_t above_bmp = 0;     // >= 0x10000
    std::uint64_t surrogate = 0;     // D800..DFFF
};

// The last, partial block, copied into a zeroed full one; the second block is room for
// copy_run's whole pieces. Made empty (and left unused) for full blocks.
template <class Unit>
struct PaddedTail {
    Unit units[2 * kBlock];
    std::uint64_t valid;
    explicit PaddedTail(const Unit* in, std::size_t n) : valid((std::uint64_t{1} << n) - 1) {
        if (n == 0) return;
        std::memset(units, 0, sizeof units);
        std::memcpy(units, in, n * sizeof(Unit));
    }
};

// Copies a run of `len` units to `out` and returns its end. Runs are short (about 20 units in
// chat), so where the output has room for it a run is copied in whole 64-byte pieces that may
// reach past its end (the next run overwrites the excess): no branch on its length for most.
template <class Unit, class Out>
inline Out* copy_run(const Unit* run, const Unit* run_room_end, std::size_t len, Out* out,
                     Out* end) {
    if constexpr (std::is_same_v<Unit, Out>) {
        constexpr std::size_t kPiece = 64 / sizeof(Unit);
        constexpr std::size_t kReach = kBlock + kPiece;  // the most a run of a block touches
        if (len <= kBlock && static_cast<std::size_t>(end - out) >= kReach &&
            static_cast<std::size_t>(run_room_end - run) >= kReach) {
            std::memcpy(out, run, 64);
            for (std::size_t i = kPiece; i < len; i += kPiece) std::memcpy(out + i, run + i, 64);
            return out + len;
        }
    }
    return std::copy_n(run, len, out);
}

// Writes the kept units of a block (bit i for unit i) to `out` run by run; returns the end.
template <class Unit, class Out>
inline Out* write_runs(const Unit* block, const Unit* block_room_end, std::uint64_t kept, Out* out,
                       Out* end) {
    while (kept != 0) {  // about one run per code in chat
        const int start = __builtin_ctzll(kept);
        const std::uint64_t rest = ~(kept >> start);
        const int len = rest == 0 ? static_cast<int>(kBlock) - start : __builtin_ctzll(rest);
        out = copy_run(block + start, block_room_end, static_cast<std::size_t>(len), out, end);
        kept = start + len == static_cast<int>(kBlock)
                   ? 0
                   : kept & (~std::uint64_t{0} << (start + len));
    }
    return out;
}

// ---- portable -------------------------------------------------------------------------------

namespace portable {

template <class Unit>
Masks block_masks(const Unit* p) {
    Masks m;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char32_t u = p[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (u == 0xA7) m.section |= bit;
        if (u >= 0x80) m.above_ascii |= bit;
        if (u >= 0x100) m.above_latin1 |= bit;
        if (u >= 0x10000) m.above_bmp |= bit;
        if (u >= 0xD800 && u <= 0xDFFF) m.surrogate |= bit;
    }
    return m;
}

template <class Unit, class Out>
inline Out* write_kept(const Unit* block, const Unit* room_end, std::uint64_t kept, Out* out,
                       Out* end) {
    return write_runs(block, room_end, kept, out, end);
}

#include "units/unit_scan_blocks.inc"

}  // namespace portable

#if defined(__x86_64__)

// ---- SSE2 (every x86-64) --------------------------------------------------------------------

namespace sse2 {

// Sixteen lanes of 0 or -1 (bytes, or words and dwords packed down to bytes) as 16 bits.
inline std::uint64_t bits(__m128i bytes) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(bytes));
}
inline __m128i pack16(__m128i a, __m128i b) {
    return _mm_packs_epi16(a, b);
}
inline __m128i pack32(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}
inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline Masks block_masks(const std::uint8_t* p) {
    Masks m;
    const __m128i section = _mm_set1_epi8(static_cast<char>(0xA7));
    for (int k = 0; k < 4; ++k) {
        const __m128i v = load(p + 16 * k);
        m.section |= bits(_mm_cmpeq_epi8(v, section)) << 16 * k;
        m.above_ascii |= bits(v) << 16 * k;
    }
    return m;
}

// Lanes whose bits under `mask` equal `value`.
inline __m128i is16(__m128i v, int mask, int value) {
    return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(mask))),
                           _mm_set1_epi16(static_cast<short>(value)));
}
inline __m128i is32(__m128i v, int mask, int value) {
    return _mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(mask)), _mm_set1_epi32(value));
}
inline __m128i above32(__m128i v, int bound) {
    return _mm_cmpgt_epi32(v, _mm_set1_epi32(bound));
}

inline Masks block_masks(const char16_t* p) {
    Masks m;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = load(p + 16 * k), b = load(p + 16 * k + 8);
        const int at = 16 * k;
        m.section |= bits(pack16(is16(a, 0xFFFF, 0xA7), is16(b, 0xFFFF, 0xA7))) << at;
        m.above_ascii |= (~bits(pack16(is16(a, 0xFF80, 0), is16(b, 0xFF80, 0))) & 0xFFFF) << at;
        m.above_latin1 |= (~bits(pack16(is16(a, 0xFF00, 0), is16(b, 0xFF00, 0))) & 0xFFFF) << at;
        m.surrogate |= bits(pack16(is16(a, 0xF800, 0xD800), is16(b, 0xF800, 0xD800))) << at;
    }
    return m;
}

inline Masks block_masks(const char32_t* p) {
    Masks m;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = load(p + 16 * k), b = load(p + 16 * k + 4);
        const __m128i c = load(p + 16 * k + 8), d = load(p + 16 * k + 12);
        const int at = 16 * k;
        m.section |=
            bits(pack32(is32(a, -1, 0xA7), is32(b, -1, 0xA7), is32(c, -1, 0xA7), is32(d, -1, 0xA7)))
            << at;
        m.above_ascii |=
            bits(pack32(above32(a, 0x7F), above32(b, 0x7F), above32(c, 0x7F), above32(d, 0x7F)))
            << at;
        m.above_latin1 |=
            bits(pack32(above32(a, 0xFF), above32(b, 0xFF), above32(c, 0xFF), above32(d, 0xFF)))
            << at;
        m.above_bmp |= bits(pack32(above32(a, 0xFFFF), above32(b, 0xFFFF), above32(c, 0xFFFF),
                                   above32(d, 0xFFFF)))
                       << at;
        constexpr int kHigh = static_cast<int>(0xFFFFF800u);
        m.surrogate |= bits(pack32(is32(a, kHigh, 0xD800), is32(b, kHigh, 0xD800),
                                   is32(c, kHigh, 0xD800), is32(d, kHigh, 0xD800)))
                       << at;
    }
    return m;
}

template <class Unit, class Out>
inline Out* write_kept(const Unit* block, const Unit* room_end, std::uint64_t kept, Out* out,
                       Out* end) {
    return write_runs(block, room_end, kept, out, end);
}

#include "units/unit_scan_blocks.inc"

}  // namespace sse2

// ---- AVX2 (picked at run time) --------------------------------------------------------------

VORLET_AVX2_BEGIN

namespace avx2 {

// Thirty-two lanes of 0 or -1 as 32 bits.
inline std::uint64_t bits(__m256i bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}
// Packing works within 128-bit halves; the permutes put the lanes back in order.
inline __m256i pack16(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
}
inline __m256i load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

inline Masks block_masks(const std::uint8_t* p) {
    Masks m;
    const __m256i section = _mm256_set1_epi8(static_cast<char>(0xA7));
    for (int k = 0; k < 2; ++k) {
        const __m256i v = load(p + 32 * k);
        m.section |= bits(_mm256_cmpeq_epi8(v, section)) << 32 * k;
        m.above_ascii |= bits(v) << 32 * k;
    }
    return m;
}

inline __m256i is16(__m256i v, int mask, int value) {
    return _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(mask))),
                              _mm256_set1_epi16(static_cast<short>(value)));
}

inline Masks block_masks(const char16_t* p) {
    Masks m;
    for (int k = 0; k < 2; ++k) {
        const __m256i a = load(p + 32 * k), b = load(p + 32 * k + 16);
        const int at = 32 * k;
        m.section |= bits(pack16(is16(a, 0xFFFF, 0xA7), is16(b, 0xFFFF, 0xA7))) << at;
        m.above_ascii |= (~bits(pack16(is16(a, 0xFF80, 0), is16(b, 0xFF80, 0))) & 0xFFFFFFFF) << at;
        m.above_latin1 |= (~bits(pack16(is16(a, 0xFF00, 0), is16(b, 0xFF00, 0))) & 0xFFFFFFFF)
                          << at;
        m.surrogate |= bits(pack16(is16(a, 0xF800, 0xD800), is16(b, 0xF800, 0xD800))) << at;
    }
    return m;
}

// Code points packed down to bytes before they are compared: 32 units take four packs to words
// and two to bytes, of the code points and of them shifted right by 8, and then each mask is one
// or two compares of bytes, where comparing the 32-bit lanes would take four each.
inline Masks block_masks(const char32_t* p) {
    Masks m;
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int k = 0; k < 2; ++k) {
        const __m256i a = load(p + 32 * k), b = load(p + 32 * k + 8);
        const __m256i c = load(p + 32 * k + 16), d = load(p + 32 * k + 24);
        // min(u, 0xFF) and min(u >> 8, 0xFF) as bytes; (u >> 8) as words (at most 0x10FF).
        const __m256i ab = _mm256_packus_epi32(a, b), cd = _mm256_packus_epi32(c, d);
        const __m256i high_ab =
            _mm256_packus_epi32(_mm256_srli_epi32(a, 8), _mm256_srli_epi32(b, 8));
        const __m256i high_cd =
            _mm256_packus_epi32(_mm256_srli_epi32(c, 8), _mm256_srli_epi32(d, 8));
        const __m256i latin1 = _mm256_set1_epi16(0xFF);
        const __m256i low = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_min_epu16(ab, latin1), _mm256_min_epu16(cd, latin1)),
            in_order);
        const __m256i high =
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(high_ab, high_cd), in_order);
        const __m256i beyond = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi16(_mm256_cmpgt_epi16(high_ab, latin1),
                               _mm256_cmpgt_epi16(high_cd, latin1)),
            in_order);
        const int at = 32 * k;
        m.section |= bits(_mm256_cmpeq_epi8(low, _mm256_set1_epi8(static_cast<char>(0xA7)))) << at;
        m.above_ascii |= bits(low) << at;
        m.above_latin1 |= (~bits(_mm256_cmpeq_epi8(high, _mm256_setzero_si256())) & 0xFFFFFFFF)
                          << at;
        m.above_bmp |= bits(beyond) << at;
        m.surrogate |= bits(_mm256_cmpeq_epi8(_mm256_and_si256(high, _mm256_set1_epi8(
                                                                         static_cast<char>(0xF8))),
                                              _mm256_set1_epi8(static_cast<char>(0xD8))))
                       << at;
    }
    return m;
}

using detail::kCompress;

// Eight units at a time without a branch on where the codes fall: each group is shuffled so
// that its kept units come first and stored whole; the next group overwrites the excess.
template <class Unit>
inline Unit* compress_group(const Unit* group, unsigned mask, Unit* out) {
    const __m128i index = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress.index[mask]));
    if constexpr (sizeof(Unit) == 1) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(group));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, index));
    } else if constexpr (sizeof(Unit) == 2) {
        // Unit i is bytes 2i and 2i + 1.
        const __m128i twice = _mm_add_epi8(index, index);
        const __m128i bytes = _mm_unpacklo_epi8(twice, _mm_add_epi8(twice, _mm_set1_epi8(1)));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, bytes));
    } else {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
        const __m256i moved = _mm256_permutevar8x32_epi32(v, _mm256_cvtepu8_epi32(index));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), moved);
    }
    return out + __builtin_popcount(mask);
}

template <class Unit, class Out>
inline Out* write_kept(const Unit* block, const Unit* room_end, std::uint64_t kept, Out* out,
                       Out* end) {
    if constexpr (std::is_same_v<Unit, Out>) {
        // A group stores 8 units, so the output needs that much room past the kept ones.
        if (static_cast<std::size_t>(end - out) >= kBlock + 8) {
            for (std::size_t g = 0; g < kBlock; g += 8) {
                out = compress_group(block + g, static_cast<unsigned>(kept >> g) & 0xFF, out);
            }
            return out;
        }
    }
    return write_runs(block, room_end, kept, out, end);
}

#include "units/unit_scan_blocks.inc"

}  // namespace avx2

VORLET_AVX2_END

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
}

#endif  // __x86_64__

}  // namespace

detail::ScanPath detail::resolve(ScanPath path) {
#if defined(__x86_64__)
    if (path == ScanPath::Best || path == ScanPath::Avx2) {
        return has_avx2() ? ScanPath::Avx2 : ScanPath::Sse2;
    }
    return path;
#else
    return ScanPath::Portable;
#endif
}

template <class Unit>
UnitSummary detail::summarize_units(ScanPath path, const Unit* in, std::size_t n) {
#if defined(__x86_64__)
    path = resolve(path);
    if (path == ScanPath::Avx2) return avx2::summarize_blocks(in, n);
    if (path == ScanPath::Sse2) return sse2::summarize_blocks(in, n);
#endif
    return portable::summarize_blocks(in, n);
}

template <class Unit, class Out>
std::size_t detail::strip_units(ScanPath path, const Unit* in, std::size_t n, Out* out,
                                std::size_t room) {
#if defined(__x86_64__)
    path = resolve(path);
    if (path == ScanPath::Avx2) return avx2::strip_blocks(in, n, out, room);
    if (path == ScanPath::Sse2) return sse2::strip_blocks(in, n, out, room);
#endif
    return portable::strip_blocks(in, n, out, room);
}

template <class Unit>
UnitSummary summarize_units(const Unit* in, std::size_t n) {
    return detail::summarize_units(detail::ScanPath::Best, in, n);
}

template <class Unit, class Out>
std::size_t strip_units(const Unit* in, std::size_t n, Out* out, std::size_t room) {
    return detail::strip_units(detail::ScanPath::Best, in, n, out, room);
}

// Every unit width, and every narrowing that a result of the narrowest kind can need.
template UnitSummary summarize_units(const std::uint8_t*, std::size_t);
template UnitSummary detail::summarize_units(detail::ScanPath, const std::uint8_t*, std::size_t);
template UnitSummary summarize_units(const char16_t*, std::size_t);
template UnitSummary detail::summarize_units(detail::ScanPath, const char16_t*, std::size_t);
template UnitSummary summarize_units(const char32_t*, std::size_t);
template UnitSummary detail::summarize_units(detail::ScanPath, const char32_t*, std::size_t);
template std::size_t strip_units(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t);
template std::size_t detail::strip_units(detail::ScanPath, const std::uint8_t*, std::size_t,
                                         std::uint8_t*, std::size_t);
template std::size_t strip_units(const char16_t*, std::size_t, std::uint8_t*, std::size_t);
template std::size_t detail::strip_units(detail::ScanPath, const char16_t*, std::size_t,
                                         std::uint8_t*, std::size_t);
template std::size_t strip_units(const char16_t*, std::size_t, char16_t*, std::size_t);
template std::size_t detail::strip_units(detail::ScanPath, const char16_t*, std::size_t, char16_t*,
                                         std::size_t);
template std::size_t strip_units(const char32_t*, std::size_t, std::uint8_t*, std::size_t);
template std::size_t detail::strip_units(detail::ScanPath, const char32_t*, std::size_t,
                                         std::uint8_t*, std::size_t);
template std::size_t strip_units(const char32_t*, std::size_t, char16_t*, std::size_t);
template std::size_t detail::strip_units(detail::ScanPath, const char32_t*, std::size_t, char16_t*,
                                         std::size_t);
template std::size_t strip_units(const char32_t*, std::size_t, char32_t*, std::size_t);
template std::size_t detail::strip_units(detail::ScanPath, const char32_t*, std::size_t, char32_t*,
                                         std::size_t);

}  // namespace vorlet
