// Which units of a block of 64 legacy-code scans drop, shared by the scans of unit_scan.cpp and
// the count of unit_count.cpp so that the rule for "§" has one home.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlet::detail {

// Units a scan looks at at once: one bit each in a 64-bit mask.
inline constexpr std::size_t kBlock = 64;

// The units of a block that are codes: every "§" that is not itself the code character of the
// "§" before it, and the unit after each. `carry` says that unit 0 is such a code character,
// and is set for the next block.
inline std::uint64_t killed_units(std::uint64_t section, std::uint64_t& carry) {
    std::uint64_t active = section;
    // "§§" is rare: only then does a "§" depend on the one before it.
    if ((section & (section << 1 | carry)) != 0) {
        active = 0;
        std::uint64_t blocked = carry;
        for (std::uint64_t m = section; m != 0; m &= m - 1) {
            const std::uint64_t bit = m & (~m + 1);
            if (bit & blocked) continue;
            active |= bit;
            blocked = bit << 1;
        }
    }
    const std::uint64_t killed = active | active << 1 | carry;
    carry = active >> 63;
    return killed;
}

}  // namespace vorlet::detail
