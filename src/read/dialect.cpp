#include "read/dialect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "scan/legacy_scan.h"
#include "scan/utf8.h"

// How codes are read (the game's renderer, then what servers and plugins write for it):
// - "§" and the next character form a code, whatever that character is. It is folded to lower
//   case when it is an ASCII capital or U+212A KELVIN SIGN (which lower-cases to "k").
//   - "0"-"9", "a"-"f": that named colour; all five decorations end.
//   - "k", "l", "m", "n", "o": that decoration starts; the rest stays.
//   - "r": back to the base look (a component's own colour and decorations).
//   - anything else: no effect; both characters still vanish.
//   - a character beyond the Basic Multilingual Plane: the game reads UTF-16 units, so the
//     code takes the first half of its surrogate pair, and the lone second half draws as
//     U+FFFD.
// - A "§" at the very end vanishes.
// - With "&" as the code character, "&" followed by one of "0"-"9", "a"-"f", "k"-"o", "r", "x"
//   (either case) is the same code as with "§"; any other "&", or a last one, is text. Plugins
//   convert only codes they know, and "§" codes still reach the client, so they apply too.
// - Hex forms (read_legacy only; the renderer knows none): "x" followed by six pairs of a code
//   character (either one, in "&" mode) and a hex digit, or "#" followed by six hex digits, set
//   that RGB colour and end the decorations, like a named colour. A cut-off or malformed form
//   is read as the plain codes it holds: "§x" is then an unknown code and the pairs after it
//   read one by one; "§#" is an unknown code and its digits are text; "&#" is text.
namespace vorlet {
namespace {

constexpr std::string_view section = "\xC2\xA7";
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t npos = std::string_view::npos;

using PackedLook = Vorlet::PackedLook;

std::size_t find_byte(std::string_view s, char c, std::size_t from) {
    if (from >= s.size()) return npos;
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : npos;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The letters plugins convert after "&".
bool is_ampersand_code(char c) {
    return std::string_view("0123456789abcdefklmnorx").find(ascii_lower(c)) != npos;
}

void apply_code(char32_t code, const PackedLook& base, PackedLook& look) {
    look.apply_code(code == U'\u212A' ? U'k' : code, base);
}

class Decoder {
  public:
    Decoder(Vorlet& out, std::string_view s, const Look& base, Dialect dialect)
        : out_(out),
          s_(s),
          base_(base.color, base.style),
          look_(base_),
          ampersand_(dialect.code_char == CodeChar::ampersand),
          hex_(dialect.hex_colors) {
        next_section_ = found(detail::find_section(s_, 0));
        next_ampersand_ = ampersand_ ? found(find_byte(s_, '&', 0)) : s_.size();
    }

    void run() {
        std::size_t run_start = 0;  // the pending text is s_[run_start, i)
        for (std::size_t i = 0; (i = next_introducer(i)) != npos;) {
            const std::size_t code = i + introducer_length(i);
            if (s_[i] == '&') {
                const bool is_code =
                    code < s_.size() &&
                    (is_ampersand_code(s_[code]) || (hex_ && s_[code] == '#' && hash_form(code)));
                if (!is_code) {
                    ++i;  // text
                    continue;
                }
            }
            emit(s_.substr(run_start, i - run_start));
            if (code == s_.size()) return;  // a last "§" vanishes
            if (hex_) {
                if (const std::size_t end = hex_form(code)) {
                    i = run_start = end;
                    continue;
                }
            }
            const utf8::Decoded c = utf8::decode(s_, code);
            apply_code(c.cp, base_, look_);
            i = run_start = code + c.len;
            if (c.cp > 0xFFFF) emit(replacement);
        }
        emit(s_.substr(run_start));
    }

  private:
    // The one place spans are produced: a run joins the span before it when their looks match.
    void emit(std::string_view text) { out_.append_joined(text, look_); }

    // Offset of the next "§" or, in "&" mode, "&", at or after `from`; npos when none. Each
    // kind's next offset is kept (the text's length when there is none), so every byte is
    // searched once.
    std::size_t next_introducer(std::size_t from) {
        if (next_section_ < from) next_section_ = found(detail::find_section(s_, from));
        if (next_ampersand_ < from) next_ampersand_ = found(find_byte(s_, '&', from));
        const std::size_t next = std::min(next_section_, next_ampersand_);
        return next < s_.size() ? next : npos;
    }

    std::size_t found(std::size_t offset) const { return offset == npos ? s_.size() : offset; }

    // 2 for "§", 1 for "&" in "&" mode, 0 for anything else.
    std::size_t introducer_length(std::size_t i) const {
        if (s_.substr(i, 2) == section) return 2;
        return ampersand_ && i < s_.size() && s_[i] == '&' ? 1 : 0;
    }

    // A hex form at the code character `code`: sets the colour and returns the offset past it,
    // or returns 0 and changes nothing.
    std::size_t hex_form(std::size_t code) {
        std::size_t end = 0;
        int rgb = 0;
        if (s_[code] == '#') {
            end = hash_form(code);
            for (std::size_t k = code + 1; k < end; ++k) rgb = rgb << 4 | hex_digit(s_[k]);
        } else if (ascii_lower(s_[code]) == 'x') {
            std::size_t p = code + 1;
            for (int k = 0; k < 6; ++k) {
                const std::size_t length = introducer_length(p);
                const std::size_t digit = p + length;
                if (length == 0 || digit >= s_.size() || hex_digit(s_[digit]) < 0) return 0;
                rgb = rgb << 4 | hex_digit(s_[digit]);
                p = digit + 1;
            }
            end = p;
        }
        if (end == 0) return 0;
        look_ = PackedLook(TextColor::rgb(static_cast<std::uint8_t>(rgb >> 16),
                                          static_cast<std::uint8_t>(rgb >> 8),
                                          static_cast<std::uint8_t>(rgb)));
        return end;
    }

    // "#" and six hex digits at `code`: the offset past them, else 0.
    std::size_t hash_form(std::size_t code) const {
        if (s_.size() - code < 7) return 0;
        for (std::size_t k = code + 1; k < code + 7; ++k) {
            if (hex_digit(s_[k]) < 0) return 0;
        }
        return code + 7;
    }

    Vorlet& out_;
    const std::string_view s_;
    const PackedLook base_;
    PackedLook look_;
    const bool ampersand_;
    const bool hex_;
    std::size_t next_section_;
    std::size_t next_ampersand_;
};

}  // namespace

std::optional<CodeChar> code_char_from(char32_t c) {
    if (c == U'\u00A7') return CodeChar::section;
    if (c == U'&') return CodeChar::ampersand;
    return std::nullopt;
}

void append_legacy(Vorlet& out, std::string_view text, const Look& base, Dialect dialect) {
    Decoder(out, text, base, dialect).run();
}

Vorlet read_legacy(std::string_view text, CodeChar code_char) {
    Vorlet out;
    // Room once: the codes mostly shrink the text, and a line has few spans.
    out.reserve(8, text.size());
    append_legacy(out, text, Look{}, Dialect{code_char, true});
    return out;
}

}  // namespace vorlet
