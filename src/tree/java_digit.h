// Java's Character.digit, which the game's number parsing (Integer.parseInt, Long.parseLong,
// UUID.fromString) applies to every character: besides ASCII it takes every decimal digit of the
// Basic Multilingual Plane ("１" FULLWIDTH DIGIT ONE is 1) and the fullwidth Latin letters.
#pragma once

#include <array>
#include <cstdint>

namespace vorlet::java {

namespace detail {

// The zero of every run of ten decimal digits (general category Nd) in the Basic Multilingual
// Plane. Java reads strings as UTF-16 units, so the digits beyond it are never digits there.
inline constexpr std::array<char16_t, 37> decimal_zeros = {
    0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
    0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0,
    0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620,
    0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10,
};

// A letter's value from 10 up: "A"-"Z" of `a_upper`, or of the lower case at +0x20.
inline int letter_value(char32_t c, char32_t a_upper) {
    if (c >= a_upper && c < a_upper + 26) return static_cast<int>(c - a_upper) + 10;
    if (c >= a_upper + 0x20 && c < a_upper + 0x20 + 26) return static_cast<int>(c - a_upper) - 22;
    return -1;
}

}  // namespace detail

// The value of `c` as a digit of `radix` (2 to 36), or -1.
inline int digit(char32_t c, int radix) {
    int value = -1;
    if (c < 0x80) {
        value = c >= '0' && c <= '9' ? static_cast<int>(c - '0') : detail::letter_value(c, U'A');
    } else if (c >= 0xFF21 && c <= 0xFF5A) {
        value = detail::letter_value(c, 0xFF21);  // fullwidth "Ａ"-"Ｚ", "ａ"-"ｚ"
    } else if (c <= 0xFFFF) {
        for (const char16_t zero : detail::decimal_zeros) {
            if (c >= zero && c < char32_t{zero} + 10u) {
                value = static_cast<int>(c - zero);
                break;
            }
        }
    }
    return value < radix ? value : -1;
}

}  // namespace vorlet::java
