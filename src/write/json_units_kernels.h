// The kernels of json_units.h, one table per instruction set: the measure, the writer of a text
// and the writer of a whole text's JSON, for every unit width. The table that runs is
// the one of chosen_instruction_set() (units/cpu.h), as for the kernels of units/kernels.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/text.h"
#include "platform/cpu.h"
#include "units/kernels.h"
#include "write/json_units.h"

namespace vorlet::json_units::detail {

using MeasureKernel = JsonExtent (*)(std::string_view s);
template <class Unit>
using SpansKernel = void (*)(const Vorlet& text, Unit* out, std::size_t units);

struct Kernels {
    InstructionSet set;
    MeasureKernel measure;
    vorlet::detail::ByUnit<Writer> writers;
    vorlet::detail::ByUnit<SpansKernel> span_writers;

    template <class Unit>
    Writer<Unit> writer() const {
        return std::get<Writer<Unit>>(writers);
    }
    template <class Unit>
    void write_spans(const Vorlet& text, Unit* out, std::size_t units) const {
        std::get<SpansKernel<Unit>>(span_writers)(text, out, units);
    }
};

// The table of chosen_instruction_set(), looked up at the first call.
const Kernels& kernels();
// The table of `set`; nullptr where this build or processor cannot run it.
const Kernels* kernels(InstructionSet set);

// Each instruction set's table, made where its kernels are (json_units.cpp: portable;
// json_units_x86.cpp: SSE2 and AVX2).
template <InstructionSet Set>
Kernels table();

}  // namespace vorlet::json_units::detail
