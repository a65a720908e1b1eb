/*
 * Turns SNBT text into a value tree in one forward pass. The main loop takes a value at the
 * cursor, then after_value() closes the containers that end there and reads the key of the next
 * entry, if any. Nodes reach the builder in the order of the text, so a key is pushed right before
 * its value and containers close innermost first. Operations are the exception: they are evaluated
 * aside, and their result is pushed once the outermost one closes. A method that fails records the
 * problem and its byte offset and returns false, which its callers hand up unchanged; line and
 * column are worked out from that offset at the end.
 */
#include "tree/snbt.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scan/java_text.h"
#include "scan/utf8.h"
#include "tree/java_digit.h"
#include "tree/snbt_syntax.h"

namespace vorlet::snbt {
namespace {

using detail::digit_value;
using detail::is_unquoted;
using detail::Literal;
using detail::Problem;
using detail::read_number;
using detail::starts_number;
using nbt::Tag;

// Java's Character.isWhitespace: the ASCII controls it names, and the Unicode space
// separators but the no-break ones. Returns the length of the whitespace character at s[i],
// or 0.
std::size_t whitespace_length(const char* s, std::size_t i, std::size_t n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) return 1;
    // The other spaces all take three bytes and start with E1 (U+1680), E2 (U+2000 to U+205F) or
    // E3 (U+3000), so ordinary text is turned away here without decoding.
    if (b < 0xE1 || b > 0xE3 || n - i < 3) return 0;
    const utf8::Decoded d = utf8::decode(std::string_view(s, n), i);
    const char32_t c = d.cp;
    // The gap at U+2007 and the absence of U+00A0 and U+202F are deliberate: those are the
    // no-break spaces.
    const bool space = c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
                       (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F ||
                       c == 0x3000;
    return space ? d.len : 0;
}

// Java's Long.parseLong(text, 16): an optional sign, then digits as Character.digit reads them,
// in the range of a long.
bool java_hex_long(std::string_view text, std::int64_t& out) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    // An empty part or a lone sign is no number, so a UUID with two dashes in a row fails here.
    if (i == text.size()) return false;
    // Accumulated negatively, as Java does, so that the least long fits.
    const std::int64_t limit = negative ? std::numeric_limits<std::int64_t>::min()
                                        : -std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    while (i < text.size()) {
        const utf8::Decoded d = utf8::decode(text, i);
        const int digit = java::digit(d.cp, 16);
        // The first comparison with the limit keeps value * 16 from overflowing, the second keeps
        // the digit's subtraction in range. With a positive text, 7FFFFFFFFFFFFFFF just passes,
        // and 8000000000000000 stops at its last digit because the value is already below limit /
        // 16.
        if (digit < 0 || value < limit / 16 || value * 16 < limit + digit) return false;
        value = value * 16 - digit;
        i += d.len;
    }
    out = negative ? value : -value;
    return true;
}

// Java's UUID.fromString, then the game's four ints of it (UUIDUtil.uuidToIntArray): at most 36
// UTF-16 units, five parts between exactly four dashes, each read by Long.parseLong in base 16
// and cut to its field's width (8, 4, 4, 4 and 12 digits).
bool java_uuid(std::string_view text, std::array<std::int32_t, 4>& out) {
    // Characters above U+FFFF are surrogate pairs in Java and count twice. The 36 is an upper
    // bound, not a required length: "1-2-3-4-5" is a valid UUID.
    std::size_t units = 0;
    utf8::for_each(text, [&units](char32_t c) { units += c > 0xFFFF ? 2 : 1; });
    if (units > 36) return false;
    std::array<std::string_view, 5> parts;
    std::size_t from = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t dash = text.find('-', from);
        if (dash == std::string_view::npos) return false;
        parts[k] = text.substr(from, dash - from);
        from = dash + 1;
    }
    parts[4] = text.substr(from);
    // The loop above has used up four dashes; a fifth one makes the text invalid.
    if (parts[4].find('-') != std::string_view::npos) return false;
    std::array<std::uint64_t, 5> v;
    for (std::size_t k = 0; k < 5; ++k) {
        std::int64_t part;
        if (!java_hex_long(parts[k], part)) return false;
        v[k] = static_cast<std::uint64_t>(part);
    }
    // The masks cut a part that is too long down to its low digits rather than refuse it: a first
    // part of 123456789 becomes 0x23456789. "1-2-3-4-5" gives the ints 1, 0x20003, 0x40000 and 5.
    const std::uint64_t most = (v[0] & 0xFFFFFFFFu) << 32 | (v[1] & 0xFFFF) << 16 | (v[2] & 0xFFFF);
    const std::uint64_t least = (v[3] & 0xFFFF) << 48 | (v[4] & 0xFFFFFFFFFFFFu);
    out = {static_cast<std::int32_t>(most >> 32), static_cast<std::int32_t>(most),
           static_cast<std::int32_t>(least >> 32), static_cast<std::int32_t>(least)};
    return true;
}

