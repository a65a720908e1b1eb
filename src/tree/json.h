// A strict JSON reader (RFC 8259) into the value tree (tree.h), and errors with positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "tree/tree.h"

namespace vorlet {

// A reader failure: message is "<what> at line L column C", with C counted in bytes, or in
// characters (Unicode scalar values) under json::game.
struct ParseError {
    std::string message;

    std::string display() const { return "invalid JSON: " + message; }
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

namespace json {

// Arrays and objects share this budget; opening the container that would spend the last unit
// fails, so 127 levels of nesting are the most a document can hold.
inline constexpr std::size_t depth_budget = 128;

// How a reading departs from strict RFC 8259 with byte columns, which is the contract's.
struct Options {
    // As the game's JSON library reads components: an escaped surrogate without its partner is
    // U+FFFD, a number of any magnitude is read (it keeps its digits: "1e999999999"), and a
    // number is a flag, true when the low byte of its integer part is not 0 (Java's
    // Number.byteValue() of the exact value: 1 and 1.5 are true, 0, 0.5 and 256 are not).
    bool as_game = false;
    // Error columns count characters (Unicode scalar values, as Python indexes a str) rather
    // than bytes.
    bool character_columns = false;
};
inline constexpr Options strict{};
inline constexpr Options game{true, true};

// The tree's names, as readers of JSON documents spell them.
using Document = tree::Document;
using Value = tree::Value;
using Kind = tree::Kind;

// Reads exactly one JSON value (RFC 8259) from `text`, which the document points into. Numbers
// keep their literal digits and are no flags (but see Options::as_game); {"": v} wrappers are
// objects like any other.
std::variant<Document, ParseError> parse(std::string_view text, const Options& options = strict);

}  // namespace json

}  // namespace vorlet
