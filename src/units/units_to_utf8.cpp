// The transcoders of units_to_utf8.h for each instruction set. For encode_legacy, encode_run()
// writes a run of text up to the next "§", and the driver (units_to_utf8_driver.inc) notes the
// codes between runs; encode_utf8 writes every unit.
#include "units/units_to_utf8.h"

#include <cstdint>

#include "platform/simd_avx2.h"
#include "platform/simd_sse2.h"
#include "scan/utf8.h"
#include "units/kernels.h"
#include "units/unit_ascii.h"
#include "units/unit_codes.h"

namespace vorlet {
namespace {

constexpr char32_t kSection = 0xA7;

struct EncodedRun {
    std::size_t stop;  // the first "§" at or after the run's start, or the input's end
    char* out;         // the end of the run's UTF-8
};

// Whether a surrogate went by, noted one unit at a time.
struct SurrogateFlag {
    bool seen = false;
    void note(char32_t u) { seen |= u - 0xD800 < 0x800; }
    bool found() const { return seen; }
};

// One unit at a time up to the next "§": the portable path, and where SSE2 ends a run.
template <class Unit>
inline EncodedRun encode_units(SurrogateFlag& surrogates, const Unit* in, std::size_t i,
                               std::size_t n, char* out) {
    for (; i < n && in[i] != kSection; ++i) {
        surrogates.note(in[i]);
        out = utf8::put(out, in[i]);
    }
    return {i, out};
}

// Every unit of in[i, n) one at a time: the portable path, and the last units of the others.
template <class Unit>
inline char* put_units(SurrogateFlag& surrogates, const Unit* in, std::size_t i, std::size_t n,
                       char* out) {
    for (; i < n; ++i) {
        surrogates.note(in[i]);
        out = utf8::put(out, in[i]);
    }
    return out;
}

namespace portable {

struct Constants {};
using Surrogates = SurrogateFlag;

template <class Unit>
inline EncodedRun encode_run(const Constants&, Surrogates& surrogates, const Unit* in,
                             std::size_t i, std::size_t n, char* out) {
    return encode_units(surrogates, in, i, n, out);
}

#include "units/units_to_utf8_driver.inc"

template <class Unit>
EncodedUtf8 encode_utf8(const Unit* in, std::size_t n, char* out) {
    SurrogateFlag surrogates;
    const char* const end = put_units(surrogates, in, 0, n, out);
    return {static_cast<std::size_t>(end - out), surrogates.found()};
}

}  // namespace portable

#if defined(__x86_64__)

// ---- SSE2 (every x86-64): no byte shuffle, so ASCII goes wide and the rest one by one ------

namespace sse2 {

using detail::put_ascii_prefix;
template <class Unit>
inline constexpr std::size_t kStep = detail::kAsciiStep<Unit>;

struct Constants {};
using Surrogates = SurrogateFlag;

template <class Unit>
inline EncodedRun encode_run(const Constants&, Surrogates& surrogates, const Unit* in,
                             std::size_t i, std::size_t n, char* out) {
    while (n - i >= kStep<Unit>) {
        const std::size_t ascii = put_ascii_prefix(in + i, out);
        i += ascii;
        out += ascii;
        if (ascii == kStep<Unit>) continue;
        if (in[i] == kSection) return {i, out};
        // A run of other characters, often several in a row, before looking wide again.
        do {
            surrogates.note(in[i]);
            out = utf8::put(out, in[i]);
        } while (++i < n && in[i] >= 0x80 && in[i] != kSection);
    }
    return encode_units(surrogates, in, i, n, out);
}

#include "units/units_to_utf8_driver.inc"

template <class Unit>
EncodedUtf8 encode_utf8(const Unit* in, std::size_t n, char* out) {
    SurrogateFlag surrogates;
    char* w = out;
    std::size_t i = 0;
    while (n - i >= kStep<Unit>) {
        const std::size_t ascii = put_ascii_prefix(in + i, w);
        i += ascii;
        w += ascii;
        if (ascii == kStep<Unit>) continue;
        do {
            surrogates.note(in[i]);
            w = utf8::put(w, in[i]);
        } while (++i < n && in[i] >= 0x80);
    }
    w = put_units(surrogates, in, i, n, w);
    return {static_cast<std::size_t>(w - out), surrogates.found()};
}

}  // namespace sse2

// ---- AVX2 (where the processor has it) ------------------------------------------------------
//
// A run of text ends at every code, about every twenty units in chat, and a loop that leaves its
// vectors there pays a mispredicted branch and a part-used vector each time. This one stays in
// them: a block's "§" lanes give the lanes of its codes (code_starts), the text lanes are
// encoded with the codes' lanes left out, and each code is noted from its lane's place in the
// block's UTF-8. Blocks of thirty-two ASCII units for Latin-1 text, of sixteen units of the BMP,
// and of eight units otherwise (a unit beyond the BMP, the last units, or the block whose codes
// fill the room).

VORLET_AVX2_BEGIN

namespace avx2 {

using namespace simd::avx2;

// Eight code points at a time, each worked out in its own 32-bit lane as its UTF-8 written
// backwards (lead byte at byte length - 1), then each half of four packed by one byte shuffle
// chosen by the four lengths. A half's key holds bit 0 of (length - 1) for its lanes in the low
// nibble and bit 1 in the high one.
struct Utf8Packing {
    alignas(16) std::uint8_t shuffle[256][16];
    std::uint8_t length[256];
    constexpr Utf8Packing() : shuffle{}, length{} {
        for (int key = 0; key < 256; ++key) {
            int k = 0;
            for (int lane = 0; lane < 4; ++lane) {
                const int len = 1 + (key >> lane & 1) + 2 * (key >> (4 + lane) & 1);
                for (int b = len - 1; b >= 0; --b) {
                    shuffle[key][k++] = static_cast<std::uint8_t>(4 * lane + b);
                }
            }
            length[key] = static_cast<std::uint8_t>(k);
            for (; k < 16; ++k) shuffle[key][k] = 0x80;
        }
    }
};
inline constexpr Utf8Packing kPacking;

// A constant the compiler cannot see through: made once per call and then kept in a register
// or on the stack, where left to itself the compiler makes each again every time round a loop.
inline V opaque(V v) {
    __asm__("" : "+x"(v));
    return v;
}

// The constants of the loops, made once per call.
struct Constants {
    // Eight 32-bit lanes at a time.
    V section = opaque(splat32(kSection));
    V above1 = opaque(splat32(0x7F)), above2 = opaque(splat32(0x7FF)),
      above3 = opaque(splat32(0xFFFF));
    // Six bits of the code point for each byte, lowest first, once shifted into place.
    V bits0 = opaque(splat32(0x3F)), bits1 = opaque(splat32(0x3F00)),
      bits2 = opaque(splat32(0x3F0000)), bits3 = opaque(splat32(0x07000000));
    // 0xC080, 0xE08080 and 0xF0808080, each the XOR of the one before and its term.
    V mark2 = opaque(splat32(0x0000C080)), mark3 = opaque(splat32(0x00E04000)),
      mark4 = opaque(splat32(0xF0600000));
    // A surrogate is D800..DFFF: its bits under `high` are `surrogate`.
    V high = opaque(splat32(0xFFFFF800)), surrogate = opaque(splat32(0xD800));
    V all = opaque(splat32(0xFFFFFFFF));
    V byte_section = opaque(splat8(kSection));
    // Sixteen 16-bit lanes at a time (see BmpPacking).
    V beyond_bmp = opaque(splat32(0xFFFF0000));
    V word_section = opaque(splat16(kSection)), word_ascii = opaque(splat16(0xFF80)),
      word_high = opaque(splat16(0xF800)), word_surrogate = opaque(splat16(0xD800));
    V low_byte_twice =
        opaque(_mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0, 0, 2, 2, 4,
                                4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14));
    V seven_and_six = opaque(splat16(0x3F7F)), continuation = opaque(splat16(0x8000));
    V middle_bits = opaque(splat16(0x0FFC)), middle_move = opaque(splat16(0x0140));
    V leads = opaque(splat16(0xC0E0)), lead_to_continuation = opaque(splat16(0x4000));
    // Written out: an implicit constructor would not be compiled for AVX2.
    Constants() {}
};

// The first `8 - k` lanes of `kFirstLanes + k` are set, the rest clear.
alignas(32) inline constexpr std::int32_t kFirstLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                             0,  0,  0,  0,  0,  0,  0,  0};

// Each lane's UTF-8 backwards: six bits of the code point per byte with the marks of its length
// (which the masks of two, three and four bytes give) OR-ed in; an ASCII lane as it is.
inline __m256i backwards_utf8(const Constants& c, __m256i u, __m256i two, __m256i three,
                              __m256i four) {
    const __m256i bits =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(u, c.bits0),
                                        _mm256_and_si256(_mm256_slli_epi32(u, 2), c.bits1)),
                        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(u, 4), c.bits2),
                                        _mm256_and_si256(_mm256_slli_epi32(u, 6), c.bits3)));
    const __m256i marks = _mm256_xor_si256(
        _mm256_and_si256(two, c.mark2),
        _mm256_xor_si256(_mm256_and_si256(three, c.mark3), _mm256_and_si256(four, c.mark4)));
    return _mm256_blendv_epi8(u, _mm256_or_si256(bits, marks), two);
}

