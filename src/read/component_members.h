// The members of a component object that the readings look at, and the member a key names.
// The game's walk reads them all; the contract's reads text, color, the decorations, translate
// and extra. Any other member is ignored, its value unread; of a repeated member the last one
// counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "model/text.h"

namespace vorlet::component {

enum class Member : std::uint8_t {
    color,
    bold,
    italic,
    underlined,
    strikethrough,
    obfuscated,
    text,
    translate,
    fallback,
    with,
    keybind,
    score,
    selector,
    nbt,
    extra,
};
inline constexpr std::size_t member_count = static_cast<std::size_t>(Member::extra) + 1;

inline constexpr std::array<std::string_view, member_count> member_names = {
    "color",      "bold",  "italic",    "underlined", "strikethrough",
    "obfuscated", "text",  "translate", "fallback",   "with",
    "keybind",    "score", "selector",  "nbt",        "extra",
};

// The decoration members follow "color" in the order of the decorations table.
constexpr Member decoration_member(std::size_t k) {
    return static_cast<Member>(static_cast<std::size_t>(Member::bold) + k);
}
static_assert([] {
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (member_names[static_cast<std::size_t>(decoration_member(k))] != decorations[k].name) {
            return false;
        }
    }
    return true;
}());

namespace detail {

inline constexpr std::size_t longest_member = 13;  // "strikethrough"
inline constexpr std::uint8_t no_member = member_count;

// The members of each name length, told apart by their length first: at most three share one.
inline constexpr auto members_by_length = [] {
    std::array<std::array<std::uint8_t, 4>, longest_member + 1> table{};
    for (auto& row : table) row.fill(no_member);
    for (std::size_t m = 0; m < member_count; ++m) {
        auto& row = table[member_names[m].size()];
        std::size_t k = 0;
        while (row[k] != no_member) ++k;
        row[k] = static_cast<std::uint8_t>(m);
    }
    return table;
}();

// The member of length L at `p`: a compare of known size, which compiles to a few loads.
template <std::size_t L>
std::optional<Member> member_of_length(const char* p) {
    for (const std::uint8_t m : members_by_length[L]) {
        if (m == no_member) break;
        if (std::memcmp(p, member_names[m].data(), L) == 0) return static_cast<Member>(m);
    }
    return std::nullopt;
}

template <std::size_t... L>
std::optional<Member> member_of(std::string_view key, std::index_sequence<L...>) {
    std::optional<Member> m;
    (void)((key.size() == L && (m = member_of_length<L>(key.data()), true)) || ...);
    return m;
}

}  // namespace detail

// The member a key names (exact bytes), if any. Keys are told apart by their length first.
inline std::optional<Member> member_of(std::string_view key) {
    return detail::member_of(key, std::make_index_sequence<detail::longest_member + 1>());
}

}  // namespace vorlet::component
