// The members a component is written with, in the one order every writer uses: contents, then
// style, then the members the model keeps unread, then the children.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/text.h"

namespace vorlet::component::detail {

enum class Member : std::uint8_t {
    text,
    translate,
    fallback,
    with,
    keybind,
    score,
    selector,
    nbt,
    interpret,
    nbt_source,  // block, entity or storage
    source,
    separator,
    atlas,
    sprite,
    player,
    hat,
    color,
    shadow_color,
    first_decoration,  // the decorations, in the order of their table
    font = static_cast<std::uint8_t>(first_decoration) + decorations.size(),
    insertion,
    click,
    hover,
    unknown,  // the kept members, as read
    extra,
    count,
};

inline constexpr std::size_t member_count = static_cast<std::size_t>(Member::count);

// Each member's keys: most have one; the source's key names the source and the events' keys
// follow the version (the older spelling first).
struct MemberKeys {
    std::string_view key;
    std::string_view alternative = {};
    std::string_view third = {};
};

inline constexpr std::array<MemberKeys, member_count> member_keys = [] {
    std::array<MemberKeys, member_count> t{};
    const auto set = [&t](Member m, MemberKeys k) { t[static_cast<std::size_t>(m)] = k; };
    set(Member::text, {"text"});
    set(Member::translate, {"translate"});
    set(Member::fallback, {"fallback"});
    set(Member::with, {"with"});
    set(Member::keybind, {"keybind"});
    set(Member::score, {"score"});
    set(Member::selector, {"selector"});
    set(Member::nbt, {"nbt"});
    set(Member::interpret, {"interpret"});
    set(Member::nbt_source, {"block", "entity", "storage"});
    set(Member::source, {"source"});
    set(Member::separator, {"separator"});
    set(Member::atlas, {"atlas"});
    set(Member::sprite, {"sprite"});
    set(Member::player, {"player"});
    set(Member::hat, {"hat"});
    set(Member::color, {"color"});
    set(Member::shadow_color, {"shadow_color"});
    for (std::size_t d = 0; d < decorations.size(); ++d) {
        t[static_cast<std::size_t>(Member::first_decoration) + d] = {decorations[d].name};
    }
    set(Member::font, {"font"});
    set(Member::insertion, {"insertion"});
    set(Member::click, {"clickEvent", "click_event"});
    set(Member::hover, {"hoverEvent", "hover_event"});
    set(Member::extra, {"extra"});
    return t;
}();

// Whether a kept member would clash with what the model writes: any key of the table, and the
// kind's "type" and "object" (which name contents the model already writes), so that a kept
// copy never contradicts or repeats a member.
constexpr bool is_written_key(std::string_view key) {
    if (key == "type" || key == "object") return true;
    for (const MemberKeys& k : member_keys) {
        if (key == k.key || key == k.alternative || key == k.third) return !key.empty();
    }
    return false;
}

}  // namespace vorlet::component::detail