// The lanes of eight units that are text and those that are code characters, from the lanes
// that begin codes (code_starts) and `carry`, the code character of one begun before them.
struct CodeLanes {
    unsigned kept;
    unsigned characters;
};
inline CodeLanes code_lanes(unsigned section, std::uint64_t& carry) {
    const unsigned first = static_cast<unsigned>(carry);
    const unsigned starts = static_cast<unsigned>(detail::code_starts<8>(section, carry));
    const unsigned characters = (starts << 1 | first) & 0xFF;
    return {~(starts | characters) & 0xFF, characters};
}

// The UTF-8 bytes of the first `k` of eight encoded lanes, from `wide`: the lanes of two or more
// bytes in bits 0-7, of three or more in bits 8-15, of four in bits 16-23.
inline unsigned bytes_of(unsigned wide, unsigned k) {
    return k + static_cast<unsigned>(__builtin_popcount(wide & ((1u << k) - 1) * 0x10101u));
}

// Where the transcoder stands: the end of its UTF-8, the next code to note and the end of the
// room for codes, and whether the next unit is the code character of a "§" before it. A code's
// place is noted as the address in the output, made an offset when the call ends, which keeps
// the start of the output out of the loops.
struct Cursor {
    char* out;
    LegacyCode* code;
    LegacyCode* const codes_end;
    std::uint64_t carry = 0;

