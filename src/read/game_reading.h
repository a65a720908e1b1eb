// The game's reading of a text component tree, from any source of the value tree (tree.h).
//
// The reading, as the game's client shows a component:
// - A string, number or boolean is text (a number as the game prints it, a boolean as
//   "true"/"false"); null shows nothing.
// - An array is its first element, with the other elements appended to that element's own
//   children: they come after its "extra" and inherit its look. An empty array shows nothing.
// - An object's look is its parent's, changed by "color" (a name in lower case, or "#" and hex
//   digits for 0 to FFFFFF; anything else keeps the parent's) and by the five decorations when
//   their value is a flag: a boolean, or a number, true when the low byte of its integer part
//   is not 0 (Java's byteValue(): 1 and 1b are true, 0 and 256 are not). Its content is the first
//   of these that is present: "text"; else "translate" (the pattern from the language, else
//   "fallback", else the key itself, with "with" as its arguments, each shown in its own look
//   inside this one); else "keybind" (from the keybinds, else the name as a translation key without
//   arguments); else "score" (its "value"); else "selector" or "nbt" (the pattern or path itself,
//   as nothing resolves them here). Text members take strings, numbers and booleans alike; a member
//   of another type counts as absent. Then come the elements of "extra", in the object's look. All
//   other members ("shadow_color", "font", "insertion", click and hover events) change nothing.
// - Every piece of text is read for "§" codes on its own, starting in its component's look
//   (see dialect.h); the pieces of a pattern around its arguments are separate pieces.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/color.h"
#include "model/text.h"
#include "read/language.h"
#include "tree/tree.h"

namespace vorlet {

// The most characters (Unicode scalar values) a read gives by default: see ReadOptions.
inline constexpr std::size_t default_max_chars = std::size_t{1} << 26;

struct ReadOptions {
    const Language* language = nullptr;
    const Keybinds* keybinds = nullptr;
    // The output budget: every character a read gives, from text, patterns, keybinds and
    // arguments alike, is charged to it, and a read that would give more fails.
    std::size_t max_chars = default_max_chars;
};

// Why a read failed; the message is complete ("invalid JSON: ... at line L column C").
struct ReadError {
    std::string message;

    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// JSON as the game's JSON library reads it (json::game): a lone surrogate escape is U+FFFD, a
// number of any magnitude is text as written, and error columns count characters.
std::variant<Vorlet, ReadError> read_json(std::string_view text, const ReadOptions& options = {});

// The same reading of a component sent as one network NBT tag (nbt.h) or written in SNBT
// (snbt.h). What only NBT has: a number is a flag (Java's byteValue() != 0, so 1b and 0b are
// true and false), and a list element that is a compound with the single key "" stands for
// that key's value, as the game wraps the elements of lists of mixed types. Errors are the
// readers' ("invalid NBT: ... at byte N", "invalid SNBT: ... at line L column C").
std::variant<Vorlet, ReadError> read_nbt(std::string_view bytes, const ReadOptions& options = {});
std::variant<Vorlet, ReadError> read_snbt(std::string_view text, const ReadOptions& options = {});

// The walk's work is bounded by the tree, save for one case: a pattern that uses an argument
// more than once ("%1$s%1$s") visits it again, and arguments nest, so a small tree can ask for
// exponentially much text. Every visit made again is charged (one unit per node, per object
// member and per argument collected, one per byte of text and pattern read); a read fails once
// the charges pass this budget. Texts that repeat no argument are never charged, however large.
inline std::size_t repeat_budget(std::size_t input_size) {
    return (std::size_t{1} << 20) + 16 * input_size;
}

// The message of a read that passed the budget.
inline constexpr std::string_view budget_message =
    "component too large: translation arguments used more than once expand it past its limit";

// The message of a read that passed its output budget.
std::string output_budget_message(std::size_t max_chars);

// Reads the tree whose root is `root`, from any source (tree.h: its flags and wrappers are the
// source's); `input_size` (the source's size in bytes) sets the budget above.
std::variant<Vorlet, ReadError> read_tree(tree::Value root, const ReadOptions& options,
                                          std::size_t input_size);

// A "color" string as the game reads it: a name, or "#" and a number that Java's
// Integer.parseInt reads in base 16 (its digits as Character.digit takes them, so "#１２３" in
// fullwidth digits is 000123).
std::optional<TextColor> game_color(std::string_view s);

}  // namespace vorlet
