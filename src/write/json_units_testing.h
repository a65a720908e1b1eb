// For tests and fuzz targets only: the tables of json_units_kernels.h by name (the names of
// units/kernels_testing.h), so that every instruction set this processor runs is held to the
// others whatever table the process has chosen.
#pragma once

#include <string_view>

#include "units/kernels_testing.h"
#include "write/json_units_kernels.h"

namespace vorlet::testing {

// nullptr where this build or processor lacks the table.
inline const json_units::detail::Kernels* json_unit_kernels(std::string_view name) {
    const std::optional<InstructionSet> set = instruction_set_named(name);
    return set ? json_units::detail::kernels(*set) : nullptr;
}

}  // namespace vorlet::testing
