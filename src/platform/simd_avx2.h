// The AVX2 primitives every kernel family of that instruction set builds on: 32-byte vectors
// loaded, compared, packed in lane order, widened, narrowed, compressed and turned into bit
// masks. The build's baseline lacks AVX2, so these functions, and every kernel that calls them,
// are compiled between VORLET_AVX2_BEGIN and VORLET_AVX2_END and run only where the processor
// has AVX2 (units/cpu.h decides).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Code between VORLET_AVX2_BEGIN and VORLET_AVX2_END is compiled for AVX2, popcnt, BMI1 and BMI2
// (which every processor with AVX2 has, and units/cpu.cpp checks) whatever the build's baseline,
// so that one portable binary carries it. Functions only: a lambda or an implicit constructor
// made in the region does not take the target.
// clang-format off
#if defined(__clang__)
#define VORLET_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt,bmi,bmi2\"))), apply_to = function)")
#define VORLET_AVX2_END _Pragma("clang attribute pop")
#else
#define VORLET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt,bmi,bmi2\")")
#define VORLET_AVX2_END _Pragma("GCC pop_options")
#endif
// clang-format on

#if defined(__x86_64__)
#include <immintrin.h>

namespace vorlet::simd {

// Shuffle indices that move the set lanes of an 8-bit mask to the front, in order; the lanes
// past them are 0. Plain data, so outside the region.
struct CompressTable {
    std::uint8_t index[256][8];
    constexpr CompressTable() : index{} {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int i = 0; i < 8; ++i) {
                if (m >> i & 1) index[m][k++] = static_cast<std::uint8_t>(i);
            }
        }
    }
};
inline constexpr CompressTable kCompress;

}  // namespace vorlet::simd

VORLET_AVX2_BEGIN

