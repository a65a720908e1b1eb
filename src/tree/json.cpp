#include "tree/json.h"

#include <array>
#include <string>
#include <utility>

#include "tree/json_lexer.h"

namespace vorlet {

namespace json {

// Single forward pass, no recursion: open containers sit on a fixed stack that the depth budget
// bounds, so no input can exhaust the machine stack.
class Reader : Lexer {
  public:
    // Compact components run about one node per eight bytes; growth covers the rest.
    Reader(std::string_view text, Document& doc)
        : Lexer(text.data(), text.size()), build_(doc, tree::Wrappers::kept, n_ / 8 + 4) {}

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
        build_.json_number({s_ + start, i_ - start});
        return true;
    }

    tree::Builder build_;
    std::string decoded_;  // an escaped string on its way to the arena
};

std::variant<Document, ParseError> parse(std::string_view text) {
    Document doc;
    if (auto error = Reader(text, doc).run()) return std::move(*error);
    return doc;
}

}  // namespace json

}  // namespace vorlet
