// For tests and fuzz targets only: the tables of kernels by name, so that every instruction set
// this processor runs is held to the others whatever table the process has chosen.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cpu.h"
#include "units/kernels.h"

namespace vorlet::testing {

// The names of every table this build has ("portable", "sse2", "avx2"), runnable here or not.
inline std::vector<std::string_view> kernel_names() {
    std::vector<std::string_view> names;
    for (const InstructionSet set : built_instruction_sets()) names.push_back(name_of(set));
    return names;
}

// The table of units/kernels.h named `name`; nullptr where this build or processor lacks it.
inline const detail::UnitKernels* unit_kernels(std::string_view name) {
    const std::optional<InstructionSet> set = instruction_set_named(name);
    return set ? detail::unit_kernels(*set) : nullptr;
}

}  // namespace vorlet::testing
