// The scans of unit_scan.h: the masks of a block of 64 units, for each instruction set, and the
// drivers over them (unit_scan_blocks.inc).
#include "units/unit_scan.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/simd_avx2.h"
#include "platform/simd_sse2.h"
#include "units/kernels.h"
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

using namespace simd::sse2;

inline Masks block_masks(const std::uint8_t* p) {
    Masks m;
    const V section = splat8(0xA7);
    for (int k = 0; k < 4; ++k) {
        const V v = load(p + 16 * k);
        m.section |= bits(eq8(v, section)) << 16 * k;
        m.above_ascii |= bits(v) << 16 * k;
    }
    return m;
}

inline Masks block_masks(const char16_t* p) {
    Masks m;
    for (int k = 0; k < 4; ++k) {
        const V a = load(p + 16 * k), b = load(p + 16 * k + 8);
        const int at = 16 * k;
        m.section |= bits(pack16(eq16_under(a, 0xFFFF, 0xA7), eq16_under(b, 0xFFFF, 0xA7))) << at;
        m.above_ascii |=
            (~bits(pack16(eq16_under(a, 0xFF80, 0), eq16_under(b, 0xFF80, 0))) & 0xFFFF) << at;
        m.above_latin1 |=
            (~bits(pack16(eq16_under(a, 0xFF00, 0), eq16_under(b, 0xFF00, 0))) & 0xFFFF) << at;
        m.surrogate |= bits(pack16(eq16_under(a, 0xF800, 0xD800), eq16_under(b, 0xF800, 0xD800)))
                       << at;
    }
    return m;
}

inline V above(V v, std::uint32_t bound) {
    return gt32(v, splat32(bound));
}

