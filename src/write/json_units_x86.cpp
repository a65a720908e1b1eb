// The writers of json_units.h on x86-64: SSE2, which every such processor has, and AVX2, picked
// at run time.
#include <algorithm>
#include <cstdint>

#include "scan/json_scan.h"
#include "units/avx2_target.h"
#include "units/lane_compress.h"
#include "write/json_units_impl.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace vorlet::json_units::impl {
namespace {

// A block is 16 bytes of text. It writes at most 21 units (15 characters and an escape of 6),
// and its whole stores reach up to 16 units past them; it reads at most 32 bytes from where it
// begins (a character begun near its end, an ASCII block's bytes after its escape).
constexpr std::size_t kWriteReach = 40;
constexpr std::size_t kReadReach = 32;

// Bit i set where byte i of the block must be escaped.
using json::detail::special_bits;

// ---- SSE2 (every x86-64): ASCII blocks widened, the others decoded one by one -------------

namespace sse2 {

using Vec = __m128i;
constexpr std::size_t kVec = 16;
inline Vec load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline Vec splat(int b) {
    return _mm_set1_epi8(static_cast<char>(b));
}
inline Vec zero() {
    return _mm_setzero_si128();
}
inline Vec and_(Vec a, Vec b) {
    return _mm_and_si128(a, b);
}
inline Vec or_(Vec a, Vec b) {
    return _mm_or_si128(a, b);
}
inline Vec eq8(Vec a, Vec b) {
    return _mm_cmpeq_epi8(a, b);
}
inline Vec sub8(Vec a, Vec b) {
    return _mm_sub_epi8(a, b);
}
inline Vec max_u8(Vec a, Vec b) {
    return _mm_max_epu8(a, b);
}
inline Vec min_u8(Vec a, Vec b) {
    return _mm_min_epu8(a, b);
}
inline std::size_t byte_sum(Vec counts) {
    const __m128i sums = _mm_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
inline unsigned char max_byte(Vec v) {
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return *std::max_element(lanes, lanes + 16);
}

// Eight or sixteen bytes (those of an escape, or an ASCII block) as units.
template <class Unit>
inline void widen(__m128i v, Unit* out) {
    auto* o = reinterpret_cast<__m128i*>(out);
    const __m128i z = _mm_setzero_si128();
    if constexpr (sizeof(Unit) == 1) {
        _mm_storeu_si128(o, v);
    } else if constexpr (sizeof(Unit) == 2) {
        _mm_storeu_si128(o, _mm_unpacklo_epi8(v, z));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(v, z));
    } else {
        const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, z));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, z));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, z));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, z));
    }
}
template <class Unit>
inline void put_escape_units(const std::uint8_t (&e)[8], Unit* out) {
    widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e)), out);
}

// The characters that begin among the bytes under `take` (the first ones of the block): an
// ASCII block widened whole, any other one code point by code point, where the continuation
// bytes of a character begun in the block before are passed over.
template <class Unit>
inline Unit* put_block(const unsigned char* s, __m128i v, unsigned take, Unit* out) {
    const std::size_t n = static_cast<std::size_t>(__builtin_ctz(~take));
    if ((static_cast<unsigned>(_mm_movemask_epi8(v)) & take) == 0) {
        widen(v, out);
        return out + n;
    }
    // The text is valid UTF-8: a lead byte's length marker says how many bytes follow.
    for (std::size_t i = 0; i < n;) {
        const char32_t b = s[i];
        if (b < 0x80) {
            *out++ = static_cast<Unit>(b);
            ++i;
        } else if (b < 0xC0) {
            ++i;
        } else if (b < 0xE0) {
            *out++ = static_cast<Unit>((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if (b < 0xF0) {
            *out++ =
                static_cast<Unit>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            *out++ = static_cast<Unit>((b & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 |
                                       (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F));
            i += 4;
        }
    }
    return out;
}

#include "write/json_units_blocks.inc"

template <std::size_t N, class Unit>
inline void copy_piece(const char* p, Unit* out) {
    widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), out);
    if constexpr (N > 16)
        widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)), out + 16);
}

// Writes the text block by block while a block's reads and stores stay inside their buffers,
// then the rest code point by code point. No branch on what a block holds: the bytes before its
// first escape are written, then the escape, whose size is 0 where the block has none.
template <class Unit>
Unit* write(std::string_view text, const char* readable_end, Unit* out, Unit* room_end) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && static_cast<std::size_t>(readable_end - text.data()) - i >= kReadReach &&
           static_cast<std::size_t>(room_end - out) >= kWriteReach) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const std::size_t left = n - i;
        const unsigned valid = left >= 16 ? 0xFFFF : (1u << left) - 1;
        const unsigned special = special_bits(v) & valid;
        const std::size_t taken =
            std::min<std::size_t>(static_cast<std::size_t>(__builtin_ctz(special | 0x10000)), left);
        out = put_block(s + i, v, (1u << taken) - 1, out);
        i += taken;
        // The byte after the taken ones is the escape, or one that is read but not written.
        const unsigned char c = s[i];
        put_escape_units(kEscapes.text[c], out);
        out += special ? kEscapes.size[c] : 0;
        i += special != 0;
    }
    // A block may end inside a character it has written.
    while (i < n && (s[i] & 0xC0) == 0x80) ++i;
    return i < n ? portable::write_plain(text.substr(i), readable_end, out, room_end) : out;
}

