// The transcoder of units_to_utf8.h for each instruction set: encode_run() writes a run of text
// up to the next "§", and the driver (units_to_utf8_driver.inc) notes the codes between runs.
#include "units/units_to_utf8.h"

#include <cstdint>

#include "scan/utf8.h"
#include "units/kernels.h"
#include "units/simd_avx2.h"
#include "units/simd_sse2.h"
#include "units/unit_ascii.h"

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

namespace portable {

struct Constants {};
using Surrogates = SurrogateFlag;

template <class Unit>
inline EncodedRun encode_run(const Constants&, Surrogates& surrogates, const Unit* in,
                             std::size_t i, std::size_t n, char* out) {
    return encode_units(surrogates, in, i, n, out);
}

#include "units/units_to_utf8_driver.inc"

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

}  // namespace sse2

// ---- AVX2 (where the processor has it) ------------------------------------------------------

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

// The constants of the loop, made once per call and held in registers: left to itself, the
// compiler makes each again for every eight units.
struct Constants {
    __m256i section = splat32(kSection);
    __m256i above1 = splat32(0x7F), above2 = splat32(0x7FF), above3 = splat32(0xFFFF);
    // Six bits of the code point for each byte, lowest first, once shifted into place.
    __m256i bits0 = splat32(0x3F), bits1 = splat32(0x3F00), bits2 = splat32(0x3F0000),
            bits3 = splat32(0x07000000);
    // 0xC080, 0xE08080 and 0xF0808080, each the XOR of the one before and its term.
    __m256i mark2 = splat32(0x0000C080), mark3 = splat32(0x00E04000), mark4 = splat32(0xF0600000);
    // A surrogate is D800..DFFF: its bits under `high` are `surrogate`.
    __m256i high = splat32(0xFFFFF800), surrogate = splat32(0xD800);
    Constants() {
        __asm__(""
                : "+x"(section), "+x"(above1), "+x"(above2), "+x"(above3), "+x"(bits0), "+x"(bits1),
                  "+x"(bits2), "+x"(bits3), "+x"(mark2), "+x"(mark3), "+x"(mark4), "+x"(high),
                  "+x"(surrogate));
    }
};

// Whether a surrogate went by: lanes OR-ed together, and single units (code characters).
struct Surrogates {
    __m256i in_lanes;
    SurrogateFlag units;
    Surrogates() : in_lanes(_mm256_setzero_si256()) {}
    static __m256i of(const Constants& c, __m256i u) {
        return _mm256_cmpeq_epi32(_mm256_and_si256(u, c.high), c.surrogate);
    }
    void note(const Constants& c, __m256i u) { in_lanes = _mm256_or_si256(in_lanes, of(c, u)); }
    // Only the first `read` lanes: those past the end of a run are read again with the next.
    void note(const Constants& c, __m256i u, unsigned read) {
        static constexpr std::int32_t kFirst[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                    0,  0,  0,  0,  0,  0,  0,  0};
        const __m256i first =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirst + 8 - read));
        in_lanes = _mm256_or_si256(in_lanes, _mm256_and_si256(of(c, u), first));
    }
    void note(char32_t u) { units.note(u); }
    bool found() const { return !_mm256_testz_si256(in_lanes, in_lanes) || units.found(); }
};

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

// Latin-1 goes 32 ASCII bytes at a time while it can; returns false where it stops at a "§".
inline bool skip_ascii(const std::uint8_t* in, std::size_t& i, std::size_t n, char*& out) {
    while (n - i >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
        const unsigned wide = static_cast<unsigned>(_mm256_movemask_epi8(v));
        if (wide == 0) {
            i += 32;
            out += 32;
            continue;
        }
        const unsigned ascii = static_cast<unsigned>(__builtin_ctz(wide));
        i += ascii;
        out += ascii;
        return in[i] != kSection;
    }
    return true;
}

