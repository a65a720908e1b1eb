/*
 * Checks a JSON text and records it as a flat list of nodes in document order, with a container's
 * node ahead of its contents and a key's string node right before its value. parse() makes the
 * Document and a Reader that writes into it; run() calls read(), which loops over the values and
 * hands strings, literals and numbers to their own methods. These methods share one cursor, which
 * moves only forward, and return false once fail() has stored a message and an offset. run() turns
 * that pair into a line and column only on failure. size() and find() query the finished values.
 */
#include "json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "color.h"
#include "json_scan.h"
#include "utf8.h"

namespace vorlet {
namespace {

// A plain range test, independent of the locale; bytes of 0x80 and above are never digits, whether
// char is signed or not.
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

namespace json {

// Single forward pass, no recursion: open containers sit on a fixed stack that the depth budget
// bounds, so no input can exhaust the machine stack.
class Reader {
  public:
    // The reader writes straight into doc through references, so doc must outlive it.
    Reader(std::string_view text, Document& doc)
        : s_(text.data()), n_(text.size()), doc_(doc), nodes_(doc.nodes_) {
        // Offsets of numbers and of escape-free strings count from the start of this text.
        doc.input_ = text;
        // Compact components run about one node per eight bytes; growth covers the rest.
        nodes_.reserve(n_ / 8 + 4);
    }

    std::optional<ParseError> run() {
        if (read()) return std::nullopt;
        return ParseError{std::string(error_) + position(error_at_)};
    }

  private:
    // The messages of every failure, each named once.
    struct Error {
        static constexpr std::string_view eof_list = "EOF while parsing a list";
        static constexpr std::string_view eof_object = "EOF while parsing an object";
        static constexpr std::string_view eof_string = "EOF while parsing a string";
        static constexpr std::string_view eof_value = "EOF while parsing a value";
        static constexpr std::string_view expected_colon = "expected `:`";
        static constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
        static constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
        static constexpr std::string_view expected_ident = "expected ident";
        static constexpr std::string_view expected_value = "expected value";
        static constexpr std::string_view invalid_escape = "invalid escape";
        static constexpr std::string_view invalid_number = "invalid number";
        static constexpr std::string_view number_out_of_range = "number out of range";
        static constexpr std::string_view control_character =
            "control character (\\u0000-\\u001F) found while parsing a string";
        static constexpr std::string_view key_must_be_string = "key must be a string";
        // Serves both faults of a surrogate pair: a low half with nothing before it, and a high
        // half whose next escape is not a low half.
        static constexpr std::string_view lone_leading_surrogate =
            "lone leading surrogate in hex escape";
        static constexpr std::string_view trailing_comma = "trailing comma";
        static constexpr std::string_view trailing_characters = "trailing characters";
        static constexpr std::string_view unexpected_end_of_hex_escape =
            "unexpected end of hex escape";
        static constexpr std::string_view recursion_limit = "recursion limit exceeded";
    };

