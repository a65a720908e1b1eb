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
#include "write/writers.h"

namespace vorlet {
namespace {

using minimessage::color_at;
using minimessage::Gradient;
using minimessage::read_gradient;
using minimessage::read_rainbow;

// ---- Tags ----

// Short names of the decorations, beside their full names in `decorations`.
struct DecorationAlias {
    std::string_view name;
    std::uint8_t decoration;
};
constexpr std::array<DecorationAlias, 6> kDecorationAliases{{
    {"b", 0},
    {"i", 1},
    {"em", 1},
    {"u", 2},
    {"st", 3},
    {"obf", 4},
}};

enum class TagKind : std::uint8_t {
    decoration,
    color,  // <color:c> and its spellings
    reset,
    newline,
    gradient,
    rainbow,
    ignored,  // tags whose meaning the spans cannot hold
};
struct NamedTag {
    std::string_view name;
    TagKind kind;
};
constexpr std::array<NamedTag, 12> kNamedTags{{
    {"color", TagKind::color},
    {"colour", TagKind::color},
    {"c", TagKind::color},
    {"reset", TagKind::reset},
    {"newline", TagKind::newline},
    {"br", TagKind::newline},
    {"gradient", TagKind::gradient},
    {"rainbow", TagKind::rainbow},
    {"hover", TagKind::ignored},
    {"click", TagKind::ignored},
    {"insert", TagKind::ignored},
    {"font", TagKind::ignored},
}};

// What a tag name means: a kind, and the decoration or colour it names.
struct TagMeaning {
    TagKind kind;
    std::uint8_t decoration = 0;
    std::optional<TextColor> color;
};

// `name` is folded to lower case and has no "!".
std::optional<TagMeaning> meaning_of(std::string_view name) {
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (decorations[k].name == name) {
            return TagMeaning{TagKind::decoration, static_cast<std::uint8_t>(k), {}};
        }
    }
    for (const DecorationAlias& a : kDecorationAliases) {
        if (a.name == name) return TagMeaning{TagKind::decoration, a.decoration, {}};
    }
    for (const NamedTag& t : kNamedTags) {
        if (t.name == name) return TagMeaning{t.kind, 0, {}};
    }
    if (!name.empty() && name.front() == '#') {
        if (auto hex = TextColor::from_hex(name)) return TagMeaning{TagKind::color, 0, hex};
        return std::nullopt;
    }
    if (auto named = NamedColor::from_name(name)) {
        return TagMeaning{TagKind::color, 0, TextColor::named(*named)};
    }
    return std::nullopt;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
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
        std::size_t i = 0;
        while (i < s_.size()) {
            const std::size_t next = s_.find_first_of("\\<", i);
            if (next == std::string_view::npos) {
                buffer_ += s_.substr(i);
                break;
            }
            buffer_ += s_.substr(i, next - i);
            if (s_[next] == '\\') {
                const bool escapes =
                    next + 1 < s_.size() && (s_[next + 1] == '<' || s_[next + 1] == '\\');
                buffer_ += s_[next + escapes];
                i = next + 1 + escapes;
            } else {
                i = tag_at(next);
            }
        }
        flush();
        for (const OpenTag& open : stack_) close_gradient(open);
        return resolve();
    }

  private:
    // Reads the tag starting at s_[at] == '<'; returns where reading goes on.
    std::size_t tag_at(std::size_t at) {
        for (std::size_t j = at + 1; j < s_.size(); ++j) {
            const char c = s_[j];
            if (c == '>') {
                const std::string_view raw = s_.substr(at, j + 1 - at);
                if (!apply_tag(raw.substr(1, raw.size() - 2))) buffer_ += raw;
                return j + 1;
            }
            if (c == '<') {
                buffer_ += s_.substr(at, j - at);
                return j;
            }
            if ((c == '\'' || c == '"') && s_[j - 1] == ':') {
                j = closing_quote(j);
                if (j == std::string_view::npos) break;
            }
        }
        buffer_ += s_.substr(at);
        return s_.size();
    }

    // The position of the quote closing the one at `open`, or npos.
    std::size_t closing_quote(std::size_t open) const {
        for (std::size_t k = open + 1; k < s_.size(); ++k) {
            if (s_[k] == '\\') {
                ++k;
            } else if (s_[k] == s_[open]) {
                return k;
            }
        }
        return std::string_view::npos;
    }

    // Splits the inside of a tag at its top-level ":" into args_, unquoting quoted arguments.
    void split(std::string_view inner) {
        args_.clear();
        std::size_t k = 0;
        while (true) {
            std::string& arg = args_.emplace_back();
            const bool is_argument = args_.size() > 1;
            if (is_argument && k < inner.size() && (inner[k] == '\'' || inner[k] == '"')) {
                const char quote = inner[k++];
                for (; k < inner.size() && inner[k] != quote; ++k) {
                    if (inner[k] == '\\' && k + 1 < inner.size() &&
                        (inner[k + 1] == quote || inner[k + 1] == '\\')) {
                        ++k;
                    }
                    arg.push_back(inner[k]);
                }
                ++k;  // the closing quote
            }
            for (; k < inner.size() && inner[k] != ':'; ++k) arg.push_back(inner[k]);
            if (k >= inner.size()) return;
            ++k;
        }
    }

    // Applies the tag whose inside (between "<" and ">") is `inner`; false if it is unknown.
    bool apply_tag(std::string_view inner) {
        const bool closing = !inner.empty() && inner.front() == '/';
        if (closing) inner.remove_prefix(1);
        const bool self_closing = !closing && !inner.empty() && inner.back() == '/';
        if (self_closing) inner.remove_suffix(1);
        split(inner);

        std::string& name = args_.front();
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        }
        const bool negated = !name.empty() && name.front() == '!';
        const std::size_t first = negated || (!name.empty() && name.front() == '#');
        if (name.size() == first) return false;
        for (std::size_t k = first; k < name.size(); ++k) {
            if (!is_name_char(name[k])) return false;
        }
        std::string key = negated ? name.substr(1) : name;
        const std::optional<TagMeaning> meaning = meaning_of(key);
        if (!meaning) return false;
        if (closing) {
            close(key);
            return true;
        }
        if (negated && meaning->kind != TagKind::decoration) return false;
        const std::span<const std::string> args(args_.data() + 1, args_.size() - 1);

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
        OpenTag open{std::move(key), current_, -1};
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
    std::vector<std::string> args_;  // name first, then the arguments
    State current_;
};

}  // namespace

Vorlet read_minimessage(std::string_view text) {
    return Reader(text).read();
}

}  // namespace vorlet
