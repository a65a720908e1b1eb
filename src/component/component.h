// A text component as the game models it, through 1.21.9 and the 26.x releases: its contents,
// its style and its children. Every form of every version (JSON in camelCase or snake_case,
// NBT, SNBT, decoded objects, MiniMessage, legacy text) reads into this one model, and every
// writer writes from it. A component is immutable once built and shared by reference, so an
// edit copies only the path from the root to what changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/data.h"
#include "model/color.h"
#include "model/text.h"

namespace vorlet::component {

struct Component;
using Ptr = std::shared_ptr<const Component>;

// No tree is deeper than this, counting every component it holds (arguments, separators, hover
// texts and entity names included): builders refuse deeper ones, so that the walks, writers,
// comparisons and destructors that recurse stay within a small, fixed stack.
inline constexpr std::size_t max_depth = 512;

// A click event. `name` is the action as written; the other fields are those of its action.
struct ClickEvent {
    enum class Action : std::uint8_t {
        open_url,           // value: the URL
        open_file,          // value: the path
        run_command,        // value: the command
        suggest_command,    // value: the command
        change_page,        // page
        copy_to_clipboard,  // value: the text
        show_dialog,        // value: the dialog's id, or data: the dialog inline
        custom,             // value: the id; data: the payload, if any
        other,              // an action the model does not know: data holds the whole event
    };

    Action action = Action::other;
    std::string name;
    std::string value;
    std::int32_t page = 0;
    Data data;

    friend bool operator==(const ClickEvent&, const ClickEvent&) = default;
};

// The name of each known click action, by Action.
inline constexpr std::array<std::string_view, 8> click_action_names = {
    "open_url",    "open_file",         "run_command", "suggest_command",
    "change_page", "copy_to_clipboard", "show_dialog", "custom"};

// A hover event. `name` is the action as written; the other fields are those of its action.
struct HoverEvent {
    enum class Action : std::uint8_t {
        show_text,    // text
        show_item,    // id, count, components (1.20.5 on) or tag (an SNBT string, before)
        show_entity,  // entity_type, uuid, entity_name
        other,        // an action the model does not know: data holds the whole event
    };

    Action action = Action::other;
    std::string name;
    Ptr text;
    std::string id;
    std::int32_t count = 1;
    Data components;  // a compound, or null when there are none
    std::optional<std::string> tag;
    std::string entity_type;
    // The UUID as read: a string (hyphenated or not) or an int array of four.
    Data uuid;
    Ptr entity_name;
    Data data;

    friend bool operator==(const HoverEvent&, const HoverEvent&);
};

// The name of each known hover action, by Action.
inline constexpr std::array<std::string_view, 3> hover_action_names = {"show_text", "show_item",
                                                                       "show_entity"};

// The style a component sets; what it leaves unset it inherits.
struct TextStyle {
    std::optional<TextColor> color;
    std::optional<std::uint32_t> shadow_color;  // ARGB; 0 is "no shadow" and is kept
    // By the rows of the decorations table: true, false (switches an inherited one off) or
    // unset.
    std::array<std::optional<bool>, decorations.size()> flags{};
    std::optional<std::string> font;  // a resource location
    std::optional<std::string> insertion;
    std::shared_ptr<const ClickEvent> click;
    std::shared_ptr<const HoverEvent> hover;

    bool empty() const {
        for (const std::optional<bool>& d : flags) {
            if (d) return false;
        }
        return !color && !shadow_color && !font && !insertion && !click && !hover;
    }
    friend bool operator==(const TextStyle&, const TextStyle&);
};

enum class Kind : std::uint8_t { text, translatable, keybind, score, selector, nbt, object };
enum class NbtSource : std::uint8_t { block, entity, storage };
enum class ObjectKind : std::uint8_t { atlas, player };

// One node. Only the fields of its kind are meaningful; the others stay empty.
struct Component {
    Kind kind = Kind::text;