    // Whether `characters` (a mask) holds as many codes as there is room for.
    bool fills_room(std::uint32_t characters) const {
        return __builtin_popcount(characters) >= codes_end - code;
    }
    // Notes the code whose character is `character`, `bytes` past `out`: without a branch on
    // whether there is one (`yes`), as the first of a block's codes is noted. There is room, as
    // `code` is before `codes_end`.
    void note(bool yes, std::size_t bytes, char32_t character) {
        *code = {reinterpret_cast<std::uintptr_t>(out) + bytes, character};
        code += yes;
    }
};

// Notes the codes whose characters are the set bits of `characters`, each where `places` says
// (bytes(bit) past the output, and character(bit)). The first `Unrolled` are noted without a
// branch on how many there are: a block's codes are few, and a branch on their number is
// mispredicted about as often as they vary.
template <unsigned Unrolled, class Places>
inline __attribute__((always_inline)) void note_codes(Cursor& cursor, std::uint32_t characters,
                                                      const Places& places) {
#pragma GCC unroll 4
    for (unsigned k = 0; k < Unrolled; ++k) {
        const unsigned at = _tzcnt_u32(characters) & 31;  // 32 (so 0) where there is none
        cursor.note(characters != 0, places.bytes(at), places.character(at));
        characters = _blsr_u32(characters);
    }
    for (; characters != 0; characters = _blsr_u32(characters)) {
        const unsigned at = _tzcnt_u32(characters);
        cursor.note(true, places.bytes(at), places.character(at));
    }
}

// The places of codes among eight encoded lanes.
template <class Unit>
struct LanePlaces {
    const Unit* units;
    unsigned kept, wide;
    unsigned bytes(unsigned at) const {
        return bytes_of(wide, static_cast<unsigned>(__builtin_popcount(_bzhi_u32(kept, at))));
    }
    char32_t character(unsigned at) const { return units[at]; }
};

