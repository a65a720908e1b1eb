// Every member a component object may hold, in every form of every version, which readings look
// at each, and the member a key names for a reading. The contract's walk and the one-pass reader
// read text, color, the decorations, translate and extra; the game's walk also the other
// contents of its era; the component model every member (what it does not name it keeps as
// data). A member a reading does not look at is ignored, its value unread; of a repeated member
// the last one counts.
#pragma once

#include <algorithm>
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
    // Contents, in the order the game tries them.
    text,
    translate,
    fallback,
    with,
    keybind,
    score,
    selector,
    separator,
    nbt,
    interpret,
    source,
    entity,
    block,
    storage,
    object,
    atlas,
    sprite,
    player,
    hat,
    type,
    // Style.
    color,
    shadow_color,
    bold,
    italic,
    underlined,
    strikethrough,
    obfuscated,
    font,
    insertion,
    click_event,  // 1.21.5 on
    hover_event,
    click_event_camel,  // before
    hover_event_camel,
    // Children.
    extra,
};
inline constexpr std::size_t member_count = static_cast<std::size_t>(Member::extra) + 1;

// The readings of a component object.
enum class Reading : std::uint8_t {
    contract,  // the contract's walk and the one-pass reader
    game,      // the game's walk
    model,     // the component model's reader
};
constexpr std::uint8_t reading_bit(Reading r) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(r));
}

struct MemberRow {
    std::string_view name;
    std::uint8_t readings;  // a bit per Reading that looks at the member
};

inline constexpr std::array<MemberRow, member_count> members = [] {
    constexpr std::uint8_t model = reading_bit(Reading::model);
    constexpr std::uint8_t era = static_cast<std::uint8_t>(reading_bit(Reading::game) | model);
    constexpr std::uint8_t all = static_cast<std::uint8_t>(reading_bit(Reading::contract) | era);
    return std::array<MemberRow, member_count>{{
        {"text", all},           {"translate", all},     {"fallback", era},
        {"with", era},           {"keybind", era},       {"score", era},
        {"selector", era},       {"separator", model},   {"nbt", era},
        {"interpret", model},    {"source", model},      {"entity", model},
        {"block", model},        {"storage", model},     {"object", model},
        {"atlas", model},        {"sprite", model},      {"player", model},
        {"hat", model},          {"type", model},        {"color", all},
        {"shadow_color", model}, {"bold", all},          {"italic", all},
        {"underlined", all},     {"strikethrough", all}, {"obfuscated", all},
        {"font", model},         {"insertion", model},   {"click_event", model},
        {"hover_event", model},  {"clickEvent", model},  {"hoverEvent", model},
        {"extra", all},
    }};
}();

constexpr std::string_view name_of(Member m) {
    return members[static_cast<std::size_t>(m)].name;
}

// The decoration members follow one another in the order of the decorations table.
constexpr Member decoration_member(std::size_t k) {
    return static_cast<Member>(static_cast<std::size_t>(Member::bold) + k);
}
static_assert([] {
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (name_of(decoration_member(k)) != decorations[k].name) return false;
    }
    return true;
}());

namespace detail {

inline constexpr std::size_t longest_member = 13;  // "strikethrough"
inline constexpr std::uint8_t no_member = member_count;

// The most members of a reading that share a name length.
constexpr std::size_t most_of_one_length(Reading r) {
    std::array<std::size_t, longest_member + 1> counts{};
    std::size_t most = 0;
    for (const MemberRow& row : members) {
        if ((row.readings & reading_bit(r)) != 0) most = std::max(most, ++counts[row.name.size()]);
    }
    return most;
}

// The members a reading looks at, by name length, ended by `no_member`.
template <Reading R>
inline constexpr auto members_by_length = [] {
    std::array<std::array<std::uint8_t, most_of_one_length(R) + 1>, longest_member + 1> table{};
    for (auto& row : table) row.fill(no_member);
    for (std::size_t m = 0; m < member_count; ++m) {
        if ((members[m].readings & reading_bit(R)) == 0) continue;
        auto& row = table[members[m].name.size()];
        std::size_t k = 0;
        while (row[k] != no_member) ++k;
        row[k] = static_cast<std::uint8_t>(m);
    }
    return table;
}();

// The member of length L at `p`: compares of known size, which compile to a few loads.
template <Reading R, std::size_t L>
std::optional<Member> member_of_length(const char* p) {
    for (const std::uint8_t m : members_by_length<R>[L]) {
        if (m == no_member) break;
        if (std::memcmp(p, members[m].name.data(), L) == 0) return static_cast<Member>(m);
    }
    return std::nullopt;
}

template <Reading R, std::size_t... L>
std::optional<Member> member_of_lengths(std::string_view key, std::index_sequence<L...>) {
    std::optional<Member> m;
    (void)((key.size() == L && (m = member_of_length<R, L>(key.data()), true)) || ...);
    return m;
}

}  // namespace detail

// The member a key names (exact bytes) that reading R looks at, if any. Keys are told apart by
// their length first.
template <Reading R>
std::optional<Member> member_of(std::string_view key) {
    return detail::member_of_lengths<R>(key,
                                        std::make_index_sequence<detail::longest_member + 1>());
}

}  // namespace vorlet::component