#include "write/json_units_spans.inc"

}  // namespace sse2

// ---- AVX2 (picked at run time): every block decoded in vectors -----------------------------

VORLET_AVX2_BEGIN

namespace avx2 {

using Vec = __m256i;
constexpr std::size_t kVec = 32;
inline Vec load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline Vec splat(int b) {
    return _mm256_set1_epi8(static_cast<char>(b));
}
inline Vec zero() {
    return _mm256_setzero_si256();
}
inline Vec and_(Vec a, Vec b) {
    return _mm256_and_si256(a, b);
}
inline Vec or_(Vec a, Vec b) {
    return _mm256_or_si256(a, b);
}
inline Vec eq8(Vec a, Vec b) {
    return _mm256_cmpeq_epi8(a, b);
}
inline Vec sub8(Vec a, Vec b) {
    return _mm256_sub_epi8(a, b);
}
inline Vec max_u8(Vec a, Vec b) {
    return _mm256_max_epu8(a, b);
}
inline Vec min_u8(Vec a, Vec b) {
    return _mm256_min_epu8(a, b);
}
inline std::size_t byte_sum(Vec counts) {
    const __m256i sums = _mm256_sad_epu8(counts, zero());
    return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}
inline unsigned char max_byte(Vec v) {
    alignas(32) unsigned char lanes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return *std::max_element(lanes, lanes + 32);
}

template <class Unit>
inline void put_escape_units(const std::uint8_t (&e)[8], Unit* out) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e));
    if constexpr (sizeof(Unit) == 1) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    } else if constexpr (sizeof(Unit) == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvtepu8_epi16(v));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi32(v));
    }
}

// Each 128-bit half of a vector holds the same 16-entry table, indexed by a byte's high nibble.
inline __m256i nibble_table(const std::uint8_t (&t)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}
// The bits a byte adds to its character: all seven of ASCII, the low six of a continuation
// byte, and of a lead byte those below its length marker.
constexpr std::uint8_t kPayload[16] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
                                       0x3F, 0x3F, 0x3F, 0x3F, 0x1F, 0x1F, 0x0F, 0x07};
// How far a character's four bytes, packed six bits each, lie above its value by the length
// its lead byte gives.
constexpr std::uint8_t kShift[16] = {18, 18, 18, 18, 18, 18, 18, 18, 0, 0, 0, 0, 12, 12, 6, 0};

// The code points of the characters that would begin at each of the eight bytes from p, as
// 32-bit lanes (lanes of continuation bytes are meaningless). Reads p[0, 20).
inline __m256i decode8(const unsigned char* p) {
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), 1);
    // Each half reads four characters from its first seven bytes.
    const __m256i nibble = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    const __m256i payload =
        _mm256_and_si256(x, _mm256_shuffle_epi8(nibble_table(kPayload), nibble));
    const __m256i shift = _mm256_shuffle_epi8(nibble_table(kShift), nibble);
    // Lane k holds bytes k+2, k+3, k, k+1, each cut to six bits but the lead.
    const __m256i gather = _mm256_setr_epi8(2, 3, 0, 1, 3, 4, 1, 2, 4, 5, 2, 3, 5, 6, 3, 4,  //
                                            2, 3, 0, 1, 3, 4, 1, 2, 4, 5, 2, 3, 5, 6, 3, 4);
    const __m256i bytes =
        _mm256_and_si256(_mm256_shuffle_epi8(payload, gather), _mm256_set1_epi32(0x3FFF3F3F));
    // (b2 << 6 | b3) and (b0 << 6 | b1) as 16-bit halves, then b0 b1 b2 b3 as 24 bits.
    const __m256i pairs = _mm256_maddubs_epi16(bytes, _mm256_set1_epi32(0x01400140));
    const __m256i packed = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x10000001));
    const __m256i first =
        _mm256_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1, 0, -1, -1, -1,
                         1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1);
    return _mm256_srlv_epi32(packed, _mm256_shuffle_epi8(shift, first));
}

using vorlet::detail::kCompress;

// Stores the lanes under `mask` in order, as units, and returns their end; eight units are
// written, the ones past the end to be overwritten.
template <class Unit>
inline Unit* put_lanes(__m256i lanes, unsigned mask, Unit* out) {
    const __m256i index = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress.index[mask])));
    const __m256i kept = _mm256_permutevar8x32_epi32(lanes, index);
    if constexpr (sizeof(Unit) == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), kept);
    } else {
        const __m128i words =
            _mm_packus_epi32(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1));
        if constexpr (sizeof(Unit) == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
        }
    }
    return out + __builtin_popcount(mask);
}

