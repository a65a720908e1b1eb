// Building and editing components: every node is made through make(), which sets its height
// and refuses trees deeper than max_depth, so that the recursive walks over a tree (equality,
// hashing, the writers) stay within a small, fixed stack. Edits copy the path from the root to
// what changed and share the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "component/component.h"

namespace vorlet::component {

enum class BuildError : std::uint8_t {
    too_deep,  // the tree would be deeper than max_depth
};

// A node, or why it could not be made.
using Built = std::variant<Ptr, BuildError>;

// 1 + the height of the tallest component the node holds: arguments, separator, hover texts,
// entity names and children.
std::size_t height_of(const Component& node);

// The node, shared and with its height set; too_deep when it is taller than max_depth.
Built make(Component node);

// A text component of `text` without style or children.
Ptr text_leaf(std::string text);

// The node with `children` added after its own.
Built append(const Ptr& node, std::span<const Ptr> children);

// The style fields an edit sets, as bits.
enum StyleField : std::uint32_t {
    color_field = 1u << 0,
    shadow_color_field = 1u << 1,
    font_field = 1u << 2,
    insertion_field = 1u << 3,
    click_field = 1u << 4,
    hover_field = 1u << 5,
    first_flag_field = 1u << 6,  // then one bit per row of the decorations table
};
constexpr std::uint32_t flag_field(std::size_t row) {
    return first_flag_field << row;
}

// A change of style: each field whose bit is in `fields` takes its value in `values`, an empty
// one clearing it; the others stay.
struct StyleChanges {
    TextStyle values;
    std::uint32_t fields = 0;
};
Built with_style(const Ptr& node, const StyleChanges& changes);

// A text component "" whose children are `items` with `separator` (when not null) between
// each two.
Built join(const Ptr& separator, std::span<const Ptr> items);

// The same display and the same events with fewer nodes, or as many where nothing can go. It
// takes only steps that hold whatever the tree is later placed in: a text without characters
// goes; a child loses the style fields that an ancestor in the tree already sets to the same
// value; a child of text without style gives its place to its text and its own children;
// neighbouring texts of one style join, and a first child's text joins its parent's; a root
// of text "" without style that holds one child is that child. A text joins the text before
// it only where that text holds no "§" (each text reads its codes from its own look), and no
// node that keeps data of its own is merged away. Arguments, separators and hover texts are
// compacted as roots of their own.
Ptr compact(const Ptr& root);

// The component and every component it shows, in reading order: a node, then its arguments
// (each with what it holds), then its children. Separators and hover texts are not shown in
// place and are not visited.
std::vector<Ptr> walk(const Ptr& root);

// Hashes consistent with the deep equality of component.h.
std::size_t hash_value(const Data& data);
std::size_t hash_value(const ClickEvent& event);
std::size_t hash_value(const HoverEvent& event);
std::size_t hash_value(const TextStyle& style);
std::size_t hash_value(const Component& node);

}  // namespace vorlet::component