// Eight code points (`text`) encoded at `out`, the stores reaching 32 bytes past it. Returns
// which lanes are wide, as bytes_of reads them.
inline __attribute__((always_inline)) unsigned put_utf8_8(const Constants& c, V text, char* out) {
    const V two = gt32(text, c.above1), three = gt32(text, c.above2), four = gt32(text, c.above3);
    const unsigned two_bits = lanes(two), three_bits = lanes(three), four_bits = lanes(four);
    const unsigned odd = two_bits ^ three_bits ^ four_bits;
    const unsigned key0 = (odd & 0xF) | (three_bits & 0xF) << 4;
    const unsigned key1 = odd >> 4 | (three_bits & 0xF0);
    const V order = join(load16(kPacking.shuffle[key0]), load16(kPacking.shuffle[key1]));
    const V packed = _mm256_shuffle_epi8(backwards_utf8(c, text, two, three, four), order);
    store16(out, low_half(packed));
    store16(out + kPacking.length[key0], high_half(packed));
    return two_bits | three_bits << 8 | four_bits << 16;
}

// The text lanes of eight units from `p` (`u`) encoded at the cursor and their codes noted: the
// text lanes are compressed to the front and all eight encoded, the lanes past them written in
// vain.
template <class Unit>
inline __attribute__((always_inline)) void encode8(const Constants& c, const Unit* p, V u,
                                                   CodeLanes lanes8, Cursor& cursor) {
    const unsigned wide = put_utf8_8(c, compress8(u, lanes8.kept), cursor.out);
    note_codes<1>(cursor, lanes8.characters, LanePlaces<Unit>{p, lanes8.kept, wide});
    cursor.out += bytes_of(wide, static_cast<unsigned>(__builtin_popcount(lanes8.kept)));
}

// Sixteen units of the BMP at a time, in 16-bit lanes. Each lane's UTF-8 is laid out in four
// bytes: its low seven bits (the byte of one-byte UTF-8), the continuation byte of its low six
// bits, the lead byte of three-byte UTF-8, and the lead byte of two-byte UTF-8 or, for three
// bytes, the continuation byte of its middle six bits. One byte shuffle per four lanes packs
// them, chosen by two bits a lane: the lane's one-byte mask and two-byte-at-most mask, with the
// fourth pattern (one byte, not two at most) for a code's lanes, which write nothing.
struct BmpPacking {
    alignas(16) std::uint8_t shuffle[256][16];
    std::uint8_t length[256];
    constexpr BmpPacking() : shuffle{}, length{} {
        for (int key = 0; key < 256; ++key) {
            int k = 0;
            for (int lane = 0; lane < 4; ++lane) {
                // The bytes of the lane's UTF-8 in order, by its two bits.
                constexpr int kBytes[4][4] = {{2, 3, 1, -1}, {-1}, {3, 1, -1}, {0, -1}};
                for (const int* b = kBytes[key >> 2 * lane & 3]; *b >= 0; ++b) {
                    shuffle[key][k++] = static_cast<std::uint8_t>(4 * lane + *b);
                }
            }
            length[key] = static_cast<std::uint8_t>(k);
            for (; k < 16; ++k) shuffle[key][k] = 0x80;
        }
    }
};
inline constexpr BmpPacking kBmpPacking;

// Four lanes laid out as above, packed at `out`; returns the end of their UTF-8.
inline char* put_bmp4(__m128i laid_out, unsigned key, char* out) {
    store16(out, _mm_shuffle_epi8(laid_out, load16(kBmpPacking.shuffle[key])));
    return out + kBmpPacking.length[key];
}

// The low bit of each 16-bit lane in a movemask.
constexpr std::uint32_t kLowBits = 0x55555555;

// The BmpPacking key of sixteen lanes of the BMP (`w`, and the lanes of at most two bytes in
// UTF-8), two bits a lane; the lanes of `killed` (both bits of each) write nothing.
inline std::uint32_t bmp_key(const Constants& c, V w, V at_most_two, std::uint32_t killed) {
    const auto one = static_cast<std::uint32_t>(bits(eq16(and_(w, c.word_ascii), zero())));
    return ((one | killed) & kLowBits) |
           (static_cast<std::uint32_t>(bits(at_most_two)) & ~killed & ~kLowBits);
}