inline Masks block_masks(const char32_t* p) {
    Masks m;
    for (int k = 0; k < 4; ++k) {
        const V a = load(p + 16 * k), b = load(p + 16 * k + 4);
        const V c = load(p + 16 * k + 8), d = load(p + 16 * k + 12);
        const int at = 16 * k;
        auto is = [&](std::uint32_t mask, std::uint32_t value) {
            return bits(pack32to8(eq32_under(a, mask, value), eq32_under(b, mask, value),
                                  eq32_under(c, mask, value), eq32_under(d, mask, value)));
        };
        auto beyond = [&](std::uint32_t bound) {
            return bits(
                pack32to8(above(a, bound), above(b, bound), above(c, bound), above(d, bound)));
        };
        m.section |= is(0xFFFFFFFF, 0xA7) << at;
        m.above_ascii |= beyond(0x7F) << at;
        m.above_latin1 |= beyond(0xFF) << at;
        m.above_bmp |= beyond(0xFFFF) << at;
        m.surrogate |= is(0xFFFFF800, 0xD800) << at;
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

// ---- AVX2 (where the processor has it) ------------------------------------------------------

VORLET_AVX2_BEGIN

namespace avx2 {

using namespace simd::avx2;

inline Masks block_masks(const std::uint8_t* p) {
    Masks m;
    const V section = splat8(0xA7);
    for (int k = 0; k < 2; ++k) {
        const V v = load(p + 32 * k);
        m.section |= bits(eq8(v, section)) << 32 * k;
        m.above_ascii |= bits(v) << 32 * k;
    }
    return m;
}

inline Masks block_masks(const char16_t* p) {
    Masks m;
    for (int k = 0; k < 2; ++k) {
        const V a = load(p + 32 * k), b = load(p + 32 * k + 16);
        const int at = 32 * k;
        m.section |= bits(pack16(eq16_under(a, 0xFFFF, 0xA7), eq16_under(b, 0xFFFF, 0xA7))) << at;
        m.above_ascii |=
            (~bits(pack16(eq16_under(a, 0xFF80, 0), eq16_under(b, 0xFF80, 0))) & 0xFFFFFFFF) << at;
        m.above_latin1 |=
            (~bits(pack16(eq16_under(a, 0xFF00, 0), eq16_under(b, 0xFF00, 0))) & 0xFFFFFFFF) << at;
        m.surrogate |= bits(pack16(eq16_under(a, 0xF800, 0xD800), eq16_under(b, 0xF800, 0xD800)))
                       << at;
    }
    return m;
}

// Code points packed down to bytes before they are compared: 32 units take four packs to words
// and two to bytes, of the code points and of them shifted right by 8, and then each mask is one
// or two compares of bytes, where comparing the 32-bit lanes would take four each.
inline Masks block_masks(const char32_t* p) {
    Masks m;
    for (int k = 0; k < 2; ++k) {
        const V a = load(p + 32 * k), b = load(p + 32 * k + 8);
        const V c = load(p + 32 * k + 16), d = load(p + 32 * k + 24);
        // min(u, 0xFF) and min(u >> 8, 0xFF) as bytes; (u >> 8) as words (at most 0x10FF).
        const V ab = packus32_halves(a, b), cd = packus32_halves(c, d);
        const V high_ab = packus32_halves(shift_right32<8>(a), shift_right32<8>(b));
        const V high_cd = packus32_halves(shift_right32<8>(c), shift_right32<8>(d));
        const V latin1 = splat16(0xFF);
        const V low = in_order(packus16_halves(min_u16(ab, latin1), min_u16(cd, latin1)));
        const V high = in_order(packus16_halves(high_ab, high_cd));
        const V beyond = in_order(pack16_halves(gt16(high_ab, latin1), gt16(high_cd, latin1)));
        const int at = 32 * k;
        m.section |= bits(eq8(low, splat8(0xA7))) << at;
        m.above_ascii |= bits(low) << at;
        m.above_latin1 |= (~bits(eq8(high, zero())) & 0xFFFFFFFF) << at;
        m.above_bmp |= bits(beyond) << at;
        m.surrogate |= bits(eq8(and_(high, splat8(0xF8)), splat8(0xD8))) << at;
    }
    return m;
}

// Where the output has room for whole groups: eight units at a time without a branch on where
// the codes fall, each group's kept units compressed to its front and stored whole; the next
// group overwrites the excess.
template <class Unit, class Out>
inline Out* write_kept(const Unit* block, const Unit* room_end, std::uint64_t kept, Out* out,
                       Out* end) {
    if constexpr (std::is_same_v<Unit, Out>) {
        // A group stores 8 units, so the output needs that much room past the kept ones.
        if (static_cast<std::size_t>(end - out) >= kBlock + 8) {
            for (std::size_t g = 0; g < kBlock; g += 8) {
                out = compress8(block + g, static_cast<unsigned>(kept >> g) & 0xFF, out);
            }
            return out;
        }
    }
    return write_runs(block, room_end, kept, out, end);
}

#include "units/unit_scan_blocks.inc"

}  // namespace avx2

VORLET_AVX2_END

#endif  // __x86_64__

}  // namespace

// Each instruction set's kernels, its namespace's drivers.
template <InstructionSet Set, class Unit>
UnitSummary detail::summarize_kernel(const Unit* in, std::size_t n) {
#if defined(__x86_64__)
    if constexpr (Set == InstructionSet::avx2) return avx2::summarize_blocks(in, n);
    if constexpr (Set == InstructionSet::sse2) return sse2::summarize_blocks(in, n);
#endif
    return portable::summarize_blocks(in, n);
}

template <InstructionSet Set, class Unit, class Out>
std::size_t detail::strip_kernel(const Unit* in, std::size_t n, Out* out, std::size_t room) {
#if defined(__x86_64__)
    if constexpr (Set == InstructionSet::avx2) return avx2::strip_blocks(in, n, out, room);
    if constexpr (Set == InstructionSet::sse2) return sse2::strip_blocks(in, n, out, room);
#endif
    return portable::strip_blocks(in, n, out, room);
}

template <class Unit>
UnitSummary summarize_units(const Unit* in, std::size_t n) {
    return detail::unit_kernels().summarize(in, n);
}

template <class Unit, class Out>
std::size_t strip_units(const Unit* in, std::size_t n, Out* out, std::size_t room) {
    return detail::unit_kernels().strip(in, n, out, room);
}

// Every unit width, and every narrowing that a result of the narrowest kind can need.
#define VORLET_STRIP(Unit, Out) \
    template std::size_t strip_units(const Unit*, std::size_t, Out*, std::size_t);
#define VORLET_STRIP_KERNEL(Set, Unit, Out) \
    template std::size_t detail::strip_kernel<Set>(const Unit*, std::size_t, Out*, std::size_t);
#define VORLET_SCAN_KERNELS(Set)                                                          \
    template UnitSummary detail::summarize_kernel<Set>(const std::uint8_t*, std::size_t); \
    template UnitSummary detail::summarize_kernel<Set>(const char16_t*, std::size_t);     \
    template UnitSummary detail::summarize_kernel<Set>(const char32_t*, std::size_t);     \
    VORLET_STRIP_KERNEL(Set, std::uint8_t, std::uint8_t)                                  \
    VORLET_STRIP_KERNEL(Set, char16_t, std::uint8_t)                                      \
    VORLET_STRIP_KERNEL(Set, char16_t, char16_t)                                          \
    VORLET_STRIP_KERNEL(Set, char32_t, std::uint8_t)                                      \
    VORLET_STRIP_KERNEL(Set, char32_t, char16_t)                                          \
    VORLET_STRIP_KERNEL(Set, char32_t, char32_t)
VORLET_FOR_EACH_INSTRUCTION_SET(VORLET_SCAN_KERNELS)
template UnitSummary summarize_units(const std::uint8_t*, std::size_t);
template UnitSummary summarize_units(const char16_t*, std::size_t);
template UnitSummary summarize_units(const char32_t*, std::size_t);
VORLET_STRIP(std::uint8_t, std::uint8_t)
VORLET_STRIP(char16_t, std::uint8_t)
VORLET_STRIP(char16_t, char16_t)
VORLET_STRIP(char32_t, std::uint8_t)
VORLET_STRIP(char32_t, char16_t)
VORLET_STRIP(char32_t, char32_t)
#undef VORLET_SCAN_KERNELS
#undef VORLET_STRIP_KERNEL
#undef VORLET_STRIP

}  // namespace vorlet