// The characters that begin under `before`, the escape (`escape` units of `e`), then the
// characters under `after`, where a block holds at most one escape. Where units are bytes, an
// ASCII block (the common one there) is stored as it is, around the escape.
template <class Unit>
inline Unit* put_block(const unsigned char* s, __m128i v, unsigned valid, unsigned before,
                       unsigned after, const std::uint8_t (&e)[8], std::size_t escape, Unit* out) {
    if constexpr (sizeof(Unit) == 1) {
        if ((static_cast<unsigned>(_mm_movemask_epi8(v)) & valid) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += __builtin_popcount(before);
            put_escape_units(e, out);
            out += escape;
            // Past the escaped byte; with none, a whole block's bytes after it would reach one
            // byte past the read reach.
            const std::size_t skip =
                static_cast<std::size_t>(__builtin_popcount(before)) + (escape != 0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + skip)));
            return out + __builtin_popcount(after);
        }
    }
    const __m256i low = decode8(s), high = decode8(s + 8);
    out = put_lanes(low, before & 0xFF, out);
    out = put_lanes(high, before >> 8, out);
    if (escape == 0) return out;  // most blocks: then nothing comes after the escape either
    put_escape_units(e, out);
    out += escape;
    out = put_lanes(low, after & 0xFF, out);
    return put_lanes(high, after >> 8, out);
}

// Bit i set where byte i of the block begins a character.
inline unsigned lead_bits(__m128i v) {
    const __m128i continuation =
        _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                       _mm_set1_epi8(static_cast<char>(0x80)));
    return ~static_cast<unsigned>(_mm_movemask_epi8(continuation)) & 0xFFFF;
}

// Block by block while a block's reads and stores stay inside their buffers, then the rest code
// point by code point. A block with no escape or one is written whole without a branch on what
// it holds, so the next block's bytes are read before this one's are written; a block with more
// escapes is written up to the first, the next block starting after it.
template <class Unit>
Unit* write(std::string_view text, const char* readable_end, Unit* out, Unit* room_end) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && static_cast<std::size_t>(readable_end - text.data()) - i >= kReadReach &&
           static_cast<std::size_t>(room_end - out) >= kWriteReach) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const std::size_t count = std::min<std::size_t>(n - i, 16);
        const unsigned valid = (2u << (count - 1)) - 1;
        const unsigned special = special_bits(v) & valid;
        const unsigned first = static_cast<unsigned>(__builtin_ctz(special | 0x10000));
        const unsigned before = (1u << first) - 1;
        const unsigned lead = lead_bits(v) & valid & ~special;
        // The byte after the block when it has no escape: read, not written.
        const unsigned char c = s[i + first];
        const std::size_t escape = special ? kEscapes.size[c] : 0;
        if (special & (special - 1)) {
            out = put_block(s + i, v, before, lead & before, 0, kEscapes.text[c], escape, out);
            i += first + 1;
            continue;
        }
        out = put_block(s + i, v, valid, lead & before, lead & ~before, kEscapes.text[c], escape,
                        out);
        i += count;
    }
    // A block may end inside a character it has written.
    while (i < n && (s[i] & 0xC0) == 0x80) ++i;
    return i < n ? portable::write_plain(text.substr(i), readable_end, out, room_end) : out;
}

#include "write/json_units_blocks.inc"

template <std::size_t N, class Unit>
inline void copy_piece(const char* p, Unit* out) {
    static_assert(N == 16 || N == 24);
    if constexpr (sizeof(Unit) == 1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    } else if constexpr (sizeof(Unit) == 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(v));
        if constexpr (N > 16) {
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out + 16),
                _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16))));
        }
    } else {
        for (std::size_t k = 0; k < N; k += 8) {
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(out + k),
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k))));
        }
    }
}

#include "write/json_units_spans.inc"

}  // namespace avx2

VORLET_AVX2_END

}  // namespace

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
}

template <class Unit>
Writers<Unit> sse2_writers() {
    return {sse2::count_blocks, sse2::write<Unit>, sse2::write_spans<Unit>};
}
template <class Unit>
Writers<Unit> avx2_writers() {
    return {avx2::count_blocks, avx2::write<Unit>, avx2::write_spans<Unit>};
}

template Writers<std::uint8_t> sse2_writers();
template Writers<char16_t> sse2_writers();
template Writers<char32_t> sse2_writers();
template Writers<std::uint8_t> avx2_writers();
template Writers<char16_t> avx2_writers();
template Writers<char32_t> avx2_writers();

}  // namespace vorlet::json_units::impl

#endif  // __x86_64__
