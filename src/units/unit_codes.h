// Which units of a block legacy-code scans drop, shared by the scans of unit_scan.cpp, the count
// of unit_count.cpp and the transcoder of units_to_utf8.cpp, so that the rule for "§" has one
// home.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlet::detail {

// Units a scan looks at at once: one bit each in a 64-bit mask.
inline constexpr std::size_t kBlock = 64;

// The "§" units of a block of `Width` bits, `Stride` bits a unit (the lowest of which is set in
// `section` where the unit is a "§"), that begin codes: every "§" that is not itself the code
// character of the "§" before it. `carry` says that unit 0 is such a code character, and is set
// for the next block.
template <std::size_t Width = kBlock, unsigned Stride = 1>
constexpr std::uint64_t code_starts(std::uint64_t section, std::uint64_t& carry) {
    std::uint64_t active = section;
    // "§§" is rare: only then does a "§" depend on the one before it.
    if ((section & (section << Stride | carry)) != 0) {
        active = 0;
        std::uint64_t blocked = carry;
        for (std::uint64_t m = section; m != 0; m &= m - 1) {
            const std::uint64_t bit = m & (~m + 1);
            if (bit & blocked) continue;
            active |= bit;
            blocked = bit << Stride;
        }
    }
    carry = active >> (Width - Stride) & 1;
    return active;
}

// The units of a block that are codes: each "§" that begins one, and the unit after it.
constexpr std::uint64_t killed_units(std::uint64_t section, std::uint64_t& carry) {
    const std::uint64_t first = carry;
    const std::uint64_t active = code_starts(section, carry);
    return active | active << 1 | first;
}

}  // namespace vorlet::detail
