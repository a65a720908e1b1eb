// The places a component's members are written in, in the one order every writer uses:
// contents, then style, then the members the model keeps unread, then the children. Their
// spellings are members of the one table (read/component_members.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "component/component.h"
#include "model/text.h"
#include "read/component_members.h"

namespace vorlet::component::detail {

enum class Slot : std::uint8_t {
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

inline constexpr std::size_t slot_count = static_cast<std::size_t>(Slot::count);

// Each place's spellings and the kinds of component that write it. Most have one; the
// source's names the source and the events' follow the version (the older spelling first).
// Style, kept members and children belong to every kind; the kept members have none.
struct SlotRow {
    std::array<Member, 3> spellings{};
    std::uint8_t spelling_count = 0;
    std::uint8_t kinds = 0;  // a bit per Kind
};

constexpr std::uint8_t kind_bit(Kind k) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(k));
}
inline constexpr std::uint8_t all_kinds = 0x7F;

inline constexpr std::array<SlotRow, slot_count> slot_rows = [] {
    std::array<SlotRow, slot_count> t{};
    const auto set = [&t](Slot s, std::uint8_t kinds, auto... spellings) {
        t[static_cast<std::size_t>(s)] = {{spellings...}, sizeof...(spellings), kinds};
    };
    constexpr std::uint8_t translatable = kind_bit(Kind::translatable);
    constexpr std::uint8_t nbt = kind_bit(Kind::nbt);
    constexpr std::uint8_t object = kind_bit(Kind::object);
    // An object's stand-in, where the release has no objects, is text.
    set(Slot::text, static_cast<std::uint8_t>(kind_bit(Kind::text) | object), Member::text);
    set(Slot::translate, translatable, Member::translate);
    set(Slot::fallback, translatable, Member::fallback);
    set(Slot::with, translatable, Member::with);
    set(Slot::keybind, kind_bit(Kind::keybind), Member::keybind);
    set(Slot::score, kind_bit(Kind::score), Member::score);
    set(Slot::selector, kind_bit(Kind::selector), Member::selector);
    set(Slot::nbt, nbt, Member::nbt);
    set(Slot::interpret, nbt, Member::interpret);
    set(Slot::nbt_source, nbt, Member::block, Member::entity, Member::storage);
    set(Slot::source, nbt, Member::source);
    set(Slot::separator, static_cast<std::uint8_t>(kind_bit(Kind::selector) | nbt),
        Member::separator);
    set(Slot::atlas, object, Member::atlas);
    set(Slot::sprite, object, Member::sprite);
    set(Slot::player, object, Member::player);
    set(Slot::hat, object, Member::hat);
    set(Slot::color, all_kinds, Member::color);
    set(Slot::shadow_color, all_kinds, Member::shadow_color);
    for (std::size_t d = 0; d < decorations.size(); ++d) {
        t[static_cast<std::size_t>(Slot::first_decoration) + d] = {
            {decoration_member(d)}, 1, all_kinds};
    }
    set(Slot::font, all_kinds, Member::font);
    set(Slot::insertion, all_kinds, Member::insertion);
    set(Slot::click, all_kinds, Member::click_event_camel, Member::click_event);
    set(Slot::hover, all_kinds, Member::hover_event_camel, Member::hover_event);
    set(Slot::unknown, all_kinds);
    set(Slot::extra, all_kinds, Member::extra);
    return t;
}();

// The key a place is written with, of its spellings the k-th.
constexpr std::string_view key_of(Slot s, std::size_t k = 0) {
    return name_of(slot_rows[static_cast<std::size_t>(s)].spellings[k]);
}

// The places as bits, by place: those a kind writes, and the style's.
using SlotSet = std::uint32_t;
static_assert(slot_count <= 32);
constexpr SlotSet bit(Slot s) {
    return SlotSet{1} << static_cast<unsigned>(s);
}
inline constexpr std::array<SlotSet, 7> slots_of_kind = [] {
    std::array<SlotSet, 7> sets{};
    for (std::size_t k = 0; k < sets.size(); ++k) {
        for (std::size_t s = 0; s < slot_count; ++s) {
            if (slot_rows[s].kinds >> k & 1) sets[k] |= SlotSet{1} << s;
        }
    }
    return sets;
}();
inline constexpr SlotSet style_slots = [] {
    SlotSet set = 0;
    for (auto s = static_cast<std::size_t>(Slot::color); s <= static_cast<std::size_t>(Slot::hover);
         ++s) {
        set |= SlotSet{1} << s;
    }
    return set;
}();

// Whether a kept member would clash with what the model writes: any member the model reads is
// a spelling of a place or, as "type" and "object", names contents the model already writes, so
// a kept copy would contradict or repeat a member.
static_assert([] {
    std::array<bool, member_count> spelled{};
    for (const SlotRow& row : slot_rows) {
        for (std::size_t k = 0; k < row.spelling_count; ++k) {
            spelled[static_cast<std::size_t>(row.spellings[k])] = true;
        }
    }
    spelled[static_cast<std::size_t>(Member::type)] = true;
    spelled[static_cast<std::size_t>(Member::object)] = true;
    for (std::size_t m = 0; m < member_count; ++m) {
        if (spelled[m] != ((members[m].readings & reading_bit(Reading::model)) != 0)) return false;
    }
    return true;
}());
inline bool is_written_key(std::string_view key) {
    return member_of<Reading::model>(key).has_value();
}

}  // namespace vorlet::component::detail