// Sixteen lanes of the BMP encoded at `out` by their key; returns the end of their UTF-8.
inline __attribute__((always_inline)) char* put_bmp16(const Constants& c, V w, V at_most_two,
                                                      std::uint32_t key, char* out) {
    // Bytes 0 and 1 of each lane: its low byte twice, cut to seven and six bits, the second
    // marked as a continuation byte.
    const V twice = _mm256_shuffle_epi8(w, c.low_byte_twice);
    const V first = or_(and_(twice, c.seven_and_six), c.continuation);
    // Bytes 2 and 3: bits 12-15 and bits 6-11, moved to the low and the high byte by one
    // multiply-add of the lane shifted right by 4, then marked as the leads of three and two
    // bytes, the second turned into a continuation byte where the lane takes three.
    const V middle =
        _mm256_maddubs_epi16(and_(_mm256_srli_epi16(w, 4), c.middle_bits), c.middle_move);
    const V second =
        xor_(or_(middle, c.leads), _mm256_andnot_si256(at_most_two, c.lead_to_continuation));
    const V lanes0 = _mm256_unpacklo_epi16(first, second);  // units 0-3 and 8-11
    const V lanes1 = _mm256_unpackhi_epi16(first, second);  // units 4-7 and 12-15
    out = put_bmp4(low_half(lanes0), key & 0xFF, out);
    out = put_bmp4(low_half(lanes1), key >> 8 & 0xFF, out);
    out = put_bmp4(high_half(lanes0), key >> 16 & 0xFF, out);
    return put_bmp4(high_half(lanes1), key >> 24, out);
}

// The places of codes among sixteen encoded lanes (two bits each): three bytes a text lane
// before it, less one for each bit of the key.
template <class Unit>
struct BmpPlaces {
    const Unit* units;
    std::uint32_t text, key;
    unsigned bytes(unsigned at) const {
        const std::uint32_t before = _bzhi_u32(text, at);
        return 3 * static_cast<unsigned>(__builtin_popcount(before & 0x55555555)) -
               static_cast<unsigned>(__builtin_popcount(key & before));
    }
    char32_t character(unsigned at) const { return units[at / 2]; }
};

// The sixteen units from `p` encoded at `out` and their codes noted, as encode8 does; false,
// with nothing done, where the block takes the eight-lane way: it holds a unit beyond the BMP,
// or codes that would fill the room. A movemask of 16-bit lanes gives two bits a lane, so every
// mask here has them.
template <class Unit>
inline __attribute__((always_inline)) bool encode16(const Constants& c, const Unit* p,
                                                    Cursor& cursor, V& surrogates) {
    if constexpr (sizeof(Unit) == 4) {
        if (!_mm256_testz_si256(or_(load(p), load(p + 8)), c.beyond_bmp)) return false;
    }
    const V w = widen16(p);
    const auto section = static_cast<std::uint32_t>(bits(eq16(w, c.word_section))) & kLowBits;
    std::uint64_t next = cursor.carry;
    const std::uint64_t starts = detail::code_starts<32, 2>(section, next);
    const auto characters = static_cast<std::uint32_t>(starts << 2 | cursor.carry) & kLowBits;
    if (cursor.fills_room(characters)) return false;
    cursor.carry = next;
    const std::uint32_t killed = (static_cast<std::uint32_t>(starts) | characters) * 3;
    const V at_most_two = eq16(and_(w, c.word_high), zero());
    const std::uint32_t key = bmp_key(c, w, at_most_two, killed);
    if constexpr (sizeof(Unit) > 1) {
        surrogates = or_(surrogates, eq16(and_(w, c.word_high), c.word_surrogate));
    }
    // The text first, then the codes, whose places count from the block's start.
    char* const end = put_bmp16(c, w, at_most_two, key, cursor.out);
    note_codes<1>(cursor, characters, BmpPlaces<Unit>{p, ~killed, key});
    cursor.out = end;
    return true;
}

// The places of codes among thirty-two ASCII units: one byte a text unit before it.
struct AsciiPlaces {
    const std::uint8_t* units;
    std::uint32_t text;
    unsigned bytes(unsigned at) const {
        return static_cast<unsigned>(__builtin_popcount(_bzhi_u32(text, at)));
    }
    char32_t character(unsigned at) const { return units[at]; }
};