    // `p` is the offset just past the offending byte, or the input length at end of input.
    std::string position(std::size_t p) const {
        std::size_t line = 1, column = p;
        for (const char* q = s_; (q = static_cast<const char*>(std::memchr(q, '\n', s_ + p - q)));
             ++q) {
            ++line;
            column = static_cast<std::size_t>(s_ + p - q) - 1;
        }
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    // Returns false in every case, so that a caller can record the error and leave in one
    // statement.
    bool fail(std::string_view e, std::size_t p) {
        error_ = e;
        error_at_ = p;
        return false;
    }

    // Past-the-offending-byte offset for the byte under the cursor.
    std::size_t here() const { return i_ + 1; }

    void skip_whitespace() {
        while (i_ < n_) {
            const char c = s_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++i_;
        }
    }

    // Gives back an index, not a reference, because later pushes may reallocate the list while a
    // container is still open.
    std::size_t push(Kind kind, std::size_t offset = 0, std::size_t length = 0, bool flag = false) {
        nodes_.push_back({offset, length, kind, flag});
        return nodes_.size() - 1;
    }

    bool read() {
        // Left uninitialised: only the entries below depth hold indices.
        std::array<std::size_t, depth_budget> open;  // node index of each open container
        std::size_t depth = 0;
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(Error::eof_value, n_);
            // Stays true for scalars and empty containers, which end here; a container with
            // contents clears it, since its first value must be read before anything can be
            // closed.
            bool complete = true;
            switch (const char c = s_[i_]) {
                case '[':
                case '{': {
                    // Fails on the bracket that would bring the depth to depth_budget, so at most
                    // depth_budget - 1 containers are open at once and the write to open stays in
                    // bounds.
                    if (depth + 1 == depth_budget) return fail(Error::recursion_limit, here());
                    const bool is_array = c == '[';
                    const std::size_t index = push(is_array ? Kind::array : Kind::object);
                    open[depth++] = index;
                    ++i_;
                    skip_whitespace();
                    if (i_ == n_) return fail(is_array ? Error::eof_list : Error::eof_object, n_);
                    // An empty container has to be closed here: the loop below accepts a closing
                    // bracket only after a value, and after a comma it reports a trailing comma.
                    if (s_[i_] == (is_array ? ']' : '}')) {
                        ++i_;
                        // A container's offset is the index just past its last descendant, which
                        // lets a walk step over it whole. For "[1,2]" the array is node 0, the
                        // numbers are 1 and 2, and the offset becomes 3; for an empty container it
                        // is its own index plus one.
                        nodes_[index].offset = nodes_.size();
                        --depth;
                    } else if (is_array) {
                        complete = false;
                    } else {
                        if (s_[i_] != '"') return fail(Error::key_must_be_string, here());
                        if (!key()) return false;
                        complete = false;
                    }
                    break;
                }
                case '"':
                    if (!string()) return false;
                    break;
                case 't':
                    if (!literal("rue")) return false;
                    push(Kind::boolean, 0, 0, true);
                    break;
                case 'f':
                    if (!literal("alse")) return false;
                    push(Kind::boolean);
                    break;
                case 'n':
                    if (!literal("ull")) return false;
                    push(Kind::null);
                    break;
                default:
                    // A stray ']', '}' or ',' where a value should stand ends up here as well.
                    if (c != '-' && !is_digit(c)) return fail(Error::expected_value, here());
                    if (!number()) return false;
                    break;
            }
            if (!complete) continue;

            // A value just ended: close containers until one wants another value.
            for (;;) {
                // The outermost value is finished, so just whitespace may follow; a second value,
                // as in "1 2", is an error.
                if (depth == 0) {
                    skip_whitespace();
                    if (i_ != n_) return fail(Error::trailing_characters, here());
                    return true;
                }
                const std::size_t top = open[depth - 1];
                const bool is_array = nodes_[top].kind == Kind::array;
                skip_whitespace();
                if (i_ == n_) return fail(is_array ? Error::eof_list : Error::eof_object, n_);
                const char c = s_[i_];
                // A closing bracket of the wrong kind fails this test and the comma test after it,
                // so "[1}" reports that a comma or ']' was expected.
                if (c == (is_array ? ']' : '}')) {
                    ++i_;
                    nodes_[top].offset = nodes_.size();
                    --depth;
                    // The container just closed is itself a finished value of the one around it,
                    // so the same checks run again one level up.
                    continue;
                }
                if (c != ',') {
                    return fail(is_array ? Error::expected_list_comma_or_end
                                         : Error::expected_object_comma_or_end,
                                here());
                }
                ++i_;
                skip_whitespace();
                // After a comma the missing thing is a value, hence this message in place of the
                // list or object one.
                if (i_ == n_) return fail(Error::eof_value, n_);
                const char next = s_[i_];
                if (next == (is_array ? ']' : '}')) return fail(Error::trailing_comma, here());
                if (!is_array) {
                    if (next != '"') return fail(Error::key_must_be_string, here());
                    if (!key()) return false;
                }
                // Back to the outer loop with the cursor before the next value, past the key and
                // colon in an object.
                break;
            }
        }
    }

    // A member's key and its colon; the cursor is on the opening quote.
    bool key() {
        // string() pushes the key as an ordinary string node; just its place before the value
        // marks it as a key.
        if (!string()) return false;
        skip_whitespace();
        if (i_ == n_) return fail(Error::eof_object, n_);
        if (s_[i_] != ':') return fail(Error::expected_colon, here());
        ++i_;
        return true;
    }

