/*
 * Builds one constant table of kernel pointers per instruction set at compile time and hands out
 * the one to call through, either by set or as the process-wide choice.
 */
#include "units/kernels.h"

#include <array>

namespace vorlet::detail {
namespace {

using IS = InstructionSet;
using u8 = std::uint8_t;

template <IS Set>
constexpr UnitKernels table() {
    // Filled by position, so the groups must follow the member order of UnitKernels.
    return {
        Set,
        {summarize_kernel<Set, u8>, summarize_kernel<Set, char16_t>,
         summarize_kernel<Set, char32_t>},
        {count_kernel<Set, u8>, count_kernel<Set, char16_t>, count_kernel<Set, char32_t>},
        {strip_kernel<Set, u8, u8>, strip_kernel<Set, char16_t, u8>,
         strip_kernel<Set, char16_t, char16_t>, strip_kernel<Set, char32_t, u8>,
         strip_kernel<Set, char32_t, char16_t>, strip_kernel<Set, char32_t, char32_t>},
        {encode_kernel<Set, u8>, encode_kernel<Set, char16_t>, encode_kernel<Set, char32_t>},
        {utf8_kernel<Set, u8>, utf8_kernel<Set, char16_t>, utf8_kernel<Set, char32_t>},
        measure_utf8_kernel<Set>,
    };
}

// Indexed by InstructionSet.
#if defined(__x86_64__)
constexpr std::array kTables = {table<IS::portable>(), table<IS::sse2>(), table<IS::avx2>()};
#else
constexpr std::array kTables = {table<IS::portable>()};
#endif

}  // namespace

const UnitKernels* unit_kernels(InstructionSet set) {
    // The check guards the index: without __x86_64__ the array holds one table, and sse2 or avx2
    // would read past it.
    return can_run(set) ? &kTables[static_cast<std::size_t>(set)] : nullptr;
}

const UnitKernels& unit_kernels() {
    // Initialized once, even under concurrent first calls; the chosen set must pass can_run, since
    // the pointer is dereferenced unchecked.
    static const UnitKernels& chosen = *unit_kernels(chosen_instruction_set());
    return chosen;
}

}  // namespace vorlet::detail