namespace vorlet::simd::avx2 {

using V = __m256i;
inline constexpr std::size_t kBytes = 32;

inline V load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void store(void* p, V v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline __m128i load8(const void* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline void store8(void* p, __m128i v) {
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
}
// Two halves as one vector, `lo` first.
inline V join(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
inline __m128i low_half(V v) {
    return _mm256_castsi256_si128(v);
}
inline __m128i high_half(V v) {
    return _mm256_extracti128_si256(v, 1);
}

inline V zero() {
    return _mm256_setzero_si256();
}
inline V splat8(int b) {
    return _mm256_set1_epi8(static_cast<char>(b));
}
inline V splat16(int w) {
    return _mm256_set1_epi16(static_cast<short>(w));
}
inline V splat32(std::uint32_t d) {
    return _mm256_set1_epi32(static_cast<int>(d));
}

inline V and_(V a, V b) {
    return _mm256_and_si256(a, b);
}
inline V or_(V a, V b) {
    return _mm256_or_si256(a, b);
}
inline V xor_(V a, V b) {
    return _mm256_xor_si256(a, b);
}

// Compares give lanes of 0 or -1.
inline V eq8(V a, V b) {
    return _mm256_cmpeq_epi8(a, b);
}
inline V eq16(V a, V b) {
    return _mm256_cmpeq_epi16(a, b);
}
inline V eq32(V a, V b) {
    return _mm256_cmpeq_epi32(a, b);
}
inline V gt8(V a, V b) {  // signed
    return _mm256_cmpgt_epi8(a, b);
}
inline V gt16(V a, V b) {  // signed
    return _mm256_cmpgt_epi16(a, b);
}
inline V gt32(V a, V b) {  // signed
    return _mm256_cmpgt_epi32(a, b);
}
// Lanes whose bits under `mask` equal `value`.
inline V eq16_under(V v, int mask, int value) {
    return eq16(and_(v, splat16(mask)), splat16(value));
}

inline V min_u8(V a, V b) {
    return _mm256_min_epu8(a, b);
}
inline V max_u8(V a, V b) {
    return _mm256_max_epu8(a, b);
}
inline V min_u16(V a, V b) {
    return _mm256_min_epu16(a, b);
}
inline V sub8(V a, V b) {
    return _mm256_sub_epi8(a, b);
}

// One bit per byte (its top bit), and one per 32-bit lane.
inline std::uint64_t bits(V v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}
inline unsigned lanes(V v) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

template <int N>
inline V shift_right32(V v) {
    return _mm256_srli_epi32(v, N);
}

// Narrowing, two vectors into one. The packs work within 128-bit halves (a's half, then b's);
// pack16 and packus16 put the lanes back in order, and in_order does so for the lanes of two
// rounds of packing: four vectors of 32-bit lanes packed to bytes.
inline V pack16_halves(V a, V b) {  // signed saturation
    return _mm256_packs_epi16(a, b);
}
inline V packus16_halves(V a, V b) {  // unsigned saturation
    return _mm256_packus_epi16(a, b);
}
inline V packus32_halves(V a, V b) {
    return _mm256_packus_epi32(a, b);
}
inline V pack16(V a, V b) {
    return _mm256_permute4x64_epi64(pack16_halves(a, b), 0xD8);
}
inline V packus32(V a, V b) {
    return _mm256_permute4x64_epi64(packus32_halves(a, b), 0xD8);
}
inline V packus16(V a, V b) {
    return _mm256_permute4x64_epi64(packus16_halves(a, b), 0xD8);
}
inline V in_order(V twice_packed) {
    return _mm256_permutevar8x32_epi32(twice_packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The sum of the 32 bytes and their largest, for counters kept per lane.
inline std::size_t byte_sum(V counts) {
    const V sums = _mm256_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}
inline unsigned char max_byte(V v) {
    alignas(32) unsigned char lanes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return *std::max_element(lanes, lanes + 32);
}

// Sixteen units from `p` as 16-bit lanes (4-byte units saturated to 0xFFFF).
inline V widen16(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(load16(p));
}
inline V widen16(const char16_t* p) {
    return load(p);
}
inline V widen16(const char32_t* p) {
    return packus32(load(p), load(p + 8));
}

// Eight units from `p` as 32-bit lanes.
inline V widen8(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi32(load8(p));
}
inline V widen8(const char16_t* p) {
    return _mm256_cvtepu16_epi32(load16(p));
}
inline V widen8(const char32_t* p) {
    return load(p);
}

// Eight bytes (the low half of `bytes`) stored as eight units.
template <class Unit>
inline void store_widened8(Unit* out, __m128i bytes) {
    if constexpr (sizeof(Unit) == 1) {
        store8(out, bytes);
    } else if constexpr (sizeof(Unit) == 2) {
        store16(out, _mm_cvtepu8_epi16(bytes));
    } else {
        store(out, _mm256_cvtepu8_epi32(bytes));
    }
}
// Sixteen bytes stored as sixteen units.
template <class Unit>
inline void store_widened16(Unit* out, __m128i bytes) {
    if constexpr (sizeof(Unit) == 1) {
        store16(out, bytes);
    } else if constexpr (sizeof(Unit) == 2) {
        store(out, _mm256_cvtepu8_epi16(bytes));
    } else {
        store(out, _mm256_cvtepu8_epi32(bytes));
        store(out + 8, _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bytes, bytes)));
    }
}
// Eight 32-bit lanes stored as eight units, each narrowed with unsigned saturation (exact for
// lanes the unit holds).
template <class Unit>
inline void store_narrowed8(Unit* out, V lanes) {
    if constexpr (sizeof(Unit) == 4) {
        store(out, lanes);
    } else {
        const __m128i words = _mm_packus_epi32(low_half(lanes), high_half(lanes));
        if constexpr (sizeof(Unit) == 2) {
            store16(out, words);
        } else {
            store8(out, _mm_packus_epi16(words, words));
        }
    }
}

// The lane compress: the 32-bit lanes under `mask` moved to the front, in order.
inline V compress8(V lanes, unsigned mask) {
    return _mm256_permutevar8x32_epi32(lanes, _mm256_cvtepu8_epi32(load8(kCompress.index[mask])));
}
// The same for eight units in memory: those under `mask` stored from `out`, in order, and
// their end returned. Eight units are stored; the ones past the end are to be overwritten.
template <class Unit>
inline Unit* compress8(const Unit* in, unsigned mask, Unit* out) {
    const __m128i index = load8(kCompress.index[mask]);
    if constexpr (sizeof(Unit) == 1) {
        store8(out, _mm_shuffle_epi8(load8(in), index));
    } else if constexpr (sizeof(Unit) == 2) {
        // Unit i is bytes 2i and 2i + 1.
        const __m128i twice = _mm_add_epi8(index, index);
        const __m128i bytes = _mm_unpacklo_epi8(twice, _mm_add_epi8(twice, _mm_set1_epi8(1)));
        store16(out, _mm_shuffle_epi8(load16(in), bytes));
    } else {
        store(out, compress8(load(in), mask));
    }
    return out + __builtin_popcount(mask);
}

}  // namespace vorlet::simd::avx2

VORLET_AVX2_END

#endif  // __x86_64__