// Single forward pass, no recursion: open compounds and lists sit on a fixed stack that the
// depth limit bounds.
class Reader {
  public:
    Reader(std::string_view text, tree::Document& doc)
        : s_(text.data()),
          n_(text.size()),
          build_(doc, tree::Wrappers::game, text.size() / 6 + 4) {}

    // The position is computed here, after a failure, so that a successful read does not pay for
    // counting lines.
    std::optional<Error> run() {
        if (read()) return std::nullopt;
        return Error{message(error_) + position(error_at_)};
    }

  private:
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
            case Problem::expected_argument_comma_or_end:
                return "expected `,` or `)`";
            case Problem::unknown_operation:
                return "unknown operation (there are bool(value) and uuid(text))";
            case Problem::bool_argument:
                return "bool() takes a number or a boolean";
            case Problem::uuid_argument:
                return "uuid() takes a UUID as a string";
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
        for (const char* q = s_; (q = static_cast<const char*>(std::memchr(q, '\n', s_ + p - q)));
             ++q) {
            ++line;
            line_start = static_cast<std::size_t>(q - s_) + 1;
        }
        // Columns count characters, not bytes, so text outside ASCII before the error does not
        // shift them.
        const std::size_t column =
            utf8::count_scalars(std::string_view(s_ + line_start, p - line_start)) + 1;
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    // Returns false so that a bool method can record and report a failure in one statement. `at`
    // is passed in because it is often the start of a string, number or operation that the cursor
    // has already moved past.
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

