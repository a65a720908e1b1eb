// SNBT, the text form of NBT in which commands and data packs write components, read into the
// same documents as binary NBT (nbt.h), so one walk serves both.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "tree/nbt.h"

namespace vorlet::snbt {

// A reader failure: "<what> at line L column C", both from 1, C counted in Unicode scalar
// values; at the end of the input C is one past the last character.
struct Error {
    std::string message;

    std::string display() const { return "invalid SNBT: " + message; }
    friend bool operator==(const Error&, const Error&) = default;
};

// Reads exactly one value in the syntax the game reads since 1.21.5: compounds with quoted or
// unquoted keys, lists (also of mixed types), [B;…], [I;…] and [L;…] arrays (of integers of
// their type or narrower: [I;1b,2s,3]), quoted strings with escapes, unquoted strings, true
// and false in any case (bytes 1 and 0), numbers with type and signedness suffixes,
// hexadecimal and binary integers and "_" between digits, and the operations bool(value) (a
// byte: 1 when the number's byteValue() is not 0) and uuid("…") (the int array of four that
// the game makes of Java's UUID.fromString). Trailing commas are allowed; compounds, lists and
// operations nest at most nbt::max_depth deep.
std::variant<tree::Document, Error> parse(std::string_view text);

}  // namespace vorlet::snbt
