// NBT values as the game sends components over the network, read in one pass into the value
// tree (tree.h). The SNBT reader (snbt.h) builds the same documents, through the same number
// texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tree/tree.h"

namespace vorlet::nbt {

// The game refuses compounds and lists nested deeper than this; arrays hold numbers only and
// do not count.
inline constexpr std::size_t max_depth = 512;

using tree::Tag;
inline constexpr std::uint8_t last_tag_id = static_cast<std::uint8_t>(Tag::long_array);

// The tag of the elements of byte_array, int_array or long_array.
constexpr Tag array_element(Tag array) {
    return array == Tag::byte_array ? Tag::byte : array == Tag::int_array ? Tag::int_ : Tag::long_;
}

// The tree kind of a list, array or compound.
constexpr tree::Kind container_kind(Tag tag) {
    return tag == Tag::compound ? tree::Kind::object : tree::Kind::array;
}

// A reader failure: "<what> at byte N", N counted from 0, and at times the likely cause after
// it ("; gzip-compressed? decompress it first").
struct Error {
    std::string message;

    std::string display() const { return "invalid NBT: " + message; }
    friend bool operator==(const Error&, const Error&) = default;
};

// Whether the root tag's type byte is followed by a name (always "" in practice), as files, NBT
// libraries and the protocol before 1.20.2 write it, or not, as the network sends components.
enum class Root : std::uint8_t {
    nameless,
    named,
    // Nameless, else named: a nameless tag always reads as itself, and a named one fails the
    // nameless reading, which the name's length misaligns (but for contrived arrays).
    either,
};

// Reads one tag: a type byte, its root name as `root` says, and its payload, big-endian,
// strings in Java's modified UTF-8. The whole input must be that one tag. Numbers are flags
// (see tree::Value::as_bool) whose text is Java's String.valueOf of their value ("1", "-2.5",
// "1.0E10", "NaN"); wrappers are unwrapped as the game does (tree::Wrappers::game). When
// neither form reads, the error is the nameless reading's, but where that only left trailing
// bytes and the named reading got further.
std::variant<tree::Document, Error> read(std::string_view bytes, Root root = Root::either);

namespace detail {

// Pushes a number in Java's text: byte, short, int or long, the value already in the tag's
// range; float or double, a float value already rounded to float. When `spelled` (the input
// from where the number was read) begins with that text, the node points there rather than
// into the arena.
void push_integer(tree::Builder& build, Tag tag, std::int64_t value, std::string_view spelled = {});
void push_floating(tree::Builder& build, Tag tag, double value, std::string_view spelled = {});

}  // namespace detail
}  // namespace vorlet::nbt
