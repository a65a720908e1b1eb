// measure_utf8 for each instruction set: continuation bytes counted and the largest byte found a
// vector at a time (utf8_to_units_measure.inc), or a byte at a time.
#include "units/utf8_to_units.h"

#include <algorithm>

#include "platform/simd_avx2.h"
#include "platform/simd_sse2.h"
#include "units/kernels.h"

namespace vorlet {
namespace {

namespace portable {

units::Extent measure_bytes(std::string_view s) {
    std::size_t continuation = 0;
    unsigned char widest = 0;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        widest = std::max(widest, b);
        continuation += utf8::is_continuation(b);
    }
    return units::utf8_extent(s.size(), continuation, widest);
}

}  // namespace portable

#if defined(__x86_64__)

namespace sse2 {
using namespace simd::sse2;
#include "units/utf8_to_units_measure.inc"
}  // namespace sse2

VORLET_AVX2_BEGIN
namespace avx2 {
using namespace simd::avx2;
#include "units/utf8_to_units_measure.inc"
}  // namespace avx2
VORLET_AVX2_END

#endif  // __x86_64__

}  // namespace

template <InstructionSet Set>
units::Extent detail::measure_utf8_kernel(std::string_view s) {
#if defined(__x86_64__)
    if constexpr (Set == InstructionSet::avx2) return avx2::measure_blocks(s);
    if constexpr (Set == InstructionSet::sse2) return sse2::measure_blocks(s);
#endif
    return portable::measure_bytes(s);
}

units::Extent units::measure_utf8(std::string_view s) {
    return vorlet::detail::unit_kernels().measure_utf8(s);
}

#define VORLET_MEASURE_KERNEL(Set) \
    template units::Extent detail::measure_utf8_kernel<Set>(std::string_view);
VORLET_FOR_EACH_INSTRUCTION_SET(VORLET_MEASURE_KERNEL)
#undef VORLET_MEASURE_KERNEL

}  // namespace vorlet