template <class Unit>
inline __attribute__((always_inline)) EncodedRun encode_run(const Constants& c,
                                                            Surrogates& surrogates, const Unit* in,
                                                            std::size_t i, std::size_t n,
                                                            char* out) {
    for (;;) {
        if constexpr (sizeof(Unit) == 1) {
            if (!skip_ascii(in, i, n, out)) return {i, out};
        }
        const std::size_t left = n - i;
        const Unit* p = in + i;
        // The last few units, padded; the lanes past the input stop the run like a "§".
        Unit tail[8];
        unsigned stop = 0;
        if (left < 8) {
            if (left == 0) return {n, out};
            // No call to memcpy here: it would cost the constants held in vector registers.
            for (std::size_t k = 0; k < 8; ++k) tail[k] = k < left ? p[k] : Unit{0};
            p = tail;
            stop = 0xFFu << left & 0xFF;
        }
        const __m256i u = widen8(p);
        const __m256i two = _mm256_cmpgt_epi32(u, c.above1);
        const unsigned two_bits = lanes(two);
        stop |= lanes(_mm256_cmpeq_epi32(u, c.section));
        const __m256i three = _mm256_cmpgt_epi32(u, c.above2);
        const __m256i four = _mm256_cmpgt_epi32(u, c.above3);
        const unsigned three_bits = lanes(three), four_bits = lanes(four);
        const unsigned odd = two_bits ^ three_bits ^ four_bits;
        const unsigned key0 = (odd & 0xF) | (three_bits & 0xF) << 4;
        const unsigned key1 = odd >> 4 | (three_bits & 0xF0);
        const __m256i order = _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(kPacking.shuffle[key0]))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kPacking.shuffle[key1])), 1);
        const __m256i packed = _mm256_shuffle_epi8(backwards_utf8(c, u, two, three, four), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kPacking.length[key0]),
                         _mm256_extracti128_si256(packed, 1));
        if (stop == 0) {
            if constexpr (sizeof(Unit) > 1) surrogates.note(c, u);
            out += kPacking.length[key0] + kPacking.length[key1];
            i += 8;
            continue;
        }
        // Only the lanes before the stop are meant.
        const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
        const unsigned before = (1u << at) - 1;
        if constexpr (sizeof(Unit) > 1) surrogates.note(c, u, at);
        out += at + static_cast<unsigned>(__builtin_popcount(two_bits & before) +
                                          __builtin_popcount(three_bits & before) +
                                          __builtin_popcount(four_bits & before));
        return {i + at, out};
    }
}

#include "units/units_to_utf8_driver.inc"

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

template <class Unit>
EncodedLegacy encode_legacy(const Unit* in, std::size_t from, std::size_t n, char* out,
                            LegacyCode* codes, std::size_t room) {
    return detail::unit_kernels().encode_legacy(in, from, n, out, codes, room);
}

#define VORLET_ENCODE_KERNEL(Set, Unit)                                                      \
    template EncodedLegacy detail::encode_kernel<Set>(const Unit*, std::size_t, std::size_t, \
                                                      char*, LegacyCode*, std::size_t);
#define VORLET_ENCODE_KERNELS(Set)          \
    VORLET_ENCODE_KERNEL(Set, std::uint8_t) \
    VORLET_ENCODE_KERNEL(Set, char16_t)     \
    VORLET_ENCODE_KERNEL(Set, char32_t)
VORLET_FOR_EACH_INSTRUCTION_SET(VORLET_ENCODE_KERNELS)
#undef VORLET_ENCODE_KERNELS
#undef VORLET_ENCODE_KERNEL
template EncodedLegacy encode_legacy(const std::uint8_t*, std::size_t, std::size_t, char*,
                                     LegacyCode*, std::size_t);
template EncodedLegacy encode_legacy(const char16_t*, std::size_t, std::size_t, char*, LegacyCode*,
                                     std::size_t);
template EncodedLegacy encode_legacy(const char32_t*, std::size_t, std::size_t, char*, LegacyCode*,
                                     std::size_t);

}  // namespace vorlet
