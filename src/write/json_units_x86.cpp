// The kernels of json_units.h on x86-64: SSE2, which every such processor has, and AVX2, where
// the processor has it; each builds on the primitives of units/simd_<set>.h.
#include <algorithm>
#include <cstdint>

#include "platform/simd_avx2.h"
#include "platform/simd_sse2.h"
#include "scan/json_scan.h"
#include "write/json_units_impl.h"

#if defined(__x86_64__)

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

using namespace simd::sse2;

template <class Unit>
inline void put_escape_units(const std::uint8_t (&e)[8], Unit* out) {
    store_widened(out, load8(e));
}

// The characters that begin among the bytes under `take` (the first ones of the block): an
// ASCII block widened whole, any other one code point by code point, where the continuation
// bytes of a character begun in the block before are passed over.
template <class Unit>
inline Unit* put_block(const unsigned char* s, V v, unsigned take, Unit* out) {
    const std::size_t n = static_cast<std::size_t>(__builtin_ctz(~take));
    if ((static_cast<unsigned>(bits(v)) & take) == 0) {
        store_widened(out, v);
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
    store_widened(out, load(p));
    if constexpr (N > 16) store_widened(out + 16, load8(p + 16));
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
        const V v = load(s + i);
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

// ---- AVX2 (where the processor has it): every block decoded in vectors
// -----------------------------

VORLET_AVX2_BEGIN

namespace avx2 {

using namespace simd::avx2;

template <class Unit>
inline void put_escape_units(const std::uint8_t (&e)[8], Unit* out) {
    store_widened8(out, load8(e));
}

// Each 128-bit half of a vector holds the same 16-entry table, indexed by a byte's high nibble.
inline __m256i nibble_table(const std::uint8_t (&t)[16]) {
    return _mm256_broadcastsi128_si256(load16(t));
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
    const V x = join(load16(p), load16(p + 4));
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

// Stores the lanes under `mask` in order, as units, and returns their end; eight units are
// written, the ones past the end to be overwritten.
template <class Unit>
inline Unit* put_lanes(V lanes, unsigned mask, Unit* out) {
    store_narrowed8(out, compress8(lanes, mask));
    return out + __builtin_popcount(mask);
}

// The characters that begin under `before`, the escape (`escape` units of `e`), then the
// characters under `after`, where a block holds at most one escape. Where units are bytes, an
// ASCII block (the common one there) is stored as it is, around the escape.
template <class Unit>
inline Unit* put_block(const unsigned char* s, __m128i v, unsigned valid, unsigned before,
                       unsigned after, const std::uint8_t (&e)[8], std::size_t escape, Unit* out) {
    if constexpr (sizeof(Unit) == 1) {
        if ((static_cast<unsigned>(simd::sse2::bits(v)) & valid) == 0) {
            store16(out, v);
            out += __builtin_popcount(before);
            put_escape_units(e, out);
            out += escape;
            // Past the escaped byte; with none, a whole block's bytes after it would reach one
            // byte past the read reach.
            const std::size_t skip =
                static_cast<std::size_t>(__builtin_popcount(before)) + (escape != 0);
            store16(out, load16(s + skip));
            return out + __builtin_popcount(after);
        }
    }
    const V low = decode8(s), high = decode8(s + 8);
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
    namespace half = simd::sse2;
    const __m128i continuation = half::eq8(half::and_(v, half::splat8(0xC0)), half::splat8(0x80));
    return ~static_cast<unsigned>(half::bits(continuation)) & 0xFFFF;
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
        const __m128i v = load16(s + i);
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
        store(out, load(p));
    } else if constexpr (sizeof(Unit) == 2) {
        store_widened16(out, load16(p));
        if constexpr (N > 16) store_widened8(out + 16, load8(p + 16));
    } else {
        for (std::size_t k = 0; k < N; k += 8) store_widened8(out + k, load8(p + k));
    }
}

#include "write/json_units_spans.inc"

}  // namespace avx2

VORLET_AVX2_END

}  // namespace

}  // namespace vorlet::json_units::impl

namespace vorlet::json_units {

template <>
detail::Kernels detail::table<InstructionSet::sse2>() {
    namespace k = impl::sse2;
    return {InstructionSet::sse2,
            k::measure,
            {k::write<std::uint8_t>, k::write<char16_t>, k::write<char32_t>},
            {k::write_spans<std::uint8_t>, k::write_spans<char16_t>, k::write_spans<char32_t>}};
}

template <>
detail::Kernels detail::table<InstructionSet::avx2>() {
    namespace k = impl::avx2;
    return {InstructionSet::avx2,
            k::measure,
            {k::write<std::uint8_t>, k::write<char16_t>, k::write<char32_t>},
            {k::write_spans<std::uint8_t>, k::write_spans<char16_t>, k::write_spans<char32_t>}};
}

}  // namespace vorlet::json_units

#endif  // __x86_64__
