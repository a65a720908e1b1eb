/*
 * Settles which kernels this process runs and keeps the answer. The first call to
 * chosen_instruction_set runs choose, which tests the built sets through can_run and lets the
 * environment override the result. Both the choice and the processor's features sit in
 * function-local statics, so later changes to the environment have no effect.
 */
#include "platform/cpu.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vorlet {
namespace {

#if defined(__x86_64__)
constexpr std::array kBuilt = {InstructionSet::portable, InstructionSet::sse2,
                               InstructionSet::avx2};
#else
constexpr std::array kBuilt = {InstructionSet::portable};
#endif

// Indexed by the enum's value, so the order must match InstructionSet.
constexpr std::array<std::string_view, 3> kNames = {"portable", "sse2", "avx2"};

// What the processor has, looked at once.
struct Features {
    bool avx2 = false;
    Features() {
#if defined(__x86_64__)
        // Fills the data __builtin_cpu_supports reads, which may not be set yet during static
        // initialization.
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
    }
};
const Features& features() {
    static const Features f;
    return f;
}

bool is_built(InstructionSet set) {
    return std::find(kBuilt.begin(), kBuilt.end(), set) != kBuilt.end();
}

InstructionSet choose() {
    InstructionSet best = InstructionSet::portable;
    for (const InstructionSet set : kBuilt) {
        // The last runnable entry wins, so kBuilt must go from plainest to widest.
        if (can_run(set)) best = set;
    }
    if (const char* forced = std::getenv("VORLET_KERNELS")) {
        const std::optional<InstructionSet> named = instruction_set_named(forced);
        // An unknown or unrunnable name falls back silently: avx2 on an x86-64 processor without
        // it gives sse2.
        if (named && can_run(*named)) return *named;
    }
    return best;
}

}  // namespace

std::span<const InstructionSet> built_instruction_sets() {
    return kBuilt;
}

std::string_view name_of(InstructionSet set) {
    return kNames[static_cast<std::size_t>(set)];
}

std::optional<InstructionSet> instruction_set_named(std::string_view name) {
    for (const InstructionSet set : kBuilt) {
        if (name_of(set) == name) return set;
    }
    return std::nullopt;
}

bool can_run(InstructionSet set) {
    return is_built(set) && (set != InstructionSet::avx2 || features().avx2);
}

InstructionSet chosen_instruction_set() {
    static const InstructionSet chosen = choose();
    return chosen;
}

}  // namespace vorlet
