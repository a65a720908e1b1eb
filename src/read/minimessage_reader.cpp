// Reading MiniMessage, the tag format of the Adventure ecosystem, leniently:
// - Text is literal but for "\<" (a "<") and "\\" (a "\"); a "\" before anything else is
//   itself.
// - A tag is "<" name (":" argument)* ">", "</" name ... ">" closes, a "/" before the ">"
//   makes it self-closing. An argument that starts with a quote (' or ") runs to the same
//   quote and may hold ":", "<" and ">" ("\" escapes the quote). An unquoted "<" inside a tag
//   makes the text so far literal and starts over; a tag or quote still open at the end makes
//   the rest of the text literal. Names fold ASCII capitals.
// - Known tags: the named colours (<red>, <grey>), <#rrggbb>, <color:c>, <colour:c>, <c:c>;
//   the decorations by full name and <b>, <i>, <em>, <u>, <st>, <obf>, negated as <!bold> or
//   <bold:false>; <reset> closes every open tag; <newline> and <br> are a line break;
//   <gradient[:c1:c2...][:phase]> and <rainbow[:!][phase]> colour their content character by
//   character (minimessage_gradient.h says how); <hover>, <click>, <insert> and <font> are read
//   and have no effect on the spans. Any other tag, or a known one with arguments it cannot
//   take, is literal text.
// - A closing tag closes the nearest open tag of the same name ("!" aside; arguments are not
//   compared) and every tag opened after it. A closing tag of a known name that closes nothing
//   is dropped. Tags still open at the end close there.
// - Colours: the innermost colour tag, gradient or rainbow around a character gives its colour.
//   Every character inside a gradient counts toward its length, also those an inner tag
//   recolours.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "read/minimessage_gradient.h"
#include "scan/utf8.h"
#include "write/minimessage_syntax.h"
#include "write/writers.h"

namespace vorlet {
namespace {

using minimessage::color_at;
using minimessage::Gradient;
using minimessage::read_gradient;
using minimessage::read_rainbow;
using minimessage::TagName;

// ---- Tags ----

enum class TagKind : std::uint8_t {
    decoration,
    color,  // <color:c> and its spellings
    reset,
    newline,
    gradient,
    rainbow,
    ignored,  // tags whose meaning the spans cannot hold
};

// What a tag name means: a kind, and the decoration or colour it names.
struct TagMeaning {
    TagKind kind;
    std::uint8_t decoration = 0;
    std::optional<TextColor> color;
};

// `name` is folded to lower case and has no "!".
std::optional<TagMeaning> meaning_of(std::string_view name) {
    if (auto decoration = minimessage::decoration_named(name)) {
        return TagMeaning{TagKind::decoration, *decoration, {}};
    }
    if (auto tag = minimessage::tag_named(name)) {
        switch (*tag) {
            case TagName::color:
                return TagMeaning{TagKind::color, 0, {}};
            case TagName::reset:
                return TagMeaning{TagKind::reset, 0, {}};
            case TagName::newline:
                return TagMeaning{TagKind::newline, 0, {}};
            case TagName::gradient:
                return TagMeaning{TagKind::gradient, 0, {}};
            case TagName::rainbow:
                return TagMeaning{TagKind::rainbow, 0, {}};
            case TagName::hover:
            case TagName::click:
            case TagName::insert:
            case TagName::font:
                return TagMeaning{TagKind::ignored, 0, {}};
            default:
                return std::nullopt;
        }
    }
    if (auto color = minimessage::color_named(name)) {
        return TagMeaning{TagKind::color, 0, color};
    }
    return std::nullopt;
}

// ---- Reading ----

// Every span the reader makes goes through here: empty text is dropped and text that looks
// like the span before it joins it.
void emit(Vorlet& out, std::string_view text, Look look) {
    out.append_joined(text, look);
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    utf8::for_each(s, [&n](char32_t) { ++n; });
    return n;
}

struct State {
    Look look;
    int gradient = -1;  // when set, the colour comes from this gradient instead
};

// Text in one state; its bytes are [begin, end) of the reader's buffer.
struct Piece {
    std::size_t begin, end;
    State state;
    std::size_t first_char;
};

struct OpenTag {
    std::string key;  // lower-case name without "!"
    State before;
    int gradient = -1;
};

class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) {}

    Vorlet read() {
        minimessage::scan(s_, *this);
        flush();
        for (const OpenTag& open : stack_) close_gradient(open);
        return resolve();
    }

    // The scan's handler: text, and tags (false if unknown).
    void text(std::string_view piece) { buffer_ += piece; }
    bool tag(std::string_view inner, std::size_t) { return apply_tag(inner); }