// Latin-1 thirty-two units at a time while the text between codes is ASCII, as it mostly is in
// chat: each eight bytes compressed to their text and stored as they are. False, with nothing
// done, where a text unit is not ASCII or the codes would fill the room.
inline __attribute__((always_inline)) bool encode32_ascii(const Constants& c, const std::uint8_t* p,
                                                          Cursor& cursor) {
    const V v = load(p);
    std::uint64_t next = cursor.carry;
    const std::uint64_t starts = detail::code_starts<32>(bits(eq8(v, c.byte_section)), next);
    const auto characters = static_cast<std::uint32_t>(starts << 1 | cursor.carry);
    const std::uint32_t text = ~(static_cast<std::uint32_t>(starts) | characters);
    if ((bits(v) & text) != 0 || cursor.fills_room(characters)) return false;
    cursor.carry = next;
    note_codes<3>(cursor, characters, AsciiPlaces{p, text});
    auto* out = reinterpret_cast<std::uint8_t*>(cursor.out);
    for (int g = 0; g < 32; g += 8) out = compress8(p + g, text >> g & 0xFF, out);
    cursor.out = reinterpret_cast<char*>(out);
    return true;
}

// Surrogate lanes of `u` under `read`, OR-ed into `seen`.
inline V note_surrogates(const Constants& c, V seen, V u, V read) {
    return or_(seen, and_(eq32(and_(u, c.high), c.surrogate), read));
}

// The widest block that fits at each step, with no branch on where the codes fall; each block's
// stores overwrite the excess of the one before. The last eight units, or the eight whose codes
// fill `codes`, are cut to the units they read.
template <class Unit>
EncodedLegacy encode_legacy(const Unit* in, std::size_t i, std::size_t n, char* out,
                            LegacyCode* codes, std::size_t room) {
    const Constants c;
    V surrogates = zero();
    Cursor cursor{out, codes, codes + room};
    const Unit* p = in + i;
    const Unit* const end = in + n;
    while (end - p > 8) {
        if constexpr (sizeof(Unit) == 1) {
            if (end - p > 32 && encode32_ascii(c, p, cursor)) {
                p += 32;
                continue;
            }
        }
        if (end - p > 16 && encode16(c, p, cursor, surrogates)) {
            p += 16;
            continue;
        }
        const V u = widen8(p);
        std::uint64_t next = cursor.carry;
        const CodeLanes lanes8 = code_lanes(lanes(eq32(u, c.section)), next);
        if (cursor.fills_room(lanes8.characters)) break;
        cursor.carry = next;
        if constexpr (sizeof(Unit) > 1) surrogates = note_surrogates(c, surrogates, u, c.all);
        encode8(c, p, u, lanes8, cursor);
        p += 8;
    }
    if (p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        const Unit* units = p;
        Unit tail[8];
        if (left < 8) {
            // No call to memcpy here: it would cost the constants held in vector registers.
            for (std::size_t k = 0; k < 8; ++k) tail[k] = k < left ? p[k] : Unit{0};
            units = tail;
        }
        const V u = widen8(units);
        CodeLanes lanes8 = code_lanes(lanes(eq32(u, c.section)), cursor.carry);
        std::size_t step = 8;
        if (left <= 8) {
            // A "§" in the last unit begins no code and stays in the text.
            const unsigned valid = (2u << (left - 1)) - 1;
            const auto lone =
                static_cast<unsigned>(left == 8 ? cursor.carry : lanes8.characters >> left & 1);
            lanes8.kept = (lanes8.kept | lone << (left - 1)) & valid;
            lanes8.characters &= valid;
            step = left;
        }
        if (cursor.fills_room(lanes8.characters)) {
            // Up to the code character of the last code there is room for.
            unsigned m = lanes8.characters;
            for (auto k = cursor.codes_end - cursor.code; k > 1; --k) m &= m - 1;
            const unsigned through = (2u << _tzcnt_u32(m)) - 1;
            lanes8.kept &= through;
            lanes8.characters &= through;
            step = static_cast<std::size_t>(__builtin_popcount(through));
        }
        if constexpr (sizeof(Unit) > 1) {
            surrogates = note_surrogates(c, surrogates, u, load(kFirstLanes + 8 - step));
        }
        encode8(c, units, u, lanes8, cursor);
        p += step;
    }
    for (LegacyCode* code = codes; code != cursor.code; ++code) {
        code->at -= reinterpret_cast<std::uintptr_t>(out);
    }
    return {static_cast<std::size_t>(p - in), static_cast<std::size_t>(cursor.out - out),
            static_cast<std::size_t>(cursor.code - codes),
            !_mm256_testz_si256(surrogates, surrogates)};
}

