// The checks and conversions the component writers apply to single values: which ids, URLs,
// commands and UUIDs the game accepts, how a JSON number becomes an NBT number, and what an
// object shows where it cannot be drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "component/component.h"
#include "component/data.h"
#include "tree/nbt.h"

namespace vorlet::component::detail {

// "namespace:path" or "path", as the game's resource locations: a namespace of [a-z0-9_.-],
// a non-empty path of [a-z0-9_.-/].
bool is_resource_location(std::string_view s);

// Whether an item id names the empty stack, which item codecs refuse.
bool is_air(std::string_view id);

// A URL the game opens from a message since 1.21.5: an http or https URI that Java's URI
// class parses (no spaces, controls or unsafe ASCII, "%" before two hex digits, one "#").
bool is_untrusted_url(std::string_view s);

// Whether an item's old "tag" is SNBT of a compound, as the releases before 1.20.5 parse it.
bool is_compound_snbt(std::string_view text);

// Text the game allows in chat and therefore in commands: no "§", no controls, no DEL.
bool is_chat_string(std::string_view s);

// A UUID as the model keeps it: its four 32-bit words, most significant first, and whether it
// was read as text (and that text, when it was the hyphenated form Java's UUID.fromString
// reads).
struct Uuid {
    std::array<std::int32_t, 4> words{};
    bool read_as_text = false;
    std::string_view text;  // empty unless read_as_text and hyphenated
};
// Reads a hyphenated (8-4-4-4-12) or plain 32-digit hex string, or four ints (an int array, or
// a list of four integers); nullopt for anything else.
std::optional<Uuid> parse_uuid(const Data& d);
// The hyphenated lower-case form, as Java's UUID.toString writes it.
std::string uuid_text(const Uuid& u);

// An NBT number: a tag of byte ... double and its value.
struct NbtNumber {
    nbt::Tag tag = nbt::Tag::int_;
    std::int64_t integer = 0;
    double real = 0;
};
// How the game converts a JSON number literal to NBT: an integral value that fits a long
// becomes the smallest of byte, short, int and long that holds it; any other value a float
// when the float is exact, else a double.
NbtNumber nbt_number(std::string_view literal);

// The NBT tag a kept value takes in the NBT forms (booleans are bytes, JSON numbers converted
// as above, a list of them an array where json_array_element says so); `end` for null, which
// those forms leave out.
nbt::Tag nbt_tag_of(const Data& d);

// A list of JSON numbers and booleans becomes an array in the NBT forms, as the game converts
// one, when its elements but nulls convert to one tag of byte, int or long: that tag, else end.
nbt::Tag json_array_element(const Data& list);

// The array of elements of a tag of byte, int or long.
constexpr nbt::Tag array_of(nbt::Tag element) {
    return element == nbt::Tag::byte   ? nbt::Tag::byte_array
           : element == nbt::Tag::int_ ? nbt::Tag::int_array
                                       : nbt::Tag::long_array;
}

// What an object becomes before 1.21.9, which cannot draw one: a readable stand-in for it,
// "[sprite]" for an atlas sprite (a "minecraft:" namespace left out) and "[name head]" for a
// player head ("[player head]" when neither the name nor the profile gives a name).
std::string object_description(const Component& c);

}  // namespace vorlet::component::detail
