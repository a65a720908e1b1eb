// The tokens of strict JSON (RFC 8259) and the failures met while reading them, with their
// messages and positions: the one home of those rules for every JSON reader of the core.
// Positions are "just past the offending byte" (or the input length at its end) and count UTF-8
// bytes (characters under Options::character_columns); a failure's line and column are found
// only when it is reported.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "model/color.h"
#include "scan/json_scan.h"
#include "scan/utf8.h"
#include "tree/json.h"

namespace vorlet::json {

// The messages of every failure, each named once.
namespace message {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace message

// "<what> at line L column C" for the byte offset `p` of `text`: C counts the bytes (or the
// characters) of the line before `p`.
inline ParseError error_at(std::string_view what, std::string_view text, std::size_t p,
                           bool character_columns = false) {
    std::size_t line = 1, line_start = 0;
    const char* const s = text.data();
    for (const char* q = s; (q = static_cast<const char*>(std::memchr(q, '\n', s + p - q))); ++q) {
        ++line;
        line_start = static_cast<std::size_t>(q - s) + 1;
    }
    const std::string_view before = text.substr(line_start, p - line_start);
    const std::size_t column = character_columns ? utf8::count_scalars(before) : before.size();
    return ParseError{std::string(what) + " at line " + std::to_string(line) + " column " +
                      std::to_string(column)};
}

// A string token: the units between its quotes, and whether they hold escapes to decode.
struct StringToken {
    std::size_t begin = 0, end = 0;
    bool escaped = false;
    // Whether the decoded text may hold a "§": false only when it surely holds none.
    bool may_hold_section = false;
};

// The cursor, the token readers and the failure of one reading of `s[0, n)`, UTF-8 bytes.
class Lexer {
  public:
    Lexer(const char* s, std::size_t n, const Options& options = strict)
        : s_(s), n_(n), options_(options) {}

    ParseError error() const {
        return error_at(error_, {s_, n_}, error_at_, options_.character_columns);
    }

    // The decoded text of a string token that was read without failure.
    void decode(const StringToken& t, std::string& out) const {
        std::size_t i = t.begin;
        for (;;) {
            const std::size_t j = detail::scan_plain(s_, i, t.end);
            out.append(s_ + i, j - i);
            if (j == t.end) return;
            i = j;
            decode_escape(i, out);
        }
    }

  protected:
    bool fail(std::string_view e, std::size_t p) {
        error_ = e;
        error_at_ = p;
        return false;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Past-the-offending-byte offset for the byte under the cursor.
    std::size_t here() const { return i_ + 1; }

    void skip_whitespace() {
        // Compact text has none: every byte above the space ends it at once.
        if (i_<n_&& static_cast<unsigned char>(s_[i_])> ' ') return;
        while (i_ < n_) {
            const char c = s_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++i_;
        }
    }

    // The rest of true, false or null after its first letter.
    bool literal(const char* rest) {
        ++i_;
        for (; *rest; ++rest) {
            if (i_ == n_) return fail(message::eof_value, n_);
            if (s_[i_++] != *rest) return fail(message::expected_ident, i_);
        }
        return true;
    }

    // The cursor is on the opening quote; it ends past the closing one.
    bool string(StringToken& t) {
        t.begin = ++i_;
        t.escaped = false;
        bool a7 = false;
        for (;;) {
            i_ = detail::scan_plain_noting_a7(s_, i_, n_, a7);
            if (i_ == n_) return fail(message::eof_string, n_);
            if (s_[i_] == '"') {
                t.end = i_++;
                t.may_hold_section = a7 || t.escaped;
                return true;
            }
            if (s_[i_] != '\\') return fail(message::control_character, here());
            t.escaped = true;
            if (!check_escape()) return false;
        }
    }

    // Validates a number; its value is never needed, only whether it fits a double.
    bool number() {
        const std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        if (i_ == n_) return fail(message::eof_value, n_);
        const char first = s_[i_++];
        bool nonzero = false;
        // The value lies in [10^(magnitude-1), 10^magnitude) once it is known to be nonzero.
        std::int64_t magnitude = 0;
        if (first == '0') {
            if (i_ < n_ && is_digit(s_[i_])) return fail(message::invalid_number, here());
        } else if (is_digit(first)) {
            nonzero = true;
            while (i_ < n_ && is_digit(s_[i_])) ++i_;
            magnitude = static_cast<std::int64_t>(i_ - start - (s_[start] == '-'));
        } else {
            return fail(message::invalid_number, i_);
        }
        if (i_ < n_ && s_[i_] == '.') {
            if (++i_ == n_) return fail(message::eof_value, n_);
            if (!is_digit(s_[i_])) return fail(message::invalid_number, here());
            const std::size_t fraction = i_;
            for (; i_ < n_ && is_digit(s_[i_]); ++i_) {
                if (!nonzero && s_[i_] != '0') {
                    nonzero = true;
                    magnitude = -static_cast<std::int64_t>(i_ - fraction);
                }
            }
        }
        if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            bool negative = false;
            if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) negative = s_[i_++] == '-';
            if (i_ == n_) return fail(message::eof_value, n_);
            if (!is_digit(s_[i_++])) return fail(message::invalid_number, i_);
            std::int64_t exponent = s_[i_ - 1] - '0';
            while (i_ < n_ && is_digit(s_[i_])) {
                exponent = exponent * 10 + (s_[i_++] - '0');
                if (exponent > std::numeric_limits<std::int32_t>::max()) {
                    // The exponent counter is 32 bits wide: a positive overflow of a nonzero
                    // value is caught at this digit, anything else is zero after underflow.
                    if (nonzero && !negative && !options_.as_game) {
                        return fail(message::number_out_of_range, i_);
                    }
                    while (i_ < n_ && is_digit(s_[i_])) ++i_;
                    nonzero = false;
                    break;
                }
            }
            magnitude += negative ? -exponent : exponent;
        }
        // DBL_MAX is about 1.8e308: up to 10^308 always fits, from 10^309 never does, and only
        // the decade in between needs an exact conversion. Underflow is never an error, and
        // the game's reading needs no double at all.
        if (options_.as_game) return true;
        if (nonzero && (magnitude > 309 || (magnitude == 309 && overflows(start, i_)))) {
            return fail(message::number_out_of_range, i_);
        }
        return true;
    }

