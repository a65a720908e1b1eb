// The lexical pieces of SNBT that the reader and its number reading share: character classes,
// the problems a reader reports, and number literals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tree/nbt.h"

namespace vorlet::snbt::detail {

using nbt::Tag;

// The characters of unquoted keys and strings.
inline constexpr std::array<bool, 256> unquoted_chars = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (char c : {'_', '-', '.', '+'}) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

inline bool is_unquoted(char c) {
    return unquoted_chars[static_cast<unsigned char>(c)];
}

// A value starting with one of these is a number; unquoted strings may not start so.
inline bool starts_number(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

inline int digit_value(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') {
        d = c - '0';
    } else if (const char l = lower(c); l >= 'a' && l <= 'f') {
        d = l - 'a' + 10;
    }
    return d < base ? d : -1;
}

enum class Problem : std::uint8_t {
    expected_value,
    expected_key,
    expected_colon,
    expected_compound_comma_or_end,
    expected_list_comma_or_end,
    unterminated_string,
    invalid_escape,
    invalid_code_point,
    character_name,
    invalid_number,
    number_out_of_range,
    leading_zero,
    misplaced_underscore,
    invalid_array_element,
    expected_argument_comma_or_end,
    unknown_operation,
    bool_argument,
    uuid_argument,
    too_deep,
    trailing_characters,
};

// What went wrong, and the byte offset of the offending character (the input length at its end).
struct Failure {
    Problem problem;
    std::size_t at;
};

// A number as read: its tag and value.
struct Literal {
    Tag tag = Tag::int_;
    std::int64_t integer = 0;
    double floating = 0;

    bool is_floating() const { return tag == Tag::float_ || tag == Tag::double_; }
};

// Reads the number that starts at text[i] (a sign, a digit or "."); integers without a type
// suffix take `default_integer`. On success `i` is past the number.
std::optional<Failure> read_number(std::string_view text, std::size_t& i, Tag default_integer,
                                   Literal& out);

}  // namespace vorlet::snbt::detail
