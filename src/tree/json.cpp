#include "tree/json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "tree/json_lexer.h"

namespace vorlet {

namespace json {
namespace {

// Whether the low byte of the integer part of a checked JSON number is not 0: Java's
// Number.byteValue() != 0 for the exact value the literal spells, which is D * 10^scale for its
// digits D (the point left out). From 10^8 on every power of ten is a multiple of 256, so the
// digits are read once, modulo 256, and a literal's size never matters.
bool integer_low_byte_nonzero(std::string_view literal) {
    const std::size_t start = literal.front() == '-';
    const std::size_t e = std::min(literal.find_first_of("eE", start), literal.size());
    const std::string_view mantissa = literal.substr(start, e - start);
    const std::size_t point = mantissa.find('.');
    const auto digits = static_cast<std::int64_t>(mantissa.size() - (point != mantissa.npos));
    std::int64_t exponent = 0;
    if (e < literal.size()) {
        std::size_t k = e + 1;
        const bool negative = literal[k] == '-';
        if (literal[k] == '+' || literal[k] == '-') ++k;
        for (; k < literal.size(); ++k) {
            exponent = std::min<std::int64_t>(exponent * 10 + (literal[k] - '0'), 1LL << 40);
        }
        if (negative) exponent = -exponent;
    }
    const std::int64_t scale =
        exponent -
        (point == mantissa.npos ? 0 : static_cast<std::int64_t>(mantissa.size() - point - 1));
    if (scale >= 8) return false;
    // The integer part: all digits but the last -scale when the scale is negative.
    std::int64_t keep = digits + std::min<std::int64_t>(scale, 0);
    unsigned low = 0;
    for (std::size_t k = 0; k < mantissa.size() && keep > 0; ++k) {
        if (mantissa[k] == '.') continue;
        low = (low * 10 + static_cast<unsigned>(mantissa[k] - '0')) & 0xFF;
        --keep;
    }
    for (std::int64_t k = 0; k < scale; ++k) low = (low * 10) & 0xFF;
    return low != 0;
}

}  // namespace

// Single forward pass, no recursion: open containers sit on a fixed stack that the depth budget
// bounds, so no input can exhaust the machine stack.
class Reader : Lexer {
  public:
    // Compact components run about one node per eight bytes; growth covers the rest.
    Reader(std::string_view text, Document& doc, const Options& options)
        : Lexer(text.data(), text.size(), options), build_(doc, tree::Wrappers::kept, n_ / 8 + 4) {}

    std::optional<ParseError> run() {
        if (read()) return std::nullopt;
        return error();
    }

  private:
    bool read() {
        // Each open container: its node index, and whether it is an array.
        std::array<std::size_t, depth_budget> open;
        std::array<bool, depth_budget> is_array_at;
        std::size_t depth = 0;
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(message::eof_value, n_);
            bool complete = true;
            switch (const char c = s_[i_]) {
                case '[':
                case '{': {
                    if (depth + 1 == depth_budget) return fail(message::recursion_limit, here());
                    const bool is_array = c == '[';
                    const std::size_t index = build_.open(is_array ? Kind::array : Kind::object);
                    is_array_at[depth] = is_array;
                    open[depth++] = index;
                    ++i_;
                    skip_whitespace();
                    if (i_ == n_) {
                        return fail(is_array ? message::eof_list : message::eof_object, n_);
                    }
                    if (s_[i_] == (is_array ? ']' : '}')) {
                        ++i_;
                        build_.close(index);
                        --depth;
                    } else if (is_array) {
                        complete = false;
                    } else {
                        if (s_[i_] != '"') return fail(message::key_must_be_string, here());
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
                    build_.boolean(true);
                    break;
                case 'f':
                    if (!literal("alse")) return false;
                    build_.boolean(false);
                    break;
                case 'n':
                    if (!literal("ull")) return false;
                    build_.null();
                    break;
                default:
                    if (c != '-' && !is_digit(c)) return fail(message::expected_value, here());
                    if (!number()) return false;
                    break;
            }
            if (!complete) continue;

            // A value just ended: close containers until one wants another value.
            for (;;) {
                if (depth == 0) {
                    skip_whitespace();
                    if (i_ != n_) return fail(message::trailing_characters, here());
                    return true;
                }
                const std::size_t top = open[depth - 1];
                const bool is_array = is_array_at[depth - 1];
                skip_whitespace();
                if (i_ == n_) return fail(is_array ? message::eof_list : message::eof_object, n_);
                const char c = s_[i_];
                if (c == (is_array ? ']' : '}')) {
                    ++i_;
                    build_.close(top);
                    --depth;
                    continue;
                }
                if (c != ',') {
                    return fail(is_array ? message::expected_list_comma_or_end
                                         : message::expected_object_comma_or_end,
                                here());
                }
                ++i_;
                skip_whitespace();
                if (i_ == n_) return fail(message::eof_value, n_);
                const char next = s_[i_];
                if (next == (is_array ? ']' : '}')) return fail(message::trailing_comma, here());
                if (!is_array) {
                    if (next != '"') return fail(message::key_must_be_string, here());
                    if (!key()) return false;
                }
                break;
            }
        }
    }

    // A member's key and its colon; the cursor is on the opening quote.
    bool key() {
        if (!string()) return false;
        skip_whitespace();
        if (i_ == n_) return fail(message::eof_object, n_);
        if (s_[i_] != ':') return fail(message::expected_colon, here());
        ++i_;
        return true;
    }

    // The cursor is on the opening quote. An escape-free string stays a view of the input.
    bool string() {
        StringToken t;
        if (!Lexer::string(t)) return false;
        if (!t.escaped) {
            build_.string({s_ + t.begin, t.end - t.begin});
            return true;
        }
        decoded_.clear();
        decode(t, decoded_);
        build_.decoded_string(decoded_);
        return true;
    }

    bool number() {
        const std::size_t start = i_;
        if (!Lexer::number()) return false;
        const std::string_view literal(s_ + start, i_ - start);
        if (options_.as_game) {
            build_.number(tree::Tag::end, literal, integer_low_byte_nonzero(literal));
        } else {
            build_.json_number(literal);
        }
        return true;
    }

    tree::Builder build_;
    std::string decoded_;  // an escaped string on its way to the arena
};

std::variant<Document, ParseError> parse(std::string_view text, const Options& options) {
    Document doc;
    if (auto error = Reader(text, doc, options).run()) return std::move(*error);
    return doc;
}

}  // namespace json

}  // namespace vorlet