    bool hex_escape(std::size_t digits, std::size_t backslash, char32_t& value) {
        // Failures are placed at the backslash, not at the bad digit, so that the message points
        // at the whole escape.
        if (n_ - i_ < digits) return fail(Problem::invalid_escape, backslash);
        value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const int d = digit_value(s_[i_ + k], 16);
            if (d < 0) return fail(Problem::invalid_escape, backslash);
            // Each digit adds four bits: \x41 gives 4, then 0x41. Eight digits fill the 32 bits
            // exactly, which is why \U needs its range check afterwards and the shorter forms do
            // not.
            value = value << 4 | static_cast<char32_t>(d);
        }
        i_ += digits;
        return true;
    }

    // The cursor is on a backslash inside a quoted string.
    bool escape(std::string& out, std::size_t open_quote) {
        const std::size_t backslash = i_++;
        // A backslash that ends the input escapes nothing; the string is what lacks its end, so
        // the error goes to the opening quote.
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
        joiner_.push(out, c);
        return true;
    }

    // A quoted string under the cursor, pushed. Without escapes it stays a view of the input.
    bool quoted() {
        std::string_view text;
        bool decoded;
        if (!quoted_text(text, decoded)) return false;
        if (decoded) {
            // This text lies in decoded_, which the next string with escapes overwrites, so it
            // must not be kept as a view the way the other branch does.
            build_.decoded_string(text);
        } else {
            build_.string(text);
        }
        return true;
    }

    // The text of a quoted string under the cursor: a view of the input, or with escapes (then
    // `decoded`) of decoded_, until the next string.
    bool quoted_text(std::string_view& text, bool& decoded) {
        const std::size_t open_quote = i_;
        const char quote = s_[i_++];
        const char* begin = s_ + i_;
        const char* end = s_ + n_;
        // This first quote may itself be escaped, as in "a\"b", but then a backslash comes before
        // it and the slower path below is taken. `close` is therefore used just where it is the
        // real end of the string.
        const auto* close = static_cast<const char*>(std::memchr(begin, quote, end - begin));
        const char* stop = close ? close : end;
        decoded = false;
        if (!std::memchr(begin, '\\', stop - begin)) {
            if (!close) return fail(Problem::unterminated_string, open_quote);
            text = {begin, static_cast<std::size_t>(close - begin)};
            i_ = static_cast<std::size_t>(close - s_) + 1;
            return true;
        }
        decoded = true;
        std::string& out = decoded_;
        out.clear();
        for (;;) {
            // The cursor still stands right after the opening quote, so decoding starts from the
            // beginning. Runs of plain bytes are copied whole; comparing single bytes is enough,
            // since a quote or backslash does not occur inside a longer UTF-8 sequence.
            std::size_t j = i_;
            while (j < n_ && s_[j] != quote && s_[j] != '\\') ++j;
            if (j > i_) {
                // Plain text ends a run of escapes. Whatever the joiner still holds has to be
                // written before that text, or the characters would change places.
                joiner_.finish(out);
                out.append(s_ + i_, j - i_);
            }
            i_ = j;
            if (i_ == n_) return fail(Problem::unterminated_string, open_quote);
            if (s_[i_] == quote) break;
            if (!escape(out, open_quote)) return false;
        }
        joiner_.finish(out);
        ++i_;
        text = out;
        return true;
    }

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
            // An unquoted key is text whatever it looks like: in {true:1} the key is the string
            // "true", not a flag.
            const std::size_t length = unquoted_length();
            if (length == 0) return fail(Problem::expected_key, i_);
            build_.string({s_ + i_, length});
            i_ += length;
        }
        skip_whitespace();
        if (!at(':')) return fail(Problem::expected_colon, i_);
        ++i_;
        return true;
    }

    // ---- Numbers ----

    // A number under the cursor; integers without a type suffix take `default_integer`.
    bool number(Tag default_integer, Literal& out) {
        // The cursor is handed over for read_number to move. A failure carries its own offset,
        // which is used instead of the start of the number.
        if (const auto failure = read_number({s_, n_}, i_, default_integer, out)) {
            return fail(failure->problem, failure->at);
        }
        return true;
    }

    void push(const Literal& literal, std::size_t start) {
        // The view runs to the end of the input, not of the number, because push_floating and
        // push_integer look at its beginning alone. For 1.50 the Java text is "1.5", which the
        // input begins with, so no new text is made.
        const std::string_view spelled(s_ + start, n_ - start);
        if (literal.is_floating()) {
            nbt::detail::push_floating(build_, literal.tag, literal.floating, spelled);
        } else {
            nbt::detail::push_integer(build_, literal.tag, literal.integer, spelled);
        }
    }

    // ---- Values ----

    bool at_array_prefix() const {
        // The caller has seen the "[". Type letter and semicolon must follow directly and in this
        // case, so [B] and [b] are ordinary lists holding a string.
        if (n_ - i_ < 3 || s_[i_ + 2] != ';') return false;
        const char t = s_[i_ + 1];
        return t == 'B' || t == 'I' || t == 'L';
    }

    // Integers of an array's element type or narrower: [I;1b,2s,3] holds three ints.
    static bool widens(const Literal& literal, Tag element) {
        if (literal.is_floating()) return false;
        const auto rank = [](Tag t) { return static_cast<int>(t); };  // byte < short < int < long
        // Relies on the numeric order of the tags. In [B;1s] the short ranks above byte and is
        // refused.
        return rank(literal.tag) <= rank(element);
    }

    // [B;…], [I;…] or [L;…] under the cursor: integers of the array's type or narrower, with
    // or without a suffix.
    bool typed_array() {
        const char type = s_[i_ + 1];
        const Tag tag = type == 'B'   ? Tag::byte_array
                        : type == 'I' ? Tag::int_array
                                      : Tag::long_array;
        const Tag element = nbt::array_element(tag);
        // Steps over the bracket, the type letter and the semicolon, which at_array_prefix() has
        // checked.
        i_ += 3;
        const std::size_t node = build_.open(tree::Kind::array, tag);
        skip_whitespace();
        if (at(']')) {
            ++i_;
            build_.close(node);
            return true;
        }
        for (;;) {
            skip_whitespace();
            if (i_ == n_) return fail(Problem::expected_value, i_);
            const std::size_t start = i_;
            if (!starts_number(s_[i_])) return fail(Problem::invalid_array_element, start);
            Literal literal;
            // An element without a suffix takes the element type here. With int as the default, as
            // elsewhere, the 5 of [B;5] would rank above byte and be refused.
            if (!number(element, literal)) return false;
            if (!widens(literal, element)) return fail(Problem::invalid_array_element, start);
            // Pushed under the array's element tag, not the literal's own, so the nodes of one
            // array share a type: the 1b of [I;1b] becomes an int.
            nbt::detail::push_integer(build_, element, literal.integer, {s_ + start, n_ - start});
            skip_whitespace();
            if (at(',')) {
                ++i_;
                skip_whitespace();
                // A comma may come right before the bracket: [I;1,] falls through to the close
                // below and holds one int.
                if (!at(']')) continue;
            }
            if (!at(']')) return fail(Problem::expected_list_comma_or_end, i_);
            ++i_;
            build_.close(node);
            return true;
        }
    }

    // Any value but a compound or a list, under the cursor.
    bool scalar() {
        // The caller guarantees a character under the cursor; read() checks for the end of the
        // input first.
        const char c = s_[i_];
        if (c == '"' || c == '\'') return quoted();
        // A bracket that gets here opens a typed array, as read() keeps lists to itself.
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
        // Tested before the booleans and plain strings, so true(1) is reported as an unknown
        // operation instead of a flag with characters left over.
        if (at_operation(length)) {
            Argument result;
            if (!operation(result)) return false;
            push(result);
            return true;
        }
        if (const std::optional<bool> b = boolean(word)) {
            // No spelling is passed: the node's text is "1" or "0", which the word in the input
            // does not contain.
            nbt::detail::push_integer(build_, Tag::byte, *b);
        } else {
            build_.string(word);
        }
        // Shared by booleans and strings. The branches above return early because they have moved
        // the cursor themselves.
        i_ += length;
        return true;
    }

    // "true" or "false" in any case.
    static std::optional<bool> boolean(std::string_view word) {
        const auto is = [word](std::string_view name) {
            if (word.size() != name.size()) return false;
            for (std::size_t k = 0; k < word.size(); ++k) {
                // The word alone is lowered, so the names compared with it must be given in lower
                // case.
                if (detail::lower(word[k]) != name[k]) return false;
            }
            return true;
        };
        if (is("true")) return true;
        if (is("false")) return false;
        return std::nullopt;
    }

    // ---- Operations: bool(value) and uuid("…") ----

    // A value given to an operation, or made by one.
    struct Argument {
        // Tells which of the members below holds the value. A new argument is `other` until
        // argument() or evaluate() has filled it.
        enum class Kind : std::uint8_t { number, string, uuid, other } kind = Kind::other;
        Literal literal;   // a number
        std::string text;  // a string
        std::array<std::int32_t, 4> uuid{};
    };

    // The unquoted word of `length` under the cursor names an operation: "(" follows at once.
    bool at_operation(std::size_t length) const {
        return i_ + length < n_ && s_[i_ + length] == '(';
    }

    // Takes results of evaluate(), which are either a uuid or a byte of 0 or 1. That is why the
    // second branch can read the integer without looking at the kind.
    void push(const Argument& a) {
        if (a.kind == Argument::Kind::uuid) {
            const std::size_t node = build_.open(tree::Kind::array, Tag::int_array);
            for (const std::int32_t v : a.uuid) nbt::detail::push_integer(build_, Tag::int_, v);
            build_.close(node);
        } else {
            nbt::detail::push_integer(build_, Tag::byte, a.literal.integer);
        }
    }

    // An argument under the cursor that is no operation: a number, a string or a boolean.
    bool argument(Argument& out) {
        if (i_ == n_) return fail(Problem::expected_value, i_);
        const char c = s_[i_];
        if (c == '"' || c == '\'') {
            std::string_view text;
            bool decoded;
            if (!quoted_text(text, decoded)) return false;
            out.kind = Argument::Kind::string;
            // Copied, because a view of decoded_ would change as soon as another argument with
            // escapes is read.
            out.text = text;
            return true;
        }
        if (starts_number(c)) {
            out.kind = Argument::Kind::number;
            return number(Tag::int_, out.literal);
        }
        const std::size_t length = unquoted_length();
        if (length == 0) return fail(Problem::expected_value, i_);  // compounds and lists too
        const std::string_view word(s_ + i_, length);
        i_ += length;
        if (const std::optional<bool> b = boolean(word)) {
            out.kind = Argument::Kind::number;
            // A boolean counts as a number here, which lets bool(true) pass the kind check in
            // evaluate().
            out.literal = Literal{Tag::byte, *b, 0};
        } else {
            out.kind = Argument::Kind::string;
            // Unquoted words are strings too, so uuid() does not insist on quotes as long as its
            // text does not start like a number.
            out.text = word;
        }
        return true;
    }

    // An operation begun and not yet closed.
    struct Operation {
        // A view of the input, compared with the known names when the operation closes, not when
        // it opens; errors about the arguments inside thus come before one about the name.
        std::string_view name;
        std::size_t start;
        std::vector<Argument> arguments;
    };

    // Opens the operation under the cursor (its name, then "(").
    bool open_operation(std::vector<Operation>& open) {
        // This counts open operations alone. The compounds and lists around them have their own
        // count in read().
        if (open.size() == nbt::max_depth) return fail(Problem::too_deep, i_);
        const std::size_t length = unquoted_length();
        open.push_back({{s_ + i_, length}, i_, {}});
        // The extra one is the "(", which the caller has found with at_operation().
        i_ += length + 1;
        return true;
    }

    // What a closed operation makes of its arguments.
    bool evaluate(const Operation& op, Argument& out) {
        // A wrong number of arguments is reported like an unknown name, so bool() and bool(1,2)
        // both end here.
        if (op.arguments.size() != 1 || (op.name != "bool" && op.name != "uuid")) {
            return fail(Problem::unknown_operation, op.start);
        }
        const Argument& a = op.arguments.front();
        if (op.name == "bool") {
            if (a.kind != Argument::Kind::number) return fail(Problem::bool_argument, op.start);
            // As a flag: Java's byteValue() != 0.
            const bool truthy = a.literal.is_floating()
                                    ? nbt::detail::java_byte_nonzero(a.literal.floating)
                                    : (a.literal.integer & 0xFF) != 0;
            // The result is a number again, so operations nest: in bool(bool(2)) the outer one
            // receives a byte of 1.
            out = Argument{Argument::Kind::number, Literal{Tag::byte, truthy, 0}, {}, {}};
            return true;
        }
        if (a.kind != Argument::Kind::string || !java_uuid(a.text, out.uuid)) {
            return fail(Problem::uuid_argument, op.start);
        }
        out.kind = Argument::Kind::uuid;
        return true;
    }

    // The operation under the cursor, evaluated into `out`. Nested operations sit on a stack
    // of their own (no recursion), as deep as compounds and lists may be.
    bool operation(Argument& out) {
        std::vector<Operation> open;
        if (!open_operation(open)) return false;
        // Each turn closes the innermost operation, opens another or reads one argument. For
        // bool(bool(0)) it opens twice, reads 0, closes the inner one into the outer one's
        // arguments, then closes the outer one and returns.
        for (;;) {
            skip_whitespace();
            if (at(')')) {
                ++i_;
                Argument result;
                if (!evaluate(open.back(), result)) return false;
                open.pop_back();
                if (open.empty()) {
                    out = std::move(result);
                    return true;
                }
                // The inner result is now a complete argument of the enclosing operation, so
                // control goes on to the comma check below.
                open.back().arguments.push_back(std::move(result));
            } else if (const std::size_t length = unquoted_length();
                       length > 0 && !starts_number(s_[i_]) && at_operation(length)) {
                if (!open_operation(open)) return false;
                // Skips the check below: the operation just opened has no argument yet, and its
                // first one or its ")" comes next.
                continue;
            } else {
                open.back().arguments.emplace_back();
                if (!argument(open.back().arguments.back())) return false;
            }
            // After an argument: another, or the end.
            skip_whitespace();
            if (at(',')) {
                ++i_;
                // The next turn accepts a ")" straight away, so a comma may stand before it:
                // bool(1,) has one argument.
                continue;
            }
            // The ")" is left in place for the next turn, which evaluates the operation.
            if (!at(')')) return fail(Problem::expected_argument_comma_or_end, i_);
        }
    }

    // An open compound or list: the builder's handle that close() takes, and which bracket ends
    // it.
    struct Frame {
        std::size_t node;
        bool compound;
    };

    // With `value` the cursor is where a value must follow, any key already pushed; with `done`
    // the whole input has been read; with `failed` the error is already recorded.
    enum class Step : std::uint8_t { value, done, failed };

    // After a complete value: closes what ends and finds where the next value starts.
    Step after_value(Frame* stack, std::size_t& depth) {
        // Loops because one value can end several containers. In {a:[1]} the 1 is followed by the
        // close of the list, then of the compound, and at depth 0 the end of the input gives
        // `done`.
        for (;;) {
            skip_whitespace();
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
                // If the closing bracket follows the comma, control falls through to the close
                // below, so [1,] is a list of one.
                if (!at(close)) {
                    // The key has to be pushed now, before read() goes on to the value that
                    // belongs to it.
                    if (frame.compound && !key()) return Step::failed;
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
            build_.close(frame.node);
            --depth;
        }
    }

    bool read() {
        // Left uninitialised: the entries below `depth` are the ones in use, and each is written
        // when its container opens.
        std::array<Frame, nbt::max_depth> stack;
        std::size_t depth = 0;
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(Problem::expected_value, i_);
            const char c = s_[i_];
            if (c == '{' || (c == '[' && !at_array_prefix())) {
                // Checked before the frame is written, since it would land past the end of the
                // array. 512 open containers fit, and the bracket of the next one is the error.
                // Typed arrays go through scalar() and are not counted.
                if (depth == nbt::max_depth) return fail(Problem::too_deep, i_);
                const bool compound = c == '{';
                Frame& frame = stack[depth++];
                const Tag tag = compound ? Tag::compound : Tag::list;
                frame = {build_.open(nbt::container_kind(tag), tag), compound};
                ++i_;
                skip_whitespace();
                // An empty container is closed right here and then handled like any other complete
                // value. Otherwise the loop goes back for the first value, after its key in a
                // compound.
                if (!at(compound ? '}' : ']')) {
                    if (compound && !key()) return false;
                    continue;
                }
                ++i_;
                build_.close(frame.node);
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
    tree::Builder build_;
    // A member so that its storage is reused from one string to the next; quoted_text() clears it
    // before decoding.
    std::string decoded_;              // an escaped string on its way to the arena
    nbt::detail::Utf16Joiner joiner_;  // the string escapes give UTF-16 units
    // Meaningful once fail() has run. Each failing path goes through it, so this initial value
    // does not reach a message.
    Problem error_ = Problem::expected_value;
    std::size_t error_at_ = 0;
};

}  // namespace

// Strings without escapes and numbers spelled as Java prints them stay views of `text`, so its
// bytes must remain in place for as long as the document is used.
std::variant<tree::Document, Error> parse(std::string_view text) {
    tree::Document doc;
    // After an error the partly built document, which may still have open containers, is dropped
    // and the error alone is returned.
    if (auto error = Reader(text, doc).run()) return std::move(*error);
    return doc;
}

}  // namespace vorlet::snbt