    // text: the text as written, "§" codes included.
    std::string content;
    // A text component that stood for a bare number or boolean (an argument in "with", an
    // element of a list, a whole component): that value, written back as it was where the
    // version allows it. Null for every other component, bare strings included: those are
    // text components as the constructors make them.
    Data literal;

    // translatable: the key, its arguments and its fallback; keybind: the key's name in `key`.
    std::string key;
    std::vector<Ptr> args;
    std::optional<std::string> fallback;

    // score: the holder's name, the objective, and the value that old versions carried.
    std::string name;
    std::string objective;
    std::optional<std::string> score_value;

    // selector: the pattern; selector and nbt: the separator between what they find.
    std::string pattern;
    Ptr separator;

    // nbt: the path, its source (block coordinates, an entity selector or a storage id in
    // source_value), and whether the value found is read as a component.
    std::string path;
    NbtSource source = NbtSource::block;
    std::string source_value;
    bool interpret = false;
    bool source_named = false;  // "source" was written out, as 1.20.3 on may

    // object: an atlas sprite, or a player's head (a name or a profile, kept as data).
    ObjectKind object = ObjectKind::atlas;
    std::string atlas;  // defaults to "minecraft:blocks"
    std::string sprite;
    Data player;
    bool hat = true;

    TextStyle style;
    std::vector<Ptr> children;
    // Members the model does not know, as a compound in the order read: kept, written back.
    Data unknown;
    // Derived, not compared: the levels of the deepest path from here, this node counted.
    std::uint16_t height = 1;
    // Derived, not compared: what the game's walk charges for visiting this node's source once
    // more (see repeat_budget): one unit for the node, one per array that stood for it, one per
    // member of its object. resolve charges repeats with it, as read_tree does; 0 for a node
    // not read from a source, charged as one.
    std::uint32_t read_cost = 0;
    // Derived, not compared: the size in bytes of the source a root was read from, which sets
    // resolve's repeat budget as it sets read_tree's; 0 for a tree built otherwise.
    std::size_t source_size = 0;

    friend bool operator==(const Component&, const Component&);
};

// Deep comparison: trees equal node for node, whether or not they share nodes.
bool equal(const Ptr& a, const Ptr& b);

inline bool operator==(const HoverEvent& a, const HoverEvent& b) {
    return a.action == b.action && a.name == b.name && equal(a.text, b.text) && a.id == b.id &&
           a.count == b.count && a.components == b.components && a.tag == b.tag &&
           a.entity_type == b.entity_type && a.uuid == b.uuid &&
           equal(a.entity_name, b.entity_name) && a.data == b.data;
}

inline bool operator==(const TextStyle& a, const TextStyle& b) {
    const auto same = [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); };
    return a.color == b.color && a.shadow_color == b.shadow_color && a.flags == b.flags &&
           a.font == b.font && a.insertion == b.insertion && same(a.click, b.click) &&
           same(a.hover, b.hover);
}

inline bool operator==(const Component& a, const Component& b) {
    const auto all_equal = [](const std::vector<Ptr>& x, const std::vector<Ptr>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!equal(x[i], y[i])) return false;
        }
        return true;
    };
    return a.kind == b.kind && a.content == b.content && a.literal == b.literal && a.key == b.key &&
           all_equal(a.args, b.args) && a.fallback == b.fallback && a.name == b.name &&
           a.objective == b.objective && a.score_value == b.score_value && a.pattern == b.pattern &&
           equal(a.separator, b.separator) && a.path == b.path && a.source == b.source &&
           a.source_value == b.source_value && a.interpret == b.interpret &&
           a.source_named == b.source_named && a.object == b.object && a.atlas == b.atlas &&
           a.sprite == b.sprite && a.player == b.player && a.hat == b.hat && a.style == b.style &&
           all_equal(a.children, b.children) && a.unknown == b.unknown;
}

inline bool equal(const Ptr& a, const Ptr& b) {
    return a == b || (a && b && *a == *b);
}

}  // namespace vorlet::component