// ---- encode_utf8: every unit, no codes ----

// Asks for the units `Ahead` bytes past `p`, as many as a loop step reads (`Step` units): a
// whole text comes from memory, and for a loop this fast the processor's own fetching keeps too
// little in flight. A prefetch never faults, past the end either.
template <std::size_t Ahead, std::size_t Step, class Unit>
inline void fetch_ahead(const Unit* p) {
    const char* ahead = reinterpret_cast<const char*>(p) + Ahead;
    for (std::size_t line = 0; line < Step * sizeof(Unit); line += 64) {
        __builtin_prefetch(ahead + line);
    }
}

// Thirty-two ASCII units from `p` stored at `out` as bytes; false, with nothing done, where one
// is not ASCII.
template <class Unit>
inline __attribute__((always_inline)) bool put_ascii32(const Constants& c, const Unit* p,
                                                       char* out) {
    if constexpr (sizeof(Unit) == 1) {
        const V v = load(p);
        if (bits(v) != 0) return false;
        store(out, v);
    } else if constexpr (sizeof(Unit) == 2) {
        const V a = load(p), b = load(p + 16);
        if (!_mm256_testz_si256(or_(a, b), c.word_ascii)) return false;
        store(out, packus16(a, b));
    } else {
        const V a = load(p), b = load(p + 8), d = load(p + 16), e = load(p + 24);
        if (lanes(gt32(or_(or_(a, b), or_(d, e)), c.above1)) != 0) return false;
        store(out, in_order(packus16_halves(packus32_halves(a, b), packus32_halves(d, e))));
    }
    return true;
}

// Eight units from `p` encoded at `out`, of which the first `k` are meant; returns the end of
// their UTF-8.
template <class Unit>
inline __attribute__((always_inline)) char* put_units8(const Constants& c, const Unit* p,
                                                       unsigned k, char* out, V& surrogates) {
    const V u = widen8(p);
    if constexpr (sizeof(Unit) > 1) surrogates = note_surrogates(c, surrogates, u, c.all);
    return out + bytes_of(put_utf8_8(c, u, out), k);
}

// Sixteen units from `p` encoded at `out`; returns the end of their UTF-8.
template <class Unit>
inline __attribute__((always_inline)) char* put_units16(const Constants& c, const Unit* p,
                                                        char* out, V& surrogates) {
    if constexpr (sizeof(Unit) == 4) {
        if (!_mm256_testz_si256(or_(load(p), load(p + 8)), c.beyond_bmp)) {
            out = put_units8(c, p, 8, out, surrogates);
            return put_units8(c, p + 8, 8, out, surrogates);
        }
    }
    const V w = widen16(p);
    const V at_most_two = eq16(and_(w, c.word_high), zero());
    if constexpr (sizeof(Unit) > 1) {
        surrogates = or_(surrogates, eq16(and_(w, c.word_high), c.word_surrogate));
    }
    return put_bmp16(c, w, at_most_two, bmp_key(c, w, at_most_two, 0), out);
}