    // The rest of true, false or null after its first letter.
    bool literal(const char* rest) {
        // What follows the word is not looked at here: in "truex" the literal succeeds and the x
        // is rejected by read().
        ++i_;
        for (; *rest; ++rest) {
            if (i_ == n_) return fail(Error::eof_value, n_);
            // The cursor has already moved past the wrong byte, so i_ is the offset that fail()
            // wants, and here() would be one too far.
            if (s_[i_++] != *rest) return fail(Error::expected_ident, i_);
        }
        return true;
    }

    // The cursor is on the opening quote. An escape-free string stays a view of the input.
    bool string() {
        std::size_t start = ++i_;
        // The scan stops at the end, a quote, a backslash or a control character; the tests below
        // tell them apart in that order, leaving the control character for last.
        i_ = detail::scan_plain(s_, i_, n_);
        if (i_ == n_) return fail(Error::eof_string, n_);
        if (s_[i_] == '"') {
            push(Kind::string, start, i_ - start);
            ++i_;
            return true;
        }
        // Strings with escapes are decoded one after another into one shared buffer. The node
        // keeps an offset into it, not a pointer, so the buffer may grow; the flag set to true
        // tells such a node from one that refers to the input.
        std::string& arena = doc_.arena_;
        const std::size_t out = arena.size();
        for (;;) {
            if (s_[i_] != '\\') return fail(Error::control_character, here());
            // Copies the plain run before the escape, which is empty when two escapes adjoin.
            arena.append(s_ + start, i_ - start);
            if (!escape(arena)) return false;
            start = i_;
            i_ = detail::scan_plain(s_, i_, n_);
            if (i_ == n_) return fail(Error::eof_string, n_);
            if (s_[i_] == '"') {
                arena.append(s_ + start, i_ - start);
                push(Kind::string, out, arena.size() - out, true);
                ++i_;
                return true;
            }
        }
    }

    // The cursor is on the backslash.
    bool escape(std::string& arena) {
        if (++i_ == n_) return fail(Error::eof_string, n_);
        char decoded;
        // Steps past the letter at once, so a bad escape is reported at that letter and hex4()
        // starts on the first digit.
        switch (s_[i_++]) {
            case '"':
                decoded = '"';
                break;
            case '\\':
                decoded = '\\';
                break;
            case '/':
                decoded = '/';
                break;
            case 'b':
                decoded = '\b';
                break;
            case 'f':
                decoded = '\f';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 't':
                decoded = '\t';
                break;
            case 'u':
                return unicode_escape(arena);
            default:
                return fail(Error::invalid_escape, i_);
        }
        arena.push_back(decoded);
        return true;
    }

    bool hex4(char32_t& value) {
        // Fewer than four bytes left can only end inside the escape.
        if (n_ - i_ < 4) return fail(Error::eof_string, n_);
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hex_value(s_[i_++]);
            if (h < 0) return fail(Error::invalid_escape, i_);
            // Each digit shifts the earlier ones up by four bits: "00e9" goes through 0, 0, 0xE to
            // 0xE9.
            value = (value << 4) | static_cast<char32_t>(h);
        }
        return true;
    }

    // The cursor is just past "\u".
    bool unicode_escape(std::string& arena) {
        char32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(Error::lone_leading_surrogate, i_);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (const char want : {'\\', 'u'}) {
                if (i_ == n_) return fail(Error::eof_string, n_);
                if (s_[i_++] != want) return fail(Error::unexpected_end_of_hex_escape, i_);
            }
            char32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail(Error::lone_leading_surrogate, i_);
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(arena, cp);
        return true;
    }

