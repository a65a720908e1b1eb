// count_units: the "§" positions of each block and a running surrogate check, nothing else of
// what summarize_units finds. Wide units are packed down before they are compared, and the
// surrogate check folds into a running minimum that is read once at the end.
#include <cstring>

#include "platform/simd_avx2.h"
#include "platform/simd_sse2.h"
#include "units/kernels.h"
#include "units/unit_codes.h"
#include "units/unit_scan.h"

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

using namespace simd::sse2;

inline std::uint64_t section_bits(V bytes) {
    return bits(eq8(bytes, splat8(0xA7)));
}

// SSE2 has only a signed minimum of words: a surrogate is a word that, flipped so that
// D800..DFFF become the lowest 0x800 signed values, is below -0x8000 + 0x800.
struct Watch {
    V low = splat16(0x7FFF);
    void see(V flipped) { low = min_i16(low, flipped); }
    bool any() const { return bits(lt16(low, splat16(-0x8000 + 0x800))) != 0; }
};

inline std::uint64_t section_mask(const std::uint8_t* p, Watch&) {
    std::uint64_t section = 0;
    for (int k = 0; k < 4; ++k) section |= section_bits(load(p + 16 * k)) << 16 * k;
    return section;
}

// Words pack to bytes with unsigned saturation: only 0xA7 becomes 0xA7.
inline std::uint64_t section_mask(const char16_t* p, Watch& watch) {
    std::uint64_t section = 0;
    const V flip = splat16(0x5800);  // 0xD800 ^ 0x8000
    for (int k = 0; k < 4; ++k) {
        const V a = load(p + 16 * k), b = load(p + 16 * k + 8);
        watch.see(xor_(a, flip));
        watch.see(xor_(b, flip));
        section |= section_bits(packus16(a, b)) << 16 * k;
    }
    return section;
}

// Code points pack to words with signed saturation (0xA7 stays, all above 0x7FFF become
// 0x7FFF) and then to bytes as above. For surrogates they are first moved down by 0xD800, so
// that exactly the surrogates land in 0..0x7FF, which the saturation keeps.
inline std::uint64_t section_mask(const char32_t* p, Watch& watch) {
    std::uint64_t section = 0;
    const V base = splat32(0xD800);
    const V flip = splat16(0x8000);
    for (int k = 0; k < 4; ++k) {
        const V a = load(p + 16 * k), b = load(p + 16 * k + 4);
        const V c = load(p + 16 * k + 8), d = load(p + 16 * k + 12);
        watch.see(xor_(pack32(sub32(a, base), sub32(b, base)), flip));
        watch.see(xor_(pack32(sub32(c, base), sub32(d, base)), flip));
        section |= section_bits(packus16(pack32(a, b), pack32(c, d))) << 16 * k;
    }
    return section;
}

#include "units/unit_count_blocks.inc"

}  // namespace sse2

// ---- AVX2 (where the processor has it) ------------------------------------------------------

VORLET_AVX2_BEGIN

namespace avx2 {

using namespace simd::avx2;

inline std::uint64_t section_bits(V bytes) {
    return bits(eq8(bytes, splat8(0xA7)));
}

// Words xored with 0xD800: a surrogate is one below 0x800.
struct Watch {
    V low;
    // Written out: an implicit constructor would not be compiled for AVX2.
    Watch() : low(splat16(0xFFFF)) {}
    void see(V words) { low = min_u16(low, xor_(words, splat16(0xD800))); }
    bool any() const {
        const V clear = eq16(min_u16(low, splat16(0x800)), splat16(0x800));
        return ~static_cast<std::uint32_t>(bits(clear)) != 0;
    }
};

inline std::uint64_t section_mask(const std::uint8_t* p, Watch&) {
    return section_bits(load(p)) | section_bits(load(p + 32)) << 32;
}

inline std::uint64_t section_mask(const char16_t* p, Watch& watch) {
    std::uint64_t section = 0;
    for (int k = 0; k < 2; ++k) {
        const V a = load(p + 32 * k), b = load(p + 32 * k + 16);
        watch.see(a);
        watch.see(b);
        section |= section_bits(packus16(a, b)) << 32 * k;
    }
    return section;
}

// Code points pack to words with unsigned saturation, exact up to 0xFFFF, which is all that
// both checks look at; then to bytes, where only 0xA7 becomes 0xA7.
inline std::uint64_t section_mask(const char32_t* p, Watch& watch) {
    std::uint64_t section = 0;
    for (int k = 0; k < 2; ++k) {
        const V ab = packus32_halves(load(p + 32 * k), load(p + 32 * k + 8));
        const V cd = packus32_halves(load(p + 32 * k + 16), load(p + 32 * k + 24));
        watch.see(ab);
        watch.see(cd);
        section |= section_bits(in_order(packus16_halves(ab, cd))) << 32 * k;
    }
    return section;
}

#include "units/unit_count_blocks.inc"

}  // namespace avx2

VORLET_AVX2_END

#endif  // __x86_64__

}  // namespace

template <InstructionSet Set, class Unit>
UnitCount detail::count_kernel(const Unit* in, std::size_t n) {
#if defined(__x86_64__)
    if constexpr (Set == InstructionSet::avx2) return avx2::count_blocks(in, n);
    if constexpr (Set == InstructionSet::sse2) return sse2::count_blocks(in, n);
#endif
    return portable::count_blocks(in, n);
}

template <class Unit>
UnitCount count_units(const Unit* in, std::size_t n) {
    return detail::unit_kernels().count(in, n);
}

#define VORLET_COUNT_KERNELS(Set)                                                   \
    template UnitCount detail::count_kernel<Set>(const std::uint8_t*, std::size_t); \
    template UnitCount detail::count_kernel<Set>(const char16_t*, std::size_t);     \
    template UnitCount detail::count_kernel<Set>(const char32_t*, std::size_t);
VORLET_FOR_EACH_INSTRUCTION_SET(VORLET_COUNT_KERNELS)
#undef VORLET_COUNT_KERNELS
template UnitCount count_units(const std::uint8_t*, std::size_t);
template UnitCount count_units(const char16_t*, std::size_t);
template UnitCount count_units(const char32_t*, std::size_t);

}  // namespace vorlet
