#include "read/dialect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "scan/legacy_scan.h"
#include "scan/utf8.h"

// How codes are read (the game's renderer, then what servers and plugins write for it; what
// each code character does is model/look.h's table):
// - "§" and the next character form a code, whatever that character is. It is folded to lower
//   case when it is an ASCII capital or U+212A KELVIN SIGN (which lower-cases to "k").
//   - "0"-"9", "a"-"f": that named colour; all five decorations end.
//   - "k", "l", "m", "n", "o": that decoration starts; the rest stays.
//   - "r": back to the look the text started in (a component's own colour and decorations).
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

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t npos = std::string_view::npos;

std::size_t find_byte(std::string_view s, char c, std::size_t from) {
    if (from >= s.size()) return npos;
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : npos;
}

// The letters plugins convert after "&": every code that does something, and "x".
bool is_ampersand_code(char c) {
    const CodeAction::Kind kind = code_action(static_cast<unsigned char>(c)).kind;
    return kind != CodeAction::none && kind != CodeAction::hex_digits;
}

class Reader {
  public:
    Reader(Vorlet& out, std::string_view s, Look look, const LegacyRules& rules)
        : out_(out),
          s_(s),
          inherited_(look),
          reset_(rules.inheritance == Inheritance::base ? look : Look()),
          own_(reset_),
          inheritance_(rules.inheritance),
          ampersand_(rules.dialect.code_char == CodeChar::ampersand),
          hex_(rules.dialect.hex_colors),
          rendered_(rules.dialect.as_rendered) {
        next_section_ = found(detail::find_section(s_, 0));
        next_ampersand_ = ampersand_ ? found(find_byte(s_, '&', 0)) : s_.size();
    }

    void run() {
        if (inheritance_ == Inheritance::base) return read();
        if (s_.empty()) return;
        const std::size_t mark = out_.size();
        read();
        // Text that left no run, or whose codes are not read, is one span in the look.
        if (out_.size() == mark || (inheritance_ == Inheritance::added_decorations && !colored_)) {
            out_.truncate(mark);
            out_.append(s_, inherited_);
        }
    }

  private:
    void read() {
        std::size_t run_start = 0;  // the pending text is s_[run_start, i)
        for (std::size_t i = next_introducer(0); i != npos;) {
            const bool section = s_[i] == detail::section_lead;
            const std::size_t code = i + (section ? detail::section_len : 1);
            if (!section && !ampersand_code(code)) {
                i = next_introducer(i + 1);  // text
                continue;
            }
            if (code == s_.size()) {
                // A last "§" vanishes, or is text.
                emit(s_.substr(run_start, (rendered_ ? i : code) - run_start));
                return;
            }
            emit(s_.substr(run_start, i - run_start));
            if (hex_) {
                if (const std::size_t end = hex_form(code)) {
                    i = next_introducer(run_start = end);
                    continue;
                }
            }
            char32_t c = static_cast<unsigned char>(s_[code]);
            std::size_t length = 1;
            if (c >= 0x80) {
                const utf8::Decoded d = utf8::decode(s_, code);
                c = rendered_ && d.cp == U'\u212A' ? U'k' : d.cp;
                length = d.len;
            }
            own_ = own_.after_code(c, reset_);
            run_start = code + length;
            if (rendered_ && c > 0xFFFF) emit(replacement);
            i = next_introducer(run_start);
        }
        emit(s_.substr(run_start));
    }

    // The one place spans are produced.
    void emit(std::string_view text) {
        if (text.empty()) return;
        const Look look = shown(own_);
        if (rendered_) {
            out_.append_joined(text, look);
        } else {
            out_.append(text, look);
        }
        colored_ = colored_ || own_.has_color();
    }

    // The look a run is shown in, from the look its codes left.
    Look shown(Look own) const {
        if (inheritance_ == Inheritance::base) return own;
        const Look colored = own.has_color() ? own : own.with_color_of(inherited_);
        if (inheritance_ == Inheritance::added_decorations) {
            return colored.with_decorations(own.decoration_bits() | inherited_.decoration_bits());
        }
        return own.decoration_bits() != 0 ? colored
                                          : colored.with_decorations(inherited_.decoration_bits());
    }

    // "&" at code - 1 is a code: one that plugins convert, or a whole "&#" hex form.
    bool ampersand_code(std::size_t code) const {
        return code < s_.size() &&
               (is_ampersand_code(s_[code]) || (hex_ && s_[code] == '#' && hash_form(code)));
    }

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
        if (i + 1 < s_.size() && s_[i] == detail::section_lead &&
            s_[i + 1] == detail::section_trail) {
            return detail::section_len;
        }
        return ampersand_ && i < s_.size() && s_[i] == '&' ? 1 : 0;
    }

    // A hex form at the code character `code`: sets the colour and returns the offset past it,
    // or returns 0 and changes nothing.
    std::size_t hex_form(std::size_t code) {
        std::size_t end = 0;
        std::uint32_t rgb = 0;
        const CodeAction::Kind kind = code_action(static_cast<unsigned char>(s_[code])).kind;
        if (kind == CodeAction::hex_digits) {
            end = hash_form(code);
            for (std::size_t k = code + 1; k < end; ++k) {
                rgb = rgb << 4 | static_cast<std::uint32_t>(hex_value(s_[k]));
            }
        } else if (kind == CodeAction::hex_pairs) {
            std::size_t p = code + 1;
            for (int k = 0; k < 6; ++k) {
                const std::size_t length = introducer_length(p);
                const std::size_t digit = p + length;
                if (length == 0 || digit >= s_.size() || hex_value(s_[digit]) < 0) return 0;
                rgb = rgb << 4 | static_cast<std::uint32_t>(hex_value(s_[digit]));
                p = digit + 1;
            }
            end = p;
        }
        if (end == 0) return 0;
        own_ = Look::rgb(rgb);
        return end;
    }

    // "#" and six hex digits at `code`: the offset past them, else 0.
    std::size_t hash_form(std::size_t code) const {
        if (s_.size() - code < 7) return 0;
        for (std::size_t k = code + 1; k < code + 7; ++k) {
            if (hex_value(s_[k]) < 0) return 0;
        }
        return code + 7;
    }

    Vorlet& out_;
    const std::string_view s_;
    const Look inherited_;  // the look the text is read in
    const Look reset_;      // what "r" returns to
    Look own_;              // the look the codes so far leave
    const Inheritance inheritance_;
    const bool ampersand_;
    const bool hex_;
    const bool rendered_;
    bool colored_ = false;  // some run had a colour of its own
    std::size_t next_section_;
    std::size_t next_ampersand_;
};

}  // namespace

std::optional<CodeChar> code_char_from(char32_t c) {
    if (c == U'\u00A7') return CodeChar::section;
    if (c == U'&') return CodeChar::ampersand;
    return std::nullopt;
}

void append_legacy(Vorlet& out, std::string_view text, Look look, const LegacyRules& rules) {
    Reader(out, text, look, rules).run();
}

Vorlet read_legacy(std::string_view text, CodeChar code_char) {
    Vorlet out;
    // Room once: the codes mostly shrink the text, and a line has few spans.
    out.reserve(8, text.size());
    append_legacy(out, text, Look(), LegacyRules{Dialect{code_char, true}, Inheritance::base});
    return out;
}

}  // namespace vorlet