    // Validates a number; its value is never needed, only whether it fits a double.
    bool number() {
        // The sign belongs to the recorded range, which runs up to the last digit of the number.
        const std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        if (i_ == n_) return fail(Error::eof_value, n_);
        const char first = s_[i_++];
        bool nonzero = false;
        // The value lies in [10^(magnitude-1), 10^magnitude) once it is known to be nonzero.
        std::int64_t magnitude = 0;
        if (first == '0') {
            // A leading zero must stand alone: "0.5" passes and "05" does not.
            if (i_ < n_ && is_digit(s_[i_])) return fail(Error::invalid_number, here());
        } else if (is_digit(first)) {
            nonzero = true;
            while (i_ < n_ && is_digit(s_[i_])) ++i_;
            // The count of integer digits without the sign: "-250" gives 3, for a size in [100,
            // 1000). A fraction after it cannot change this.
            magnitude = static_cast<std::int64_t>(i_ - start - (s_[start] == '-'));
        } else {
            return fail(Error::invalid_number, i_);
        }
        if (i_ < n_ && s_[i_] == '.') {
            if (++i_ == n_) return fail(Error::eof_value, n_);
            if (!is_digit(s_[i_])) return fail(Error::invalid_number, here());
            const std::size_t fraction = i_;
            for (; i_ < n_ && is_digit(s_[i_]); ++i_) {
                if (!nonzero && s_[i_] != '0') {
                    nonzero = true;
                    // Minus the number of zeros after the point: "0.004" gives -2, for a value in
                    // [0.001, 0.01). Later digits leave it alone, since nonzero is now set.
                    magnitude = -static_cast<std::int64_t>(i_ - fraction);
                }
            }
        }
        if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            bool negative = false;
            if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) negative = s_[i_++] == '-';
            if (i_ == n_) return fail(Error::eof_value, n_);
            if (!is_digit(s_[i_++])) return fail(Error::invalid_number, i_);
            std::int64_t exponent = s_[i_ - 1] - '0';
            while (i_ < n_ && is_digit(s_[i_])) {
                exponent = exponent * 10 + (s_[i_++] - '0');
                // Testing after each digit also keeps the 64-bit exponent from overflowing,
                // however many digits follow.
                if (exponent > std::numeric_limits<std::int32_t>::max()) {
                    // The exponent counter is 32 bits wide: a positive overflow of a nonzero
                    // value is caught at this digit, anything else is zero after underflow.
                    if (nonzero && !negative) return fail(Error::number_out_of_range, i_);
                    while (i_ < n_ && is_digit(s_[i_])) ++i_;
                    // Makes the range check below pass the number, whose magnitude was never
                    // adjusted for this exponent.
                    nonzero = false;
                    break;
                }
            }
            // The exponent shifts the decade: "25e-3" has 2 - 3 = -1, and 0.025 lies in [0.01,
            // 0.1).
            magnitude += negative ? -exponent : exponent;
        }
        // DBL_MAX is about 1.8e308: up to 10^308 always fits, from 10^309 never does, and only
        // the decade in between needs an exact conversion. Underflow is never an error.
        if (nonzero && (magnitude > 309 || (magnitude == 309 && overflows(start, i_)))) {
            return fail(Error::number_out_of_range, i_);
        }
        push(Kind::number, start, i_ - start);
        return true;
    }

    // from_chars reports results too small for a double with the same code, so this answers the
    // question only for large values. number() asks it just at magnitude 309, where 1.7e308 fits
    // and 1.8e308 does not.
    bool overflows(std::size_t begin, std::size_t end) const {
        double value;
        return std::from_chars(s_ + begin, s_ + end, value).ec == std::errc::result_out_of_range;
    }

    const char* s_;
    std::size_t n_;
    // The next byte to read, at most n_; s_ need not end in a zero byte, so each read has to come
    // after a check against n_.
    std::size_t i_ = 0;
    Document& doc_;
    std::vector<Document::Node>& nodes_;
    // The initial value is never reported: fail() sets both error fields before run() reads them.
    std::string_view error_ = Error::eof_value;
    std::size_t error_at_ = 0;
};

std::variant<Document, ParseError> parse(std::string_view text) {
    Document doc;
    // On failure the partly filled document is dropped and the error alone is returned.
    if (auto error = Reader(text, doc).run()) return std::move(*error);
    return doc;
}

// Walks from begin() to end() on every call, so the cost grows with the number of items; keep the
// result rather than calling this in a loop condition.
std::size_t Value::size() const {
    std::size_t count = 0;
    for (auto it = begin(), e = end(); it != e; ++it) ++count;
    return count;
}

std::optional<Value> Value::find(std::string_view key) const {
    // Asking a value that is not an object for a member is no error; it gives the empty result.
    if (kind() != Kind::object) return std::nullopt;
    return vorlet::detail::find_member(*this, key);
}

}  // namespace json

}  // namespace vorlet
