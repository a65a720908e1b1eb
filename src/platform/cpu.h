// The instruction sets that the kernels are built for, and the one this process runs: the
// processor is looked at once, and every table of kernels (units/kernels.h,
// write/json_units_kernels.h) is chosen by the same answer.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorlet {

// Each has a table of kernels; portable is plain C++ and runs anywhere, the others only on x86-64
// (SSE2 on every such processor, AVX2 where the processor has it, popcnt, BMI1 and BMI2).
enum class InstructionSet : unsigned char { portable, sse2, avx2 };

// Every instruction set this build has kernels for, the plainest first.
std::span<const InstructionSet> built_instruction_sets();
std::string_view name_of(InstructionSet set);
std::optional<InstructionSet> instruction_set_named(std::string_view name);

// Whether this processor runs the kernels of `set`.
bool can_run(InstructionSet set);

// The instruction set whose kernels run: the widest this processor has, unless the environment
// variable VORLET_KERNELS names another that it runs (e.g. VORLET_KERNELS=sse2, so that a whole
// test or fuzzing run covers that table on any machine). Decided at the first call.
InstructionSet chosen_instruction_set();

}  // namespace vorlet