    const char* s_;
    std::size_t n_;
    std::size_t i_ = 0;
    const Options options_;

  private:
    bool overflows(std::size_t begin, std::size_t end) const {
        double value;
        return std::from_chars(s_ + begin, s_ + end, value).ec == std::errc::result_out_of_range;
    }

    // The cursor is on the backslash; it ends past the escape.
    bool check_escape() {
        if (++i_ == n_) return fail(message::eof_string, n_);
        switch (s_[i_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                return true;
            case 'u':
                return check_unicode_escape();
            default:
                return fail(message::invalid_escape, i_);
        }
    }

    bool hex4(char32_t& value) {
        // Fewer than four bytes left can only end inside the escape.
        if (n_ - i_ < 4) return fail(message::eof_string, n_);
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hex_value(s_[i_++]);
            if (h < 0) return fail(message::invalid_escape, i_);
            value = (value << 4) | static_cast<char32_t>(h);
        }
        return true;
    }

    static bool is_leading_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }

    // Whether s_[i] starts the escape of a trailing surrogate (U+DC00 to U+DFFF).
    bool trailing_escape_at(std::size_t i) const {
        if (n_ - i < 6 || s_[i] != '\\' || s_[i + 1] != 'u') return false;
        char32_t v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int h = hex_value(s_[k]);
            if (h < 0) return false;
            v = (v << 4) | static_cast<char32_t>(h);
        }
        return v >= 0xDC00 && v <= 0xDFFF;
    }

    // The cursor is just past "\u".
    bool check_unicode_escape() {
        char32_t cp;
        if (!hex4(cp)) return false;
        if (options_.as_game) {
            // A leading surrogate takes the trailing one escaped right after it; any other
            // surrogate stands alone, and decodes to U+FFFD.
            if (is_leading_surrogate(cp) && trailing_escape_at(i_)) i_ += 6;
            return true;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(message::lone_leading_surrogate, i_);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (const char want : {'\\', 'u'}) {
                if (i_ == n_) return fail(message::eof_string, n_);
                if (s_[i_++] != want) return fail(message::unexpected_end_of_hex_escape, i_);
            }
            char32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail(message::lone_leading_surrogate, i_);
        }
        return true;
    }

    // An escape already checked, at s_[i]: appends what it stands for and moves `i` past it.
    void decode_escape(std::size_t& i, std::string& out) const {
        const char kind = s_[i + 1];
        i += 2;
        switch (kind) {
            case 'b':
                out.push_back('\b');
                return;
            case 'f':
                out.push_back('\f');
                return;
            case 'n':
                out.push_back('\n');
                return;
            case 'r':
                out.push_back('\r');
                return;
            case 't':
                out.push_back('\t');
                return;
            case 'u':
                break;
            default:  // the quote, the backslash and the slash stand for themselves
                out.push_back(kind);
                return;
        }
        auto hex4_at = [this](std::size_t at) {
            char32_t v = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                v = (v << 4) | static_cast<char32_t>(hex_value(s_[at + k]));
            }
            return v;
        };
        char32_t cp = hex4_at(i);
        i += 4;
        // Checked text pairs every leading surrogate, but under Options::as_game, which leaves
        // lone ones of either half.
        if (is_leading_surrogate(cp) && trailing_escape_at(i)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4_at(i + 2) - 0xDC00);
            i += 6;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = utf8::replacement;
        }
        utf8::append(out, cp);
    }

    std::string_view error_ = message::eof_value;
    std::size_t error_at_ = 0;
};

}  // namespace vorlet::json
