// Legacy-code scans over text held as fixed-width code points (one 1-, 2- or 4-byte unit per
// scalar value, as interpreters keep strings): counting, stripping, and what a result string
// needs to be made at its exact size and kind before it is written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlet {

// What strip_codes would keep of a text, found in one pass.
struct UnitSummary {
    std::size_t visible = 0;  // units kept
    // The bound of the widest unit kept: 0x7F, 0xFF, 0xFFFF or 0x10FFFF, so a string made for
    // it is of the narrowest kind that holds the result.
    char32_t max_kept = 0x7F;
    bool surrogate = false;  // a unit D800..DFFF anywhere, kept or not
    // Of the whole text, codes included: its "§" units, and a bound of its UTF-8 size (exact
    // but for U+0100..U+07FF, counted at three bytes).
    std::size_t sections = 0;
    std::size_t utf8_bound = 0;
};

// `Unit` is std::uint8_t, char16_t or char32_t throughout. A "§" (U+00A7) and the unit after it
// are a code and not kept; a "§" that is itself such a unit is no code; a trailing lone "§" is
// not kept. Blocks of 64 units at a time, with the kernels of units/kernels.h.
template <class Unit>
UnitSummary summarize_units(const Unit* in, std::size_t n);

// What count_visible_chars needs of a text, in a pass that finds nothing else (unit_count.cpp):
// the units strip_units keeps, and whether any unit is a surrogate.
struct UnitCount {
    std::size_t visible = 0;
    bool surrogate = false;
};
template <class Unit>
UnitCount count_units(const Unit* in, std::size_t n);

// Writes the kept units to `out`, narrowed to `Out` (which must hold every kept unit: see
// UnitSummary::max_kept), and returns how many were written. `out` has room for `room` units,
// at least the kept ones; all of them may be written to.
template <class Unit, class Out>
std::size_t strip_units(const Unit* in, std::size_t n, Out* out, std::size_t room);

}  // namespace vorlet
