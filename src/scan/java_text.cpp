/*
 * Tests and decodes Java's modified UTF-8 and prints floating-point numbers as Java does.
 * same_as_utf8() tells whether bytes can be used as they stand, and decode_modified_utf8()
 * rewrites them through a Utf16Joiner; both take sequences of at most three bytes, since
 * characters above U+FFFF come as surrogate pairs. The float and double printers share one
 * template, which takes its digits from std::to_chars and lays them out again. No state is kept
 * between calls.
 */
#include "scan/java_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace vorlet::nbt::detail {

bool same_as_utf8(const unsigned char* s, std::size_t n) {
    using utf8::is_continuation;
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            // memcpy, because s + i may be unaligned. The mask tests the top bit of eight bytes
            // together, so byte order does not matter.
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (n - i < 2 || !is_continuation(s[i + 1])) return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (n - i < 3 || !is_continuation(s[i + 1]) || !is_continuation(s[i + 2])) {
                return false;
            }
            // E0 followed by less than A0 is an overlong form of a value below 0x800; ED followed
            // by A0 or more is a surrogate, as ED A0 80 is U+D800.
            if ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] >= 0xA0)) return false;
            i += 3;
        } else {
            // Four-byte leads end here too, though plain UTF-8 has them: decode_modified_utf8()
            // stops at them as well.
            return false;
        }
    }
    return true;
}

std::optional<std::size_t> decode_modified_utf8(const unsigned char* s, std::size_t n,
                                                std::string& out) {
    using utf8::is_continuation;
    Utf16Joiner joiner;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        char32_t unit;
        if (b < 0x80) {
            unit = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            // On failure `out` keeps the text decoded so far, without a high surrogate still
            // waiting in the joiner.
            if (n - i < 2 || !is_continuation(s[i + 1])) return i;
            // No minimum is checked, so the overlong C0 80 gives U+0000.
            unit = static_cast<char32_t>((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (n - i < 3 || !is_continuation(s[i + 1]) || !is_continuation(s[i + 2])) return i;
            unit = static_cast<char32_t>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 |
                                         (s[i + 2] & 0x3F));
            i += 3;
        } else {
            return i;
        }
        joiner.push(out, unit);
    }
    joiner.finish(out);
    return std::nullopt;
}

namespace {

// A decimal d1.d2d3... * 10^exponent.
struct Decimal {
    char digits[24];  // significant digits, no trailing zeros
    int count = 0;
    int exponent = 0;
};

// The significant digits and exponent of to_chars' scientific form ("-1.25e-07").
Decimal parse_scientific(const char* begin, const char* end) {
    Decimal d;
    const char* p = begin;
    if (*p == '-') ++p;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') d.digits[d.count++] = *p;
    }
    // from_chars reads a minus but refuses a plus, so "e+07" is read from the 0 and "e-07" from
    // the minus.
    std::from_chars(p + 1 + (p[1] == '+'), end, d.exponent);
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

// Java's Float.toString and Double.toString (JDK 19 and later, which the game runs on): the
// shortest decimal that reads back as v, except that a one-digit decimal gives way to the
// closest two-digit one (Double.MIN_VALUE is "4.9E-324", not "5.0E-324"); plain notation for
// magnitudes in [10^-3, 10^7), "d.dddE±n" outside it, and always a digit after the point.
template <class F>
std::size_t shortest_java_text(F v, char* out) {
    auto put = [out](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        return s.size();
    };
    if (std::isnan(v)) return put("NaN");
    if (std::isinf(v)) return put(v > 0 ? "Infinity" : "-Infinity");
    // -0.0 == 0 holds, so only signbit tells the two zeros apart.
    if (v == 0) return put(std::signbit(v) ? "-0.0" : "0.0");

    char buf[number_text_capacity];
    auto shortest = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    Decimal d = parse_scientific(buf, shortest.ptr);
    if (d.count == 1) {
        // 5e-324 becomes 4.9e-324 here, which reads back as the same double and is kept. 2 becomes
        // 2.0, and parse_scientific() trims it to one digit again.
        auto two = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 1);
        F back{};
        std::from_chars(buf, two.ptr, back);
        if (back == v) d = parse_scientific(buf, two.ptr);
    }

    char* o = out;
    if (v < 0) *o++ = '-';
    if (d.exponent >= -3 && d.exponent < 7) {
        if (d.exponent < 0) {
            *o++ = '0';
            *o++ = '.';
            // Digits 125 with exponent -3 get two zeros after the point: 0.00125.
            for (int k = -1; k > d.exponent; --k) *o++ = '0';
            for (int k = 0; k < d.count; ++k) *o++ = d.digits[k];
        } else {
            // Zeros fill the places up to the point when the digits run out: digit 1 with exponent
            // 2 gives 100, then ".0".
            for (int k = 0; k <= d.exponent; ++k) *o++ = k < d.count ? d.digits[k] : '0';
            *o++ = '.';
            if (d.count > d.exponent + 1) {
                for (int k = d.exponent + 1; k < d.count; ++k) *o++ = d.digits[k];
            } else {
                *o++ = '0';
            }
        }
    } else {
        *o++ = d.digits[0];
        *o++ = '.';
        if (d.count > 1) {
            for (int k = 1; k < d.count; ++k) *o++ = d.digits[k];
        } else {
            *o++ = '0';
        }
        *o++ = 'E';
        // to_chars writes no plus sign and no padding, as Java does: E10, E-7.
        o = std::to_chars(o, out + number_text_capacity, d.exponent).ptr;
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t java_float_text(float v, char* out) {
    return shortest_java_text(v, out);
}

std::size_t java_float_text(double v, char* out) {
    return shortest_java_text(v, out);
}

bool java_byte_nonzero(double v) {
    std::int32_t i = 0;
    // Converting an out-of-range double to an integer is undefined, so the bounds are tested
    // before the cast.
    if (v >= 2147483647.0) {
        i = std::numeric_limits<std::int32_t>::max();
    } else if (v <= -2147483648.0) {
        i = std::numeric_limits<std::int32_t>::min();
    } else if (!std::isnan(v)) {
        i = static_cast<std::int32_t>(v);
    }
    // 256.0 is 0x100 and gives false; 1e10 saturates to 0x7FFFFFFF and gives true, but -1e10 to
    // 0x80000000 and gives false.
    return (i & 0xFF) != 0;
}

}  // namespace vorlet::nbt::detail
