// The SSE2 primitives every kernel family of that instruction set builds on: 16-byte vectors
// loaded, compared, packed, widened and turned into bit masks. SSE2 is part of every x86-64, so
// this code is compiled for the build's baseline and may be used anywhere there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vorlet::simd::sse2 {

using V = __m128i;
inline constexpr std::size_t kBytes = 16;

inline V load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
// Eight bytes, in the low half.
inline V load8(const void* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void store(void* p, V v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline void store8(void* p, V v) {
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
}

inline V zero() {
    return _mm_setzero_si128();
}
inline V splat8(int b) {
    return _mm_set1_epi8(static_cast<char>(b));
}
inline V splat16(int w) {
    return _mm_set1_epi16(static_cast<short>(w));
}
inline V splat32(std::uint32_t d) {
    return _mm_set1_epi32(static_cast<int>(d));
}

inline V and_(V a, V b) {
    return _mm_and_si128(a, b);
}
inline V or_(V a, V b) {
    return _mm_or_si128(a, b);
}
inline V xor_(V a, V b) {
    return _mm_xor_si128(a, b);
}

// Compares give lanes of 0 or -1.
inline V eq8(V a, V b) {
    return _mm_cmpeq_epi8(a, b);
}
inline V eq16(V a, V b) {
    return _mm_cmpeq_epi16(a, b);
}
inline V eq32(V a, V b) {
    return _mm_cmpeq_epi32(a, b);
}
inline V gt8(V a, V b) {  // signed
    return _mm_cmpgt_epi8(a, b);
}
inline V lt16(V a, V b) {  // signed
    return _mm_cmplt_epi16(a, b);
}
inline V gt32(V a, V b) {  // signed
    return _mm_cmpgt_epi32(a, b);
}
// Lanes whose bits under `mask` equal `value`.
inline V eq16_under(V v, int mask, int value) {
    return eq16(and_(v, splat16(mask)), splat16(value));
}
inline V eq32_under(V v, std::uint32_t mask, std::uint32_t value) {
    return eq32(and_(v, splat32(mask)), splat32(value));
}

inline V min_u8(V a, V b) {
    return _mm_min_epu8(a, b);
}
inline V max_u8(V a, V b) {
    return _mm_max_epu8(a, b);
}
inline V min_i16(V a, V b) {
    return _mm_min_epi16(a, b);
}
inline V sub8(V a, V b) {
    return _mm_sub_epi8(a, b);
}
inline V sub32(V a, V b) {
    return _mm_sub_epi32(a, b);
}

// Narrowing, two vectors into one, lanes in order: signed or unsigned saturation.
inline V pack16(V a, V b) {
    return _mm_packs_epi16(a, b);
}
inline V packus16(V a, V b) {
    return _mm_packus_epi16(a, b);
}
inline V pack32(V a, V b) {
    return _mm_packs_epi32(a, b);
}
// Four vectors of 32-bit lanes of 0 or -1 (or values that saturate alike) as bytes.
inline V pack32to8(V a, V b, V c, V d) {
    return pack16(pack32(a, b), pack32(c, d));
}

// One bit per byte: its top bit.
inline std::uint64_t bits(V v) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(v));
}

// The sum of the 16 bytes and their largest, for counters kept per lane.
inline std::size_t byte_sum(V counts) {
    const V sums = _mm_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
inline unsigned char max_byte(V v) {
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return *std::max_element(lanes, lanes + 16);
}

// Bytes stored as units of `Unit`'s width: the first 16, zero-extended (for 1-byte units, the
// vector as it is).
template <class Unit>
inline void store_widened(Unit* out, V bytes) {
    auto* o = reinterpret_cast<__m128i*>(out);
    const V z = zero();
    if constexpr (sizeof(Unit) == 1) {
        store(o, bytes);
    } else if constexpr (sizeof(Unit) == 2) {
        store(o, _mm_unpacklo_epi8(bytes, z));
        store(o + 1, _mm_unpackhi_epi8(bytes, z));
    } else {
        const V lo = _mm_unpacklo_epi8(bytes, z), hi = _mm_unpackhi_epi8(bytes, z);
        store(o, _mm_unpacklo_epi16(lo, z));
        store(o + 1, _mm_unpackhi_epi16(lo, z));
        store(o + 2, _mm_unpacklo_epi16(hi, z));
        store(o + 3, _mm_unpackhi_epi16(hi, z));
    }
}

// Eight units from `p` as eight 16-bit lanes, saturated: a code point above 0x7FFF stays above
// 0x7F (1-byte units come as sixteen bytes, one vector as they are).
template <class Unit>
inline V load_words(const Unit* p) {
    if constexpr (sizeof(Unit) == 2) {
        return load(p);
    } else {
        static_assert(sizeof(Unit) == 4);
        // Code points are below 2^21: the signed packing keeps non-ASCII ones above 0x7F.
        return pack32(load(p), load(p + 4));
    }
}

}  // namespace vorlet::simd::sse2

#endif  // __SSE2__
