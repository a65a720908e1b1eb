// The one UTF-8 decoder of the core. Text from Python is always valid UTF-8; other
// callers (fuzzers, tests) may pass anything, so malformed bytes decode as U+FFFD, one byte each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlet::utf8 {

struct Decoded {
    char32_t cp;
    std::uint32_t len;  // bytes consumed, at least 1
};

inline constexpr char32_t replacement = 0xFFFD;

inline bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// C0 and C1 control characters and DEL: they take no room in measuring and layout.
inline bool is_control(char32_t cp) {
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

// Decodes the scalar value starting at s[i]; requires i < s.size().
inline Decoded decode(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const std::size_t left = s.size() - i;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return {b0, 1};
    std::uint32_t len;
    char32_t cp, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {replacement, 1};
    }
    if (left < len) return {replacement, 1};
    for (std::uint32_t k = 1; k < len; ++k) {
        if (!is_continuation(p[k])) return {replacement, 1};
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {replacement, 1};
    return {cp, len};
}

// Writes the UTF-8 form of a code point at `out` and returns its end. Callers pass scalar
// values; a surrogate comes out in its three-byte form.
inline char* put(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | cp >> 6);
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | cp >> 12);
        *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | cp >> 18);
        *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Appends the UTF-8 form of a scalar value (surrogates and out-of-range values become U+FFFD).
inline void append(std::string& out, char32_t cp) {
    if (cp >= 0xD800 && (cp <= 0xDFFF || cp > 0x10FFFF)) cp = replacement;
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(put(bytes, cp) - bytes));
}

// Number of scalar values in valid UTF-8 (lead bytes counted; a tight loop the compiler
// vectorises).
inline std::size_t count_scalars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char b : s) n += !is_continuation(b);
    return n;
}

// Calls f(cp) for every scalar value of s, in order.
template <class F>
inline void for_each(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        f(d.cp);
        i += d.len;
    }
}

// Whether s is well-formed UTF-8: every byte is part of a scalar value that decode() reads.
inline bool is_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode(s, i);
        // decode() answers a malformed byte with a replacement one byte long; a real U+FFFD is
        // three bytes.
        if (d.cp == replacement && d.len == 1) return false;
        i += d.len;
    }
    return true;
}

// s with every malformed byte replaced by U+FFFD, one for each.
inline std::string with_replacements(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (d.cp == replacement && d.len == 1) {
            append(out, replacement);
        } else {
            out.append(s.substr(i, d.len));
        }
        i += d.len;
    }
    return out;
}

}  // namespace vorlet::utf8
