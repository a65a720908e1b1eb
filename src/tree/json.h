// A strict JSON reader (RFC 8259) into the value tree (tree.h), and errors with positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "tree/tree.h"

namespace vorlet {

// A reader failure: message is "<what> at line L column C", with C counted in bytes.
struct ParseError {
    std::string message;

    std::string display() const { return "invalid JSON: " + message; }
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

namespace json {

// Arrays and objects share this budget; opening the container that would spend the last unit
// fails, so 127 levels of nesting are the most a document can hold.
inline constexpr std::size_t depth_budget = 128;

// The tree's names, as readers of JSON documents spell them.
using Document = tree::Document;
using Value = tree::Value;
using Kind = tree::Kind;

// Reads exactly one JSON value (RFC 8259) from `text`, which the document points into. Numbers
// keep their literal digits and are no flags; {"": v} wrappers are objects like any other.
std::variant<Document, ParseError> parse(std::string_view text);

}  // namespace json

}  // namespace vorlet
