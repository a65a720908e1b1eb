// The kernels over fixed-width units, one table per instruction set: the scan, strip and count
// of legacy codes (unit_scan.cpp, unit_count.cpp), the transcoders to UTF-8 (units_to_utf8.cpp)
// and the measure of UTF-8 as units (utf8_to_units.cpp). The public functions of those headers
// call through the table that runs, chosen once; the families define their kernels for every
// instruction set with the primitives of units/simd_<set>.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "platform/cpu.h"
#include "units/unit_scan.h"
#include "units/units_to_utf8.h"
#include "units/utf8_to_units.h"

namespace vorlet::detail {

template <class Unit>
using SummarizeKernel = UnitSummary (*)(const Unit* in, std::size_t n);
template <class Unit>
using CountKernel = UnitCount (*)(const Unit* in, std::size_t n);
template <class Unit, class Out>
using StripKernel = std::size_t (*)(const Unit* in, std::size_t n, Out* out, std::size_t room);
template <class Unit>
using EncodeKernel = EncodedLegacy (*)(const Unit* in, std::size_t from, std::size_t n, char* out,
                                       LegacyCode* codes, std::size_t room);
template <class Unit>
using Utf8Kernel = EncodedUtf8 (*)(const Unit* in, std::size_t n, char* out);
using MeasureUtf8Kernel = units::Extent (*)(std::string_view s);

// One kernel per unit width.
template <template <class> class Kernel>
using ByUnit = std::tuple<Kernel<std::uint8_t>, Kernel<char16_t>, Kernel<char32_t>>;

struct UnitKernels {
    InstructionSet set;
    ByUnit<SummarizeKernel> summarizers;
    ByUnit<CountKernel> counters;
    // Every narrowing that a result of the narrowest kind can need.
    std::tuple<StripKernel<std::uint8_t, std::uint8_t>, StripKernel<char16_t, std::uint8_t>,
               StripKernel<char16_t, char16_t>, StripKernel<char32_t, std::uint8_t>,
               StripKernel<char32_t, char16_t>, StripKernel<char32_t, char32_t>>
        strippers;
    ByUnit<EncodeKernel> encoders;
    ByUnit<Utf8Kernel> utf8_encoders;
    MeasureUtf8Kernel measurer;

    // The functions of unit_scan.h, units_to_utf8.h and utf8_to_units.h.
    template <class Unit>
    UnitSummary summarize(const Unit* in, std::size_t n) const {
        return std::get<SummarizeKernel<Unit>>(summarizers)(in, n);
    }
    template <class Unit>
    UnitCount count(const Unit* in, std::size_t n) const {
        return std::get<CountKernel<Unit>>(counters)(in, n);
    }
    template <class Unit, class Out>
    std::size_t strip(const Unit* in, std::size_t n, Out* out, std::size_t room) const {
        return std::get<StripKernel<Unit, Out>>(strippers)(in, n, out, room);
    }
    template <class Unit>
    EncodedLegacy encode_legacy(const Unit* in, std::size_t from, std::size_t n, char* out,
                                LegacyCode* codes, std::size_t room) const {
        return std::get<EncodeKernel<Unit>>(encoders)(in, from, n, out, codes, room);
    }
    template <class Unit>
    EncodedUtf8 encode_utf8(const Unit* in, std::size_t n, char* out) const {
        return std::get<Utf8Kernel<Unit>>(utf8_encoders)(in, n, out);
    }
    units::Extent measure_utf8(std::string_view s) const { return measurer(s); }
};

// The table of chosen_instruction_set(), looked up at the first call.
const UnitKernels& unit_kernels();
// The table of `set`; nullptr where this build or processor cannot run it.
const UnitKernels* unit_kernels(InstructionSet set);

// The kernels behind the tables: each family defines them for every instruction set of
// built_instruction_sets(), for every unit width (and narrowing) above.
template <InstructionSet Set, class Unit>
UnitSummary summarize_kernel(const Unit* in, std::size_t n);
template <InstructionSet Set, class Unit>
UnitCount count_kernel(const Unit* in, std::size_t n);
template <InstructionSet Set, class Unit, class Out>
std::size_t strip_kernel(const Unit* in, std::size_t n, Out* out, std::size_t room);
template <InstructionSet Set, class Unit>
EncodedLegacy encode_kernel(const Unit* in, std::size_t from, std::size_t n, char* out,
                            LegacyCode* codes, std::size_t room);
template <InstructionSet Set, class Unit>
EncodedUtf8 utf8_kernel(const Unit* in, std::size_t n, char* out);
template <InstructionSet Set>
units::Extent measure_utf8_kernel(std::string_view s);

}  // namespace vorlet::detail

// X(set) for every instruction set of built_instruction_sets(): the explicit instantiations of
// each family's kernels.
#if defined(__x86_64__)
#define VORLET_FOR_EACH_INSTRUCTION_SET(X) \
    X(::vorlet::InstructionSet::portable)  \
    X(::vorlet::InstructionSet::sse2) X(::vorlet::InstructionSet::avx2)
#else
#define VORLET_FOR_EACH_INSTRUCTION_SET(X) X(::vorlet::InstructionSet::portable)
#endif
