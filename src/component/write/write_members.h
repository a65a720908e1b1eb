// The members a component is written with, in the one order every writer uses: contents, then
// style, then the members the model keeps unread, then the children.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "component/component.h"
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

// Each member's keys and the kinds of component that write it. Most have one key; the
// source's key names the source and the events' keys follow the version (the older spelling
// first). Style, kept members and children belong to every kind.
struct MemberRow {
    std::string_view key;
    std::string_view alternative = {};
    std::string_view third = {};
    std::uint8_t kinds = 0;  // a bit per Kind
};

constexpr std::uint8_t kind_bit(Kind k) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(k));
}
inline constexpr std::uint8_t all_kinds = 0x7F;

inline constexpr std::array<MemberRow, member_count> member_rows = [] {
    std::array<MemberRow, member_count> t{};
    const auto set = [&t](Member m, MemberRow r) { t[static_cast<std::size_t>(m)] = r; };
    constexpr std::uint8_t translatable = kind_bit(Kind::translatable);
    constexpr std::uint8_t nbt = kind_bit(Kind::nbt);
    constexpr std::uint8_t object = kind_bit(Kind::object);
    // An object's stand-in, where the release has no objects, is text.
    set(Member::text, {"text", {}, {}, static_cast<std::uint8_t>(kind_bit(Kind::text) | object)});
    set(Member::translate, {"translate", {}, {}, translatable});
    set(Member::fallback, {"fallback", {}, {}, translatable});
    set(Member::with, {"with", {}, {}, translatable});
    set(Member::keybind, {"keybind", {}, {}, kind_bit(Kind::keybind)});
    set(Member::score, {"score", {}, {}, kind_bit(Kind::score)});
    set(Member::selector, {"selector", {}, {}, kind_bit(Kind::selector)});
    set(Member::nbt, {"nbt", {}, {}, nbt});
    set(Member::interpret, {"interpret", {}, {}, nbt});
    set(Member::nbt_source, {"block", "entity", "storage", nbt});
    set(Member::source, {"source", {}, {}, nbt});
    set(Member::separator,
        {"separator", {}, {}, static_cast<std::uint8_t>(kind_bit(Kind::selector) | nbt)});
    set(Member::atlas, {"atlas", {}, {}, object});
    set(Member::sprite, {"sprite", {}, {}, object});
    set(Member::player, {"player", {}, {}, object});
    set(Member::hat, {"hat", {}, {}, object});
    set(Member::color, {"color", {}, {}, all_kinds});
    set(Member::shadow_color, {"shadow_color", {}, {}, all_kinds});
    for (std::size_t d = 0; d < decorations.size(); ++d) {
        t[static_cast<std::size_t>(Member::first_decoration) + d] = {
            decorations[d].name, {}, {}, all_kinds};
    }
    set(Member::font, {"font", {}, {}, all_kinds});
    set(Member::insertion, {"insertion", {}, {}, all_kinds});
    set(Member::click, {"clickEvent", "click_event", {}, all_kinds});
    set(Member::hover, {"hoverEvent", "hover_event", {}, all_kinds});
    set(Member::unknown, {{}, {}, {}, all_kinds});
    set(Member::extra, {"extra", {}, {}, all_kinds});
    return t;
}();

// The members as bits, by member: those a kind writes, and the style's.
using MemberSet = std::uint32_t;
static_assert(member_count <= 32);
constexpr MemberSet bit(Member m) {
    return MemberSet{1} << static_cast<unsigned>(m);
}
inline constexpr std::array<MemberSet, 7> members_of_kind = [] {
    std::array<MemberSet, 7> sets{};
    for (std::size_t k = 0; k < sets.size(); ++k) {
        for (std::size_t m = 0; m < member_count; ++m) {
            if (member_rows[m].kinds >> k & 1) sets[k] |= MemberSet{1} << m;
        }
    }
    return sets;
}();
inline constexpr MemberSet style_members = [] {
    MemberSet s = 0;
    for (auto m = static_cast<std::size_t>(Member::color);
         m <= static_cast<std::size_t>(Member::hover); ++m) {
        s |= MemberSet{1} << m;
    }
    return s;
}();

// Whether a kept member would clash with what the model writes: any key of the table, and the
// kind's "type" and "object" (which name contents the model already writes), so that a kept
// copy never contradicts or repeats a member.
constexpr bool is_written_key(std::string_view key) {
    if (key == "type" || key == "object") return true;
    for (const MemberRow& k : member_rows) {
        if (key == k.key || key == k.alternative || key == k.third) return !key.empty();
    }
    return false;
}

}  // namespace vorlet::component::detail
