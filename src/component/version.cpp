/*
 * Turns release names into Version values and back, refusing names outside the supported ranges.
 */
#include "component/version.h"

#include <charconv>

namespace vorlet::component {

std::optional<Version> parse_version(std::string_view name) {
    std::array<std::uint16_t, 3> parts{};
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        if (count == parts.size() || i == name.size()) return std::nullopt;
        const std::size_t start = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        const std::size_t digits = i - start;
        // No sign, no empty part, no leading zero, at most four digits.
        if (digits == 0 || digits > 4 || (digits > 1 && name[start] == '0')) return std::nullopt;
        // Cannot overflow: four digits give at most 9999, which fits 16 bits.
        std::from_chars(name.data() + start, name.data() + i, parts[count++]);
        if (i == name.size()) break;
        if (name[i++] != '.') return std::nullopt;
    }
    if (count < 2) return std::nullopt;
    const Version v{parts[0], parts[1], parts[2]};
    // 1.8 to 1.21.x, then the releases numbered by year.
    const bool classic = v.major == 1 && v.minor <= 21;
    // 1.22 to 25.x lies between the two bounds but is refused by the last test.
    if (v < oldest_version || v > newest_version || !(classic || v.major >= 26)) {
        return std::nullopt;
    }
    return v;
}

std::string version_name(Version v) {
    std::string out = std::to_string(v.major) + '.' + std::to_string(v.minor);
    // "1.21.0" parses too, and comes back as "1.21".
    if (v.patch != 0) out += '.' + std::to_string(v.patch);
    return out;
}

}  // namespace vorlet::component