// Thirty-two units at a time, stored as they are while they are ASCII; the last units eight at
// a time, the very last from a copy padded with ASCII.
template <class Unit>
EncodedUtf8 encode_utf8(const Unit* in, std::size_t n, char* out) {
    const Constants c;
    V surrogates = zero();
    const Unit* p = in;
    const Unit* const end = in + n;
    char* w = out;
    while (end - p >= 32) {
        fetch_ahead<8192, 32>(p);
        if (put_ascii32(c, p, w)) {
            p += 32;
            w += 32;
            continue;
        }
        w = put_units16(c, p, w, surrogates);
        w = put_units16(c, p + 16, w, surrogates);
        p += 32;
    }
    if (end - p >= 16) {
        w = put_units16(c, p, w, surrogates);
        p += 16;
    }
    if (end - p >= 8) {
        w = put_units8(c, p, 8, w, surrogates);
        p += 8;
    }
    if (p < end) {
        const auto left = static_cast<unsigned>(end - p);
        Unit tail[8];
        // No call to memcpy here: it would cost the constants held in vector registers.
        for (unsigned k = 0; k < 8; ++k) tail[k] = k < left ? p[k] : Unit{0};
        w = put_units8(c, tail, left, w, surrogates);
    }
    return {static_cast<std::size_t>(w - out), !_mm256_testz_si256(surrogates, surrogates)};
}

}  // namespace avx2

VORLET_AVX2_END

#endif  // __x86_64__

}  // namespace

template <InstructionSet Set, class Unit>
EncodedLegacy detail::encode_kernel(const Unit* in, std::size_t from, std::size_t n, char* out,
                                    LegacyCode* codes, std::size_t room) {
#if defined(__x86_64__)
    if constexpr (Set == InstructionSet::avx2) {
        return avx2::encode_legacy(in, from, n, out, codes, room);
    }
    if constexpr (Set == InstructionSet::sse2) {
        return sse2::encode_legacy(in, from, n, out, codes, room);
    }
#endif
    return portable::encode_legacy(in, from, n, out, codes, room);
}

template <InstructionSet Set, class Unit>
EncodedUtf8 detail::utf8_kernel(const Unit* in, std::size_t n, char* out) {
#if defined(__x86_64__)
    if constexpr (Set == InstructionSet::avx2) return avx2::encode_utf8(in, n, out);
    if constexpr (Set == InstructionSet::sse2) return sse2::encode_utf8(in, n, out);
#endif
    return portable::encode_utf8(in, n, out);
}

template <class Unit>
EncodedLegacy encode_legacy(const Unit* in, std::size_t from, std::size_t n, char* out,
                            LegacyCode* codes, std::size_t room) {
    return detail::unit_kernels().encode_legacy(in, from, n, out, codes, room);
}

template <class Unit>
EncodedUtf8 encode_utf8(const Unit* in, std::size_t n, char* out) {
    return detail::unit_kernels().encode_utf8(in, n, out);
}

#define VORLET_ENCODE_KERNEL(Set, Unit)                                                      \
    template EncodedLegacy detail::encode_kernel<Set>(const Unit*, std::size_t, std::size_t, \
                                                      char*, LegacyCode*, std::size_t);
#define VORLET_UTF8_KERNEL(Set, Unit) \
    template EncodedUtf8 detail::utf8_kernel<Set>(const Unit*, std::size_t, char*);
#define VORLET_ENCODE_KERNELS(Set)          \
    VORLET_ENCODE_KERNEL(Set, std::uint8_t) \
    VORLET_ENCODE_KERNEL(Set, char16_t)     \
    VORLET_ENCODE_KERNEL(Set, char32_t)     \
    VORLET_UTF8_KERNEL(Set, std::uint8_t)   \
    VORLET_UTF8_KERNEL(Set, char16_t)       \
    VORLET_UTF8_KERNEL(Set, char32_t)
VORLET_FOR_EACH_INSTRUCTION_SET(VORLET_ENCODE_KERNELS)
#undef VORLET_ENCODE_KERNELS
#undef VORLET_UTF8_KERNEL
#undef VORLET_ENCODE_KERNEL
template EncodedLegacy encode_legacy(const std::uint8_t*, std::size_t, std::size_t, char*,
                                     LegacyCode*, std::size_t);
template EncodedLegacy encode_legacy(const char16_t*, std::size_t, std::size_t, char*, LegacyCode*,
                                     std::size_t);
template EncodedLegacy encode_legacy(const char32_t*, std::size_t, std::size_t, char*, LegacyCode*,
                                     std::size_t);
template EncodedUtf8 encode_utf8(const std::uint8_t*, std::size_t, char*);
template EncodedUtf8 encode_utf8(const char16_t*, std::size_t, char*);
template EncodedUtf8 encode_utf8(const char32_t*, std::size_t, char*);

}  // namespace vorlet