  private:
    // Applies the tag whose inside (between "<" and ">") is `inner`; false if it is unknown.
    bool apply_tag(std::string_view inner) {
        if (!minimessage::parse_tag(inner, tag_)) return false;
        const bool closing = tag_.closing, self_closing = tag_.self_closing;
        const bool negated = tag_.negated;
        const std::string& key = tag_.name;
        const std::optional<TagMeaning> meaning = meaning_of(key);
        if (!meaning) return false;
        if (closing) {
            close(key);
            return true;
        }
        if (negated && meaning->kind != TagKind::decoration) return false;
        const std::span<const std::string> args(tag_.args);

        State next = current_;
        Gradient gradient;
        switch (meaning->kind) {
            case TagKind::decoration: {
                bool value = true;
                if (args.size() > 1) return false;
                if (args.size() == 1) {
                    if (args[0] != "true" && args[0] != "false") return false;
                    value = args[0] == "true";
                }
                const std::uint32_t bit = 1u << meaning->decoration;
                const std::uint32_t others = next.look.decoration_bits() & ~bit;
                next.look = next.look.with_decorations(value != negated ? others | bit : others);
                break;
            }
            case TagKind::color: {
                std::optional<TextColor> color = meaning->color;
                if (color ? !args.empty() : args.size() != 1) return false;
                if (!color) color = TextColor::parse(args[0]);
                if (!color) return false;
                next.look = next.look.with_color_of(Look(*color));
                next.gradient = -1;
                break;
            }
            case TagKind::reset:
            case TagKind::newline:
                if (!args.empty()) return false;
                if (meaning->kind == TagKind::reset) {
                    reset();
                } else {
                    buffer_.push_back('\n');
                }
                return true;
            case TagKind::gradient:
            case TagKind::rainbow:
                if (!(meaning->kind == TagKind::gradient ? read_gradient(args, gradient)
                                                         : read_rainbow(args, gradient))) {
                    return false;
                }
                break;
            case TagKind::ignored:
                break;
        }
        if (self_closing) return true;
        flush();
        OpenTag open{key, current_, -1};
        if (meaning->kind == TagKind::gradient || meaning->kind == TagKind::rainbow) {
            gradient.start = chars_;
            open.gradient = static_cast<int>(gradients_.size());
            next.gradient = open.gradient;
            next.look = next.look.with_color_of(Look());
            gradients_.push_back(std::move(gradient));
        }
        ++open_count_[open.key];
        stack_.push_back(std::move(open));
        current_ = next;
        return true;
    }

    // Closes the nearest open tag with this key and all opened after it.
    void close(const std::string& key) {
        const auto it = open_count_.find(key);
        if (it == open_count_.end() || it->second == 0) return;
        flush();
        while (!stack_.empty()) {
            const bool found = pop() == key;
            if (found) return;
        }
    }

    void reset() {
        flush();
        while (!stack_.empty()) pop();
        current_ = State{};
    }

    // Pops the top tag, restoring the state it was opened in; returns its key.
    std::string pop() {
        OpenTag open = std::move(stack_.back());
        stack_.pop_back();
        --open_count_[open.key];
        close_gradient(open);
        current_ = open.before;
        return std::move(open.key);
    }

    void close_gradient(const OpenTag& open) {
        if (open.gradient >= 0) gradients_[open.gradient].end = chars_;
    }

    // Ends the pending text as a piece in the current state.
    void flush() {
        if (buffer_.size() == piece_begin_) return;
        pieces_.push_back(Piece{piece_begin_, buffer_.size(), current_, chars_});
        chars_ += count_chars(std::string_view(buffer_).substr(piece_begin_));
        piece_begin_ = buffer_.size();
    }

    Vorlet resolve() const {
        Vorlet out;
        const std::string_view buffer = buffer_;
        for (const Piece& piece : pieces_) {
            const std::string_view text = buffer.substr(piece.begin, piece.end - piece.begin);
            if (piece.state.gradient < 0) {
                emit(out, text, piece.state.look);
                continue;
            }
            const Gradient& g = gradients_[piece.state.gradient];
            const std::size_t n = g.end - g.start;
            std::size_t index = piece.first_char - g.start;
            for (std::size_t k = 0; k < text.size(); ++index) {
                const std::uint32_t len = utf8::decode(text, k).len;
                emit(out, text.substr(k, len),
                     piece.state.look.with_color_of(Look(color_at(g, index, n))));
                k += len;
            }
        }
        return out;
    }

    std::string_view s_;
    std::string buffer_;  // the text of all pieces, unescaped
    std::size_t piece_begin_ = 0;
    std::size_t chars_ = 0;  // characters in pieces so far
    std::vector<Piece> pieces_;
    std::vector<Gradient> gradients_;
    std::vector<OpenTag> stack_;
    std::unordered_map<std::string, std::uint32_t> open_count_;
    minimessage::TagParts tag_;
    State current_;
};

}  // namespace

Vorlet read_minimessage(std::string_view text) {
    return Reader(text).read();
}

}  // namespace vorlet
