/*
 * Parses SNBT, the text form of NBT, into an nbt::Document in one forward pass. parse() runs a
 * Reader, whose read() loop expects a value: a compound or list pushes a Frame, anything else goes
 * to scalar(), and after_value() then closes finished containers and finds the next value. The
 * methods share the cursor i_ and call build_ in text order: open, the children, close. A method
 * that fails records the problem through fail() and returns at once, as do its callers, so run()
 * reports the first problem with its line and column.
 */
#include "snbt.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "utf8.h"

namespace vorlet::snbt {
namespace {

using nbt::Tag;

// The characters of unquoted keys and strings.
constexpr std::array<bool, 256> unquoted_chars = [] {
    // Bytes from 0x80 up stay false, so text outside ASCII has to be quoted.
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (char c : {'_', '-', '.', '+'}) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

inline bool is_unquoted(char c) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    return unquoted_chars[static_cast<unsigned char>(c)];
}

// A value starting with one of these is a number; unquoted strings may not start so.
inline bool starts_number(char c) {
    // The signs and the point are also in unquoted_chars, so they may stand later in a word: a-1
    // is a string, while -a is read as a number and fails.
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

inline char lower(char c) {
    // Setting bit 0x20 turns A (0x41) into a (0x61). Other characters pass through, since the bit
    // would change some of them into different ones.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// The value of c as a digit of `base`, or -1 if it is none: b is 11 in base 16 but -1 in base 10,
// which is how a decimal run ends before its suffix.
inline int digit_value(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') {
        d = c - '0';
    } else if (const char l = lower(c); l >= 'a' && l <= 'f') {
        d = l - 'a' + 10;
    }
    return d < base ? d : -1;
}

// Java's Character.isWhitespace: the ASCII controls it names, and the Unicode space
// separators but the no-break ones. Returns the length of the whitespace character at s[i],
// or 0.
std::size_t whitespace_length(const char* s, std::size_t i, std::size_t n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) return 1;
    // The wider spaces accepted below, U+1680 to U+3000, all take three bytes led by E1, E2 or E3,
    // so other text leaves here without being decoded.
    if (b < 0xE1 || b > 0xE3 || n - i < 3) return 0;
    const utf8::Decoded d = utf8::decode(std::string_view(s, n), i);
    const char32_t c = d.cp;
    // The gaps in these ranges are the no-break spaces U+2007 and U+202F; U+00A0 was already
    // turned away by its lead byte.
    const bool space = c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
                       (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F ||
                       c == 0x3000;
    return space ? d.len : 0;
}

// The type an integer is to have. Callers fill in the default tag first, and integer_suffix()
// overwrites it only when the text carries a suffix.
struct IntegerSuffix {
    Tag tag;
    bool is_unsigned = false;
};

std::optional<Tag> integer_type(char c) {
    switch (lower(c)) {
        case 'b':
            return Tag::byte;
        case 's':
            return Tag::short_;
        case 'i':
            return Tag::int_;
        case 'l':
            return Tag::long_;
        default:
            return std::nullopt;
    }
}

int bits_of(Tag tag) {
    switch (tag) {
        case Tag::byte:
            return 8;
        case Tag::short_:
            return 16;
        case Tag::int_:
            return 32;
        default:
            return 64;
    }
}

// A number as read: its tag and value.
struct Literal {
    // Only one of the two values counts: `floating` for a float or double tag, `integer` for the
    // others. is_floating() picks, and push() relies on it.
    Tag tag = Tag::int_;
    std::int64_t integer = 0;
    double floating = 0;

    bool is_floating() const { return tag == Tag::float_ || tag == Tag::double_; }
};

// Single forward pass, no recursion: open compounds and lists sit on a fixed stack that the
// depth limit bounds.
class Reader {
  public:
    Reader(std::string_view text, nbt::Document& doc)
        : s_(text.data()), n_(text.size()), build_(doc, text, text.size() / 6 + 4) {}

    std::optional<Error> run() {
        if (read()) return std::nullopt;
        // Line and column are worked out only here, after a failure, so the reading itself never
        // has to count lines.
        return Error{message(error_) + position(error_at_)};
    }

  private:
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
        too_deep,
        trailing_characters,
    };

    static std::string message(Problem p) {
        switch (p) {
            case Problem::expected_value:
                return "expected a value";
            case Problem::expected_key:
                return "expected a key";
            case Problem::expected_colon:
                return "expected `:`";
            case Problem::expected_compound_comma_or_end:
                return "expected `,` or `}`";
            case Problem::expected_list_comma_or_end:
                return "expected `,` or `]`";
            case Problem::unterminated_string:
                return "unterminated string";
            case Problem::invalid_escape:
                return "invalid escape";
            case Problem::invalid_code_point:
                return "invalid code point";
            case Problem::character_name:
                return "escapes by character name are not supported";
            case Problem::invalid_number:
                return "invalid number";
            case Problem::number_out_of_range:
                return "number out of range";
            case Problem::leading_zero:
                return "leading zero in an integer";
            case Problem::misplaced_underscore:
                return "`_` only stands between digits";
            case Problem::invalid_array_element:
                return "invalid array element";
            case Problem::too_deep:
                return "nesting deeper than " + std::to_string(nbt::max_depth);
            case Problem::trailing_characters:
                return "trailing characters";
        }
        return "";
    }

    // `p` is the byte offset of the offending character, or the input length at its end.
    std::string position(std::size_t p) const {
        std::size_t line = 1, line_start = 0;
        // Each turn finds the next newline before p and steps past it; line_start ends as the
        // offset after the last one. With the text "{\n a" and p = 3, line is 2 and line_start is
        // 2.
        for (const char* q = s_; (q = static_cast<const char*>(std::memchr(q, '\n', s_ + p - q)));
             ++q) {
            ++line;
            line_start = static_cast<std::size_t>(q - s_) + 1;
        }
        // Columns count characters, not bytes: an é before the error moves the column by one,
        // though it takes two bytes. Both numbers start at 1.
        const std::size_t column =
            utf8::count_scalars(std::string_view(s_ + line_start, p - line_start)) + 1;
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    // Returns false so that a caller can record the problem and leave in one statement. Callers
    // must not go on reading afterwards, or a later problem would replace this one.
    bool fail(Problem problem, std::size_t at) {
        error_ = problem;
        error_at_ = at;
        return false;
    }

    void skip_whitespace() {
        while (i_ < n_) {
            const std::size_t w = whitespace_length(s_, i_, n_);
            if (w == 0) break;
            i_ += w;
        }
    }

    // False at the end of the input, so callers can test for a character without a bounds check of
    // their own.
    bool at(char c) const { return i_ < n_ && s_[i_] == c; }

    // ---- Strings ----

    // Appends a UTF-16 unit or scalar value that an escape gave, joining surrogate pairs as a
    // Java string would hold them; a lone surrogate becomes U+FFFD.
    void emit(std::string& out, char32_t c) {
        if (high_) {
            const char32_t high = std::exchange(high_, 0);
            if (c >= 0xDC00 && c <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                return;
            }
            utf8::append(out, utf8::replacement);
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            high_ = c;
        } else {
            utf8::append(out, c);
        }
    }

    // Called where no partner can follow any more: before literal text and at the closing quote.
    // Without it a surrogate could join an escape further on, or one in the next string.
    void flush_surrogate(std::string& out) {
        if (std::exchange(high_, 0)) utf8::append(out, utf8::replacement);
    }

    bool hex_escape(std::size_t digits, std::size_t backslash, char32_t& value) {
        // i_ never passes n_, so the subtraction cannot wrap. Too few characters and a wrong digit
        // are both reported at the backslash, and the cursor moves only when all digits are good.
        if (n_ - i_ < digits) return fail(Problem::invalid_escape, backslash);
        value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const int d = digit_value(s_[i_ + k], 16);
            if (d < 0) return fail(Problem::invalid_escape, backslash);
            value = value << 4 | static_cast<char32_t>(d);
        }
        i_ += digits;
        return true;
    }

    // The cursor is on a backslash inside a quoted string.
    bool escape(std::string& out, std::size_t open_quote) {
        // The offset is kept because errors in an escape point at its backslash, while a string
        // that ends right after one points at its opening quote.
        const std::size_t backslash = i_++;
        if (i_ == n_) return fail(Problem::unterminated_string, open_quote);
        const char e = s_[i_++];
        char32_t c;
        switch (e) {
            case '\\':
            case '\'':
            case '"':
                c = static_cast<char32_t>(e);
                break;
            case 'b':
                c = '\b';
                break;
            case 's':
                c = ' ';
                break;
            case 't':
                c = '\t';
                break;
            case 'n':
                c = '\n';
                break;
            case 'f':
                c = '\f';
                break;
            case 'r':
                c = '\r';
                break;
            case 'x':
                if (!hex_escape(2, backslash, c)) return false;
                break;
            case 'u':
                if (!hex_escape(4, backslash, c)) return false;
                break;
            case 'U':
                if (!hex_escape(8, backslash, c)) return false;
                if (c > 0x10FFFF) return fail(Problem::invalid_code_point, backslash);
                break;
            case 'N':
                return fail(Problem::character_name, backslash);
            default:
                return fail(Problem::invalid_escape, backslash);
        }
        emit(out, c);
        return true;
    }

    // A quoted string under the cursor. Without escapes it stays a view of the input.
    bool quoted() {
        const std::size_t open_quote = i_;
        const char quote = s_[i_++];
        const char* begin = s_ + i_;
        const char* end = s_ + n_;
        const auto* close = static_cast<const char*>(std::memchr(begin, quote, end - begin));
        const char* stop = close ? close : end;
        // The search for a backslash stops at the first quote character, so escapes in later
        // strings do not matter. If one is found, that quote may itself be escaped, and the loop
        // below looks for the real end.
        if (!std::memchr(begin, '\\', stop - begin)) {
            if (!close) return fail(Problem::unterminated_string, open_quote);
            build_.string_in_input(i_, static_cast<std::size_t>(close - begin));
            i_ = static_cast<std::size_t>(close - s_) + 1;
            return true;
        }
        // Escaped text differs from the input, so it is written to the arena. The string is
        // whatever lies after `start`, which means nothing else may be added there until
        // string_in_arena() is called.
        std::string& out = build_.arena();
        const std::size_t start = out.size();
        for (;;) {
            std::size_t j = i_;
            while (j < n_ && s_[j] != quote && s_[j] != '\\') ++j;
            if (j > i_) {
                flush_surrogate(out);
                out.append(s_ + i_, j - i_);
            }
            i_ = j;
            if (i_ == n_) return fail(Problem::unterminated_string, open_quote);
            if (s_[i_] == quote) break;
            if (!escape(out, open_quote)) return false;
        }
        // This has to come before string_in_arena(), so that the U+FFFD for a last lone surrogate
        // is part of the string.
        flush_surrogate(out);
        ++i_;
        build_.string_in_arena(start);
        return true;
    }

    // Only measures: the cursor stays, and callers advance it once they have used the run. Zero
    // means that no unquoted character is here.
    std::size_t unquoted_length() const {
        std::size_t j = i_;
        while (j < n_ && is_unquoted(s_[j])) ++j;
        return j - i_;
    }

    // A compound key and its colon.
    bool key() {
        if (at('"') || at('\'')) {
            if (!quoted()) return false;
        } else {
            // Unlike a value, a key may look like a number: in {1:2} the key is the string 1. Nor
            // are true and false special here.
            const std::size_t length = unquoted_length();
            if (length == 0) return fail(Problem::expected_key, i_);
            build_.string_in_input(i_, length);
            i_ += length;
        }
        skip_whitespace();
        if (!at(':')) return fail(Problem::expected_colon, i_);
        ++i_;
        return true;
    }

    // ---- Numbers ----

    // Digits of `base` with "_" only between them; [begin, end) is the run, possibly empty.
    bool digit_run(int base, std::size_t& begin, std::size_t& end) {
        begin = i_;
        while (i_ < n_ && (s_[i_] == '_' || digit_value(s_[i_], base) >= 0)) ++i_;
        end = i_;
        if (begin == end) return true;
        // Checking the two ends is enough, as everything between them is a digit or an underscore.
        // So 1_000 and 1__0 pass, while _1 and 1_ are refused, at the underscore.
        if (s_[begin] == '_') return fail(Problem::misplaced_underscore, begin);
        if (s_[end - 1] == '_') return fail(Problem::misplaced_underscore, end - 1);
        return true;
    }

    std::optional<std::uint64_t> magnitude(std::size_t begin, std::size_t end, int base) const {
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t v = 0;
        const auto b = static_cast<std::uint64_t>(base);
        for (std::size_t k = begin; k < end; ++k) {
            if (s_[k] == '_') continue;
            const auto d = static_cast<std::uint64_t>(digit_value(s_[k], base));
            // Tests that v * b + d still fits before computing it. In base 10 the largest value,
            // 18446744073709551615, passes, and one more gives nullopt.
            if (v > (max - d) / b) return std::nullopt;
            v = v * b + d;
        }
        return v;
    }

    // An optional integer suffix: a type b, s, i or l, after an optional signedness u or s.
    bool integer_suffix(IntegerSuffix& out) {
        if (i_ == n_) return true;
        const char c = lower(s_[i_]);
        const std::optional<Tag> next = i_ + 1 < n_ ? integer_type(s_[i_ + 1]) : std::nullopt;
        // A u needs a type after it, so 5u is an error and 5ub an unsigned byte. An s is a sign
        // only if a type follows: 5sb is a signed byte, 5s a short. Any other character is left
        // under the cursor, for number() to judge.
        if (c == 'u') {
            if (!next) return fail(Problem::invalid_number, i_ + 1);
            out = {*next, true};
            i_ += 2;
        } else if (c == 's' && next) {
            out = {*next, false};
            i_ += 2;
        } else if (const auto type = integer_type(c)) {
            out = {*type, false};
            ++i_;
        }
        return true;
    }

    // Narrows a magnitude to the suffix's type. Unsigned values keep their bits, so 255ub is
    // the byte -1.
    bool integer_value(std::uint64_t m, bool negative, const IntegerSuffix& suffix,
                       std::size_t start, std::int64_t& out) {
        const int bits = bits_of(suffix.tag);
        if (suffix.is_unsigned) {
            // Shifting a 64-bit value by 64 is undefined, so long has a case of its own.
            const std::uint64_t max =
                bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
            if ((negative && m != 0) || m > max) return fail(Problem::number_out_of_range, start);
            const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
            // Extends the sign from the type's top bit. For 200ub, 200 ^ 128 is 72, and 72 - 128
            // gives -56, the byte with the same bits.
            out = static_cast<std::int64_t>((m ^ sign) - sign);
            return true;
        }
        // The negative side reaches one further: 128b is out of range, but -128b is the smallest
        // byte.
        const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
        if (m > limit) return fail(Problem::number_out_of_range, start);
        // Negating while still unsigned avoids signed overflow for the smallest long, whose
        // magnitude 2^63 has no positive int64 form.
        out = static_cast<std::int64_t>(negative ? ~m + 1 : m);
        return true;
    }

    // Hexadecimal or binary digits follow the prefix under the cursor.
    bool based_integer(int base, std::size_t start, bool negative, Tag default_integer,
                       Literal& out) {
        std::size_t begin, end;
        // digit_run() takes as much as it can, so in hexadecimal a b is a digit and not the byte
        // suffix: 0x1b is the int 27.
        if (!digit_run(base, begin, end)) return false;
        // A bare prefix such as 0x is refused here; magnitude() would read the empty run as 0.
        if (begin == end) return fail(Problem::invalid_number, i_);
        IntegerSuffix suffix{default_integer};
        if (!integer_suffix(suffix)) return false;
        const auto m = magnitude(begin, end, base);
        if (!m) return fail(Problem::number_out_of_range, start);
        out = {suffix.tag};
        return integer_value(*m, negative, suffix, start, out.integer);
    }

    // Whether a decimal that does not fit its type is too large rather than too small: the
    // decimal exponent of its first significant digit is not negative.
    bool too_large(std::size_t int_begin, std::size_t int_end, std::size_t frac_begin,
                   std::size_t frac_end, std::size_t exp_begin, std::size_t exp_end) const {
        // Digits before the point from the first non-zero one on, else minus the zeros after
        // the point before it.
        std::int64_t order = 0;
        // `order` is one more than the decimal exponent of the first significant digit: 123.4
        // gives 3, 0.5 gives 0 and 0.001 gives -2. That is why the test at the end is for more
        // than 0.
        bool significant = false;
        for (std::size_t k = int_begin; k < int_end; ++k) {
            if (s_[k] == '_') continue;
            significant = significant || s_[k] != '0';
            order += significant;
        }
        for (std::size_t k = frac_begin; k < frac_end && !significant; ++k) {
            if (s_[k] == '_') continue;
            significant = s_[k] != '0';
            order -= !significant;
        }
        // Past a trillion the exponent's exact size no longer matters.
        std::int64_t exponent = 0;
        for (std::size_t k = exp_begin; k < exp_end && exponent < 1'000'000'000'000; ++k) {
            if (s_[k] != '_') exponent = exponent * 10 + (s_[k] - '0');
        }
        // exp_begin is 0 when there is no exponent. Otherwise an e or a sign stands before it, so
        // reading that character is within the text.
        if (exp_begin > 0 && s_[exp_begin - 1] == '-') exponent = -exponent;
        return order + exponent > 0;
    }

    // A float or double from the text s_[start, end): sign, digits, point and exponent.
    template <class F>
    bool parse_floating(std::size_t start, std::size_t end, bool too_large_if_out, F& value) {
        // from_chars accepts a leading minus but not a plus.
        std::size_t b = start + (s_[start] == '+');
        std::string cleaned;
        std::string_view text(s_ + b, end - b);
        // from_chars would stop at an underscore, so the digits are copied without them. Text that
        // has none is parsed in place.
        if (text.find('_') != std::string_view::npos) {
            for (char c : text) {
                if (c != '_') cleaned.push_back(c);
            }
            text = cleaned;
        }
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        if (r.ec == std::errc::result_out_of_range) {
            if (too_large_if_out) return fail(Problem::number_out_of_range, start);
            // from_chars leaves `value` unset when out of range, so a number too small for its
            // type is made a zero here that keeps its sign: -1e-400 reads as -0.0.
            value = s_[start] == '-' ? -F{0} : F{0};
        }
        return true;
    }

    bool decimal(std::size_t start, bool negative, Tag default_integer, Literal& out) {
        std::size_t int_begin, int_end, frac_begin = 0, frac_end = 0, exp_begin = 0, exp_end = 0;
        if (!digit_run(10, int_begin, int_end)) return false;
        bool fractional = false;
        if (at('.')) {
            fractional = true;
            ++i_;
            if (!digit_run(10, frac_begin, frac_end)) return false;
        }
        // One side of the point may be empty, as in 5. and .5, but not both. A lone sign or point
        // ends here too.
        if (int_begin == int_end && frac_begin == frac_end) {
            return fail(Problem::invalid_number, i_);
        }
        if (at('e') || at('E')) {
            fractional = true;
            ++i_;
            if (at('+') || at('-')) ++i_;
            if (!digit_run(10, exp_begin, exp_end)) return false;
            if (exp_begin == exp_end) return fail(Problem::invalid_number, i_);
        }
        const std::size_t end = i_;
        const char suffix = i_ < n_ ? lower(s_[i_]) : '\0';
        // A point or an exponent makes the number a double unless f follows, and either suffix
        // does the same for plain digits: 1.5, 1e3 and 1d are doubles, 1f is a float. `end` was
        // taken before the suffix, which from_chars must not see.
        if (suffix == 'f' || suffix == 'd' || fractional) {
            if (suffix == 'f' || suffix == 'd') ++i_;
            out = {suffix == 'f' ? Tag::float_ : Tag::double_};
            const bool large =
                too_large(int_begin, int_end, frac_begin, frac_end, exp_begin, exp_end);
            // The text is parsed as a float directly. Going through double would round twice and
            // could give a neighbouring float.
            if (out.tag == Tag::float_) {
                float f;
                if (!parse_floating(start, end, large, f)) return false;
                out.floating = f;
                return true;
            }
            return parse_floating(start, end, large, out.floating);
        }
        // Only integers are held to this; 007.5 was taken as a double above. A single 0 passes.
        if (s_[int_begin] == '0' && int_end - int_begin > 1) {
            return fail(Problem::leading_zero, int_begin);
        }
        IntegerSuffix integer{default_integer};
        if (!integer_suffix(integer)) return false;
        const auto m = magnitude(int_begin, int_end, 10);
        if (!m) return fail(Problem::number_out_of_range, start);
        out = {integer.tag};
        return integer_value(*m, negative, integer, start, out.integer);
    }

    // A number under the cursor; integers without a type suffix take `default_integer`.
    bool number(Tag default_integer, Literal& out) {
        const std::size_t start = i_;
        bool negative = false;
        if (at('+') || at('-')) negative = s_[i_++] == '-';
        bool read;
        // No sign is allowed after the prefix, because it was read before. `start` still points at
        // the sign, and range errors are reported there.
        if (n_ - i_ >= 2 && s_[i_] == '0' && lower(s_[i_ + 1]) == 'x') {
            i_ += 2;
            read = based_integer(16, start, negative, default_integer, out);
        } else if (n_ - i_ >= 3 && s_[i_] == '0' && lower(s_[i_ + 1]) == 'b' &&
                   (s_[i_ + 2] == '0' || s_[i_ + 2] == '1' || s_[i_ + 2] == '_')) {
            i_ += 2;
            read = based_integer(2, start, negative, default_integer, out);
        } else {
            read = decimal(start, negative, default_integer, out);
        }
        if (!read) return false;
        // "1abc" or "1.5.3" is neither a number nor, starting with a digit, an unquoted string.
        if (i_ < n_ && is_unquoted(s_[i_])) return fail(Problem::invalid_number, i_);
        return true;
    }

    void push(const Literal& literal, std::size_t start) {
        if (literal.is_floating()) {
            build_.floating(literal.tag, literal.floating, start);
        } else {
            build_.integer(literal.tag, literal.integer, start);
        }
    }

    // ---- Values ----

    bool at_array_prefix() const {
        // The prefix is exact: three adjacent characters with a capital letter. [ B;1] is
        // therefore read as a list and fails at the semicolon.
        if (n_ - i_ < 3 || s_[i_ + 2] != ';') return false;
        const char t = s_[i_ + 1];
        return t == 'B' || t == 'I' || t == 'L';
    }

    // [B;…], [I;…] or [L;…] under the cursor: integers of the array's type, with or without
    // its suffix.
    bool typed_array() {
        const char type = s_[i_ + 1];
        const Tag tag = type == 'B'   ? Tag::byte_array
                        : type == 'I' ? Tag::int_array
                                      : Tag::long_array;
        const Tag element = nbt::array_element(tag);
        i_ += 3;
        const std::size_t node = build_.open(tag);
        std::size_t count = 0;
        skip_whitespace();
        if (at(']')) {
            ++i_;
            build_.close(node, 0);
            return true;
        }
        for (;;) {
            skip_whitespace();
            if (i_ == n_) return fail(Problem::expected_value, i_);
            const std::size_t start = i_;
            if (!starts_number(s_[i_])) return fail(Problem::invalid_array_element, start);
            Literal literal;
            // Passing `element` as the default gives bare numbers the array's type, so 200 in
            // [B;200] is checked against a byte and refused. Any other suffix, as in [I;1b],
            // leaves a different tag and fails below.
            if (!number(element, literal)) return false;
            if (literal.is_floating() || literal.tag != element) {
                return fail(Problem::invalid_array_element, start);
            }
            push(literal, start);
            ++count;
            skip_whitespace();
            if (at(',')) {
                ++i_;
                skip_whitespace();
                // One comma may stand before the bracket, as in [I;1,]. A comma with no number
                // before it, as in [I;,], fails at the loop's number test.
                if (!at(']')) continue;
            }
            if (!at(']')) return fail(Problem::expected_list_comma_or_end, i_);
            ++i_;
            build_.close(node, count);
            return true;
        }
    }

    // Any value but a compound or a list, under the cursor.
    bool scalar() {
        const char c = s_[i_];
        if (c == '"' || c == '\'') return quoted();
        // read() keeps ordinary lists to itself, so a bracket that gets here is known to start a
        // typed array.
        if (c == '[') return typed_array();
        const std::size_t start = i_;
        if (starts_number(c)) {
            Literal literal;
            if (!number(Tag::int_, literal)) return false;
            push(literal, start);
            return true;
        }
        const std::size_t length = unquoted_length();
        if (length == 0) return fail(Problem::expected_value, i_);
        const std::string_view word(s_ + i_, length);
        // Only these exact lower-case words become bytes, 1 and 0. True, or a quoted "true", stays
        // a string.
        if (word == "true" || word == "false") {
            build_.integer(Tag::byte, word == "true");
        } else {
            build_.string_in_input(i_, length);
        }
        i_ += length;
        return true;
    }

    // An open compound or list: its node in build_, the number of children so far, and whether it
    // is a compound. `children` also counts the value about to be read, and is used only once that
    // value is complete.
    struct Frame {
        std::size_t node;
        std::size_t children;
        bool compound;
    };

    enum class Step : std::uint8_t { value, done, failed };

    // After a complete value: closes what ends and finds where the next value starts.
    Step after_value(Frame* stack, std::size_t& depth) {
        for (;;) {
            skip_whitespace();
            // Outside all containers the single top-level value is done, and only whitespace may
            // follow it.
            if (depth == 0) {
                if (i_ == n_) return Step::done;
                fail(Problem::trailing_characters, i_);
                return Step::failed;
            }
            Frame& frame = stack[depth - 1];
            const char close = frame.compound ? '}' : ']';
            if (at(',')) {
                ++i_;
                skip_whitespace();
                // A comma followed by the closing bracket falls through to the close below, so
                // [1,] holds one value.
                if (!at(close)) {
                    if (frame.compound) {
                        if (!key()) return Step::failed;
                        // A compound counts key and value as separate children, so {a:1,b:2}
                        // closes with 4.
                        frame.children += 2;
                    } else {
                        ++frame.children;
                    }
                    return Step::value;
                }
            }
            if (!at(close)) {
                fail(frame.compound ? Problem::expected_compound_comma_or_end
                                    : Problem::expected_list_comma_or_end,
                     i_);
                return Step::failed;
            }
            ++i_;
            build_.close(frame.node, frame.children);
            // The container just closed is itself a complete value of the one around it, so the
            // loop goes round again: after the 1 in [[1]] both lists close in one call.
            --depth;
        }
    }

    bool read() {
        std::array<Frame, nbt::max_depth> stack;
        std::size_t depth = 0;
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(Problem::expected_value, i_);
            const char c = s_[i_];
            if (c == '{' || (c == '[' && !at_array_prefix())) {
                // Tested before the push, as `stack` has exactly max_depth places. Opening one
                // more container is an error even if it is empty.
                if (depth == nbt::max_depth) return fail(Problem::too_deep, i_);
                const bool compound = c == '{';
                Frame& frame = stack[depth++];
                frame = {build_.open(compound ? Tag::compound : Tag::list), 0, compound};
                ++i_;
                skip_whitespace();
                if (!at(compound ? '}' : ']')) {
                    if (compound && !key()) return false;
                    // The first child is counted before it is read: its key, if any, is already
                    // in, and the value comes with the next turn of the loop.
                    frame.children = compound ? 2 : 1;
                    continue;
                }
                // An empty container is closed on the spot, then goes to after_value() like any
                // other finished value.
                ++i_;
                build_.close(frame.node, 0);
                --depth;
            } else if (!scalar()) {
                return false;
            }
            switch (after_value(stack.data(), depth)) {
                case Step::value:
                    break;
                case Step::done:
                    return true;
                case Step::failed:
                    return false;
            }
        }
    }

    const char* s_;
    std::size_t n_;
    std::size_t i_ = 0;
    nbt::detail::Builder build_;
    char32_t high_ = 0;  // a leading surrogate from an escape, waiting for its partner
    Problem error_ = Problem::expected_value;
    std::size_t error_at_ = 0;
};

}  // namespace

std::variant<nbt::Document, Error> parse(std::string_view text) {
    nbt::Document doc;
    // The Reader fills `doc` in place. If it fails, the partly built document is dropped and the
    // caller gets only the error.
    if (auto error = Reader(text, doc).run()) return std::move(*error);
    return doc;
}

}  // namespace vorlet::snbt
