// The members a component object may hold, in every form of every version, and the member a
// key names. The model's reader gathers an object's members by this table; what it does not
// name is kept as data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "model/text.h"

namespace vorlet::component::detail {

enum class Field : std::uint8_t {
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
inline constexpr std::size_t field_count = static_cast<std::size_t>(Field::extra) + 1;

inline constexpr std::array<std::string_view, field_count> field_names = {
    "text",        "translate",     "fallback",   "with",         "keybind",   "score",
    "selector",    "separator",     "nbt",        "interpret",    "source",    "entity",
    "block",       "storage",       "object",     "atlas",        "sprite",    "player",
    "hat",         "type",          "color",      "shadow_color", "bold",      "italic",
    "underlined",  "strikethrough", "obfuscated", "font",         "insertion", "click_event",
    "hover_event", "clickEvent",    "hoverEvent", "extra",
};

// The decoration members follow one another in the order of the decorations table.
constexpr Field decoration_field(std::size_t k) {
    return static_cast<Field>(static_cast<std::size_t>(Field::bold) + k);
}
static_assert([] {
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (field_names[static_cast<std::size_t>(decoration_field(k))] != decorations[k].name) {
            return false;
        }
    }
    return true;
}());

inline constexpr std::size_t longest_field = 13;  // "strikethrough"
inline constexpr std::uint8_t no_field = field_count;

// The fields of each name length: at most six share one.
inline constexpr auto fields_by_length = [] {
    std::array<std::array<std::uint8_t, 7>, longest_field + 1> table{};
    for (auto& row : table) row.fill(no_field);
    for (std::size_t f = 0; f < field_count; ++f) {
        auto& row = table[field_names[f].size()];
        std::size_t k = 0;
        while (row[k] != no_field) ++k;
        row[k] = static_cast<std::uint8_t>(f);
    }
    return table;
}();

// The field of length L at `p`: compares of known size, which compile to a few loads.
template <std::size_t L>
std::optional<Field> field_of_length(const char* p) {
    for (const std::uint8_t f : fields_by_length[L]) {
        if (f == no_field) break;
        if (std::memcmp(p, field_names[f].data(), L) == 0) return static_cast<Field>(f);
    }
    return std::nullopt;
}

template <std::size_t... L>
std::optional<Field> field_of(std::string_view key, std::index_sequence<L...>) {
    std::optional<Field> f;
    (void)((key.size() == L && (f = field_of_length<L>(key.data()), true)) || ...);
    return f;
}

// The field a key names (exact bytes), if any: told apart by length first.
inline std::optional<Field> field_of(std::string_view key) {
    return field_of(key, std::make_index_sequence<longest_field + 1>());
}

}  // namespace vorlet::component::detail
