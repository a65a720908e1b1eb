// MiniMessage into the component model and back.
//
// Reading keeps the lexer, escapes and leniency of the span reader (read/minimessage_reader.cpp):
// text is literal but for "\<" and "\\"; unknown tags, and known ones with arguments they
// cannot take, are text; closing tags close the nearest open tag of their name and all opened
// after it; <reset> closes them all. Arguments are split at ":" unless quoted; an argument that
// takes the rest of a tag (a URL, a command, a font, an insertion, a keybind, an objective, a
// hover text) is the rest joined with ":" again, and an unquoted selector or nbt id or path
// whose "[" or "{" is still open takes the unquoted arguments that close it. The tags:
// - Style, on a node of its own whose children are the tag's content (a style tag that closes
//   itself is nothing): the colours (<red>, <#rrggbb>, <color:c>); <transition:c1:c2...
//   [:phase]>, the one colour at that phase of the gradient; the decorations, <!bold> and
//   <bold:false> setting false; <shadow:c[:alpha]> (alpha 0..1, else 0.25) and
//   <shadow:#rrggbbaa>, <!shadow> for none (0); <font:key>; <insert:text> (or <insertion>);
//   <click:action:value> for each action (change_page an int, else kept as an `other` event;
//   custom:id[:payload], the payload a string); <hover:show_text:text>,
//   <hover:show_item:id[:count[:tag]]>, <hover:show_entity:type[:uuid[:name]]> (an unquoted
//   namespaced id split in two is joined back when the next argument is no count or UUID);
//   other actions keep their arguments as a list of strings. <hover>, <click>, <insert> and
//   <font> without arguments change nothing, as in the span reader.
// - Contents, each a node whose children are the tag's content (none when it closes itself):
//   <key:name>; <lang:key[:arg...]> (also tr, translate) and <lang_or:key:fallback[:arg...]>
//   (tr_or, translate_or); <selector:pattern[:separator]> (sel); <score:name:objective>;
//   <nbt:block|entity|storage:id:path[:separator][:interpret]> (data; "interpret" unquoted).
//   Arguments, separators, hover texts and entity names are MiniMessage themselves.
// - <newline> and <br> are "\n" in the text; <gradient> and <rainbow> colour the text contents
//   inside them character by character as the span reader does (other contents count no
//   characters and take no colour), runs of one colour a node each.
// The tree mirrors the nesting, kept small where nothing shows the difference: a tag's node
// whose content is a single node that does not set the tag's attribute gives it the attribute
// instead; one with more takes the plain text they start with as its own text; a node without
// style or text (a gradient's) gives its children to its parent; neighbouring plain texts are
// one. The root is the one node read, or an empty text holding them. Invalid UTF-8 becomes
// U+FFFD, one per byte.
//
// Writing: each node as its style tags, one per attribute (colour, shadow, decorations, font,
// insertion, click, hover; for an empty text with one child, an attribute the child shares
// last), around its contents' tag or its escaped text, its children and the closing tags;
// arguments quoted ('...', or "..." when that needs fewer escapes) unless they are plain.
// from_minimessage(to_minimessage(c)) == c for every c of the shapes the reader makes (no
// child is a text without style that is not plain text; no plain text follows a plain text
// or starts the children of a text; an empty text with style and one child shares an
// attribute with it; a root that is an empty text without style has not exactly one child)
// that holds none of what MiniMessage has no syntax for: `literal`, `unknown`, a score's value,
// nbt's source_named, objects (written as their style and children only), an inline
// show_dialog or a custom payload other than a string (the event is left out), show_item's
// components (left out), a UUID other than a string (four ints are written as one; none is
// written as "" when a name follows), and `other` events whose data is not a list of strings
// (left out). Any other c reads back to a tree that shows the same: equal text in equal styles
// and events.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "component/component.h"
#include "read/game_reading.h"

namespace vorlet::component {

// Tags open at once. The tree may have max_depth levels and to_minimessage writes at most
// twelve tags for one (its style's attributes and a contents tag), so every tree it writes
// reads back.
inline constexpr std::size_t max_open_tags = 16 * max_depth;

// Fails only for nesting too deep, with the position of the outermost tag (or text) of the
// levels that are too many, C in code points from 1: "invalid MiniMessage: tags nest deeper than
// 8192 at line L column C" past max_open_tags, and "invalid MiniMessage: components nest deeper
// than 512 at line L column C" when the tree, hover texts, arguments and separators included,
// would have more than max_depth levels.
std::variant<Ptr, ReadError> from_minimessage(std::string_view text);

// Nested arguments are quoted once per level, and their escapes double from level to level
// where both quotes are in use; shared nodes are written once per use. So that neither can make
// a small tree write an enormous text, the text written may hold at most (1 << 20) bytes and
// 64 per byte of the tree (its strings, and 32 for each node, shared nodes counted once);
// nullopt past that, for which minimessage_size_message is the message.
std::optional<std::string> to_minimessage(const Component& c);

inline constexpr std::string_view minimessage_size_message =
    "component too large to write as MiniMessage: its nested quotes or shared nodes expand it "
    "past its limit";

}  // namespace vorlet::component
