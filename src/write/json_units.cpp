// The portable kernels of json_units.h, the tables of every instruction set, and the public
// functions, which call through the table that runs.
#include "write/json_units.h"

#include <array>

#include "write/json_units_impl.h"
#include "write/json_units_kernels.h"

namespace vorlet::json_units {

template <>
detail::Kernels detail::table<InstructionSet::portable>() {
    namespace k = impl::portable;
    // Entries are positional: the set, the measurer, then the writers and the span writers, each
    // by unit width of 1, 2 and 4 bytes. Measuring starts at byte 0 with an empty extent, so the
    // routine for a rest covers the whole string.
    return {InstructionSet::portable,
            [](std::string_view s) { return impl::measure_rest(s, 0, {}); },
            {k::write<std::uint8_t>, k::write<char16_t>, k::write<char32_t>},
            {k::write_spans<std::uint8_t>, k::write_spans<char16_t>, k::write_spans<char32_t>}};
}

const detail::Kernels* detail::kernels(InstructionSet set) {
    // Indexed by InstructionSet.
#if defined(__x86_64__)
    static const std::array tables = {table<InstructionSet::portable>(),
                                      table<InstructionSet::sse2>(), table<InstructionSet::avx2>()};
#else
    static const std::array tables = {table<InstructionSet::portable>()};
#endif
    // can_run is asked before indexing, since a set this build has no table for would index past
    // the end; callers get null instead.
    return can_run(set) ? &tables[static_cast<std::size_t>(set)] : nullptr;
}

const detail::Kernels& detail::kernels() {
    // Chosen on the first call and kept from then on; the result is dereferenced unchecked, so the
    // chosen set must be one that can_run accepts.
    static const Kernels& chosen = *kernels(chosen_instruction_set());
    return chosen;
}

JsonExtent measure(std::string_view s) {
    return detail::kernels().measure(s);
}

template <class Unit>
Writer<Unit> writer() {
    // Returns a plain function pointer, so a caller writing many strings can look it up once.
    return detail::kernels().writer<Unit>();
}

template <class Unit>
void write_spans(const Vorlet& text, Unit* out, std::size_t units) {
    detail::kernels().write_spans(text, out, units);
}

// The header only declares these templates, so a unit type not instantiated here fails to link.
#define VORLET_JSON_UNITS(Unit)     \
    template Writer<Unit> writer(); \
    template void write_spans(const Vorlet&, Unit*, std::size_t);
VORLET_JSON_UNITS(std::uint8_t)
VORLET_JSON_UNITS(char16_t)
VORLET_JSON_UNITS(char32_t)
#undef VORLET_JSON_UNITS

}  // namespace vorlet::json_units
