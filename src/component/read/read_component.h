// Reading every form of every version into the component model (component.h).
//
// What each source gives:
// - A string, number or boolean is a text component; `literal` keeps the value. Null, and an
//   empty array, are an empty text component.
// - An array is its first element, the other elements appended to that element's children
//   (after its "extra"), as the game reads it. The first element then keeps no literal.
// - An object's contents are the first of "text", "translate", "keybind", "score", "selector",
//   "nbt" and "object" it holds in a form the game reads (text members take strings, numbers
//   and booleans; "score" an object), whatever "type" says, as the game's walk chooses them.
//   Members of the other contents, and a "type" naming another, are kept as data.
// - Style: "color" as game_color reads it; "shadow_color" as an ARGB int or four floats 0..1;
//   the decorations from whatever the source takes as a flag (tree::Value::flag); "font" and
//   "insertion" as strings; click and hover events in camelCase ("clickEvent"/"hoverEvent",
//   with "value" or "contents") or snake_case ("click_event"/"hover_event", named fields; it
//   wins when both are there). An action the model does not know is an `other` event holding
//   the whole event.
// - Whatever the model cannot hold exactly (an invalid colour, an event with members of the
//   wrong type or members its action lacks, a member no form has) is kept in `unknown`, in the
//   order read, so that it is written back and resolves as the game shows it. Of a repeated
//   member the last one counts, in its place.
// - "extra" in order. List elements are read unwrapped (tree::Value::unwrapped).
// Every string the model holds is valid UTF-8: malformed bytes become U+FFFD, one per byte.
#pragma once

#include <cstddef>
#include <string_view>
#include <variant>

#include "component/component.h"
#include "read/dialect.h"
#include "read/game_reading.h"
#include "tree/tree.h"

namespace vorlet::component {

using ReadResult = std::variant<Ptr, ReadError>;

// The message of a tree holding components deeper than max_depth.
inline constexpr std::string_view depth_message =
    "component too deep: it nests more than 512 components";
// The message of kept data nested deeper than the trees of any reader.
inline constexpr std::string_view data_depth_message =
    "component data too deep: it nests more than 512 lists and compounds";

// Reads the tree whose root is `root`, from any source (its flags and wrappers are the
// source's). `input_size`, the source's size in bytes, is kept in the root's source_size.
ReadResult from_tree(tree::Value root, std::size_t input_size);

// The same from JSON, network NBT (one tag without a root name, or a named root tag whose name
// is ignored) and SNBT, with the errors read_json, read_nbt and read_snbt give.
ReadResult from_json(std::string_view text);
ReadResult from_nbt(std::string_view bytes);
ReadResult from_snbt(std::string_view text);

// Legacy text as text components: one per run of one look, with the colour and decorations
// that read_legacy gives it (under an empty root when there are several), so that resolve
// gives back read_legacy's spans.
Ptr from_legacy(std::string_view text, CodeChar code_char);

}  // namespace vorlet::component
