#include "read/dialect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/text_units.h"
#include "scan/legacy_scan.h"
#include "scan/utf8.h"
#include "units/unit_ascii.h"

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

// The value of a hex digit of either case, or -1 (for any unit, ASCII or not).
int hex_of(char32_t u) {
    return u < 0x80 ? hex_value(static_cast<char>(u)) : -1;
}

// The letters plugins convert after "&": every code that does something, and "x".
bool is_ampersand_code(char32_t u) {
    const CodeAction::Kind kind = code_action(u).kind;
    return kind != CodeAction::none && kind != CodeAction::hex_digits;
}

bool is_surrogate(char32_t u) {
    return (u & 0xFFFFF800u) == 0xD800;
}

// What the reader reads: UTF-8, offsets in bytes.
struct Utf8Input {
    static constexpr std::size_t section_len = detail::section_len;
    std::string_view s;

    std::size_t size() const { return s.size(); }
    char32_t unit(std::size_t i) const { return static_cast<unsigned char>(s[i]); }
    bool section_at(std::size_t i) const {
        return i + 1 < s.size() && s[i] == detail::section_lead &&
               s[i + 1] == detail::section_trail;
    }
    std::size_t find_section(std::size_t from) const { return detail::find_section(s, from); }
    std::size_t find(char c, std::size_t from) const {
        if (from >= s.size()) return npos;
        const void* hit = std::memchr(s.data() + from, c, s.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : npos;
    }
    // The character at i, the first of a code.
    utf8::Decoded code_at(std::size_t i) const {
        const auto b = static_cast<unsigned char>(s[i]);
        return b < 0x80 ? utf8::Decoded{b, 1} : utf8::decode(s, i);
    }
    // Appends [from, to) with `look`; always true (UTF-8 holds no lone surrogate).
    bool append(Vorlet& out, std::size_t from, std::size_t to, Look look, bool joined) const {
        const std::string_view text = s.substr(from, to - from);
        if (joined) {
            out.append_joined(text, look);
        } else if (!text.empty()) {
            out.append(text, look);
        }
        return true;
    }
};

// What the reader reads: a str's fixed-width code points, one unit each, offsets in units.
// "§" is one unit; the spans' UTF-8 is written as runs are appended.
template <class Unit>
struct UnitInput {
    static constexpr std::size_t section_len = 1;
    const Unit* in;
    std::size_t n;

    std::size_t size() const { return n; }
    char32_t unit(std::size_t i) const { return in[i]; }
    bool section_at(std::size_t i) const { return i < n && in[i] == 0xA7; }
    std::size_t find_section(std::size_t from) const { return find(Unit{0xA7}, from); }
    // Gaps between codes are short: the search is inline, sixteen bytes at a time.
    std::size_t find(Unit c, std::size_t from) const {
        std::size_t i = from;
#if defined(__SSE2__)
        constexpr std::size_t step = 16 / sizeof(Unit);
        __m128i want;
        if constexpr (sizeof(Unit) == 1) {
            want = _mm_set1_epi8(static_cast<char>(c));
        } else if constexpr (sizeof(Unit) == 2) {
            want = _mm_set1_epi16(static_cast<short>(c));
        } else {
            want = _mm_set1_epi32(static_cast<int>(c));
        }
        for (; n - i >= step && i < n; i += step) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i equal;
            if constexpr (sizeof(Unit) == 1) {
                equal = _mm_cmpeq_epi8(v, want);
            } else if constexpr (sizeof(Unit) == 2) {
                equal = _mm_cmpeq_epi16(v, want);
            } else {
                equal = _mm_cmpeq_epi32(v, want);
            }
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(equal));
            if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) / sizeof(Unit);
        }
#endif
        for (; i < n; ++i) {
            if (in[i] == c) return i;
        }
        return npos;
    }
};

// The forms a code may take beyond one character, on either input.

// "#" and six hex digits at `code`: the offset past them, else 0.
template <class Input>
std::size_t hash_form(const Input& in, std::size_t code) {
    if (in.size() - code < 7) return 0;
    for (std::size_t k = code + 1; k < code + 7; ++k) {
        if (hex_of(in.unit(k)) < 0) return 0;
    }
    return code + 7;
}

// "&" before `code` is a code: one that plugins convert, or a whole "&#" hex form.
template <class Input>
bool ampersand_code(const Input& in, std::size_t code, bool hex) {
    if (code >= in.size()) return false;
    const char32_t c = in.unit(code);
    return is_ampersand_code(c) || (hex && c == '#' && hash_form(in, code));
}

// The length of "§" when it starts at i, 1 for "&" in "&" mode, 0 for anything else.
template <class Input>
std::size_t introducer_length(const Input& in, std::size_t i, bool ampersand) {
    if (in.section_at(i)) return Input::section_len;
    return ampersand && i < in.size() && in.unit(i) == '&' ? 1 : 0;
}

// A hex form at the code character `code`: sets `look` to its colour and returns the offset
// past it, or returns 0 and changes nothing.
template <class Input>
std::size_t hex_form(const Input& in, std::size_t code, bool ampersand, Look& look) {
    std::size_t end = 0;
    std::uint32_t rgb = 0;
    const CodeAction::Kind kind = code_action(in.unit(code)).kind;
    if (kind == CodeAction::hex_digits) {
        end = hash_form(in, code);
        for (std::size_t k = code + 1; k < end; ++k) {
            rgb = rgb << 4 | static_cast<std::uint32_t>(hex_of(in.unit(k)));
        }
    } else if (kind == CodeAction::hex_pairs) {
        std::size_t p = code + 1;
        for (int k = 0; k < 6; ++k) {
            const std::size_t length = introducer_length(in, p, ampersand);
            const std::size_t digit = p + length;
            if (length == 0 || digit >= in.size() || hex_of(in.unit(digit)) < 0) return 0;
            rgb = rgb << 4 | static_cast<std::uint32_t>(hex_of(in.unit(digit)));
            p = digit + 1;
        }
        end = p;
    }
    if (end == 0) return 0;
    look = Look::rgb(rgb);
    return end;
}

// The code character as the renderer reads it: U+212A KELVIN SIGN lower-cases to "k".
char32_t rendered_code(char32_t c) {
    return c == U'\u212A' ? U'k' : c;
}

template <class Input>
class Reader {
  public:
    Reader(Vorlet& out, Input in, Look look, const LegacyRules& rules)
        : out_(out),
          in_(in),
          inherited_(look),
          reset_(rules.inheritance == Inheritance::base ? look : Look()),
          own_(reset_),
          inheritance_(rules.inheritance),
          ampersand_(rules.dialect.code_char == CodeChar::ampersand),
          hex_(rules.dialect.hex_colors),
          rendered_(rules.dialect.as_rendered) {
        next_section_ = found(in_.find_section(0));
        next_ampersand_ = ampersand_ ? found(in_.find('&', 0)) : in_.size();
    }

    // False at a lone surrogate, when what was appended is not meant.
    bool run() {
        if (inheritance_ == Inheritance::base) return read();
        if (in_.size() == 0) return true;
        const std::size_t mark = out_.size();
        if (!read()) return false;
        // Text that left no run, or whose codes are not read, is one span in the look.
        if (out_.size() == mark || (inheritance_ == Inheritance::added_decorations && !colored_)) {
            out_.truncate(mark);
            return in_.append(out_, 0, in_.size(), inherited_, false);
        }
        return true;
    }

  private:
    bool read() {
        const std::size_t size = in_.size();
        std::size_t run_start = 0;  // the pending text is [run_start, i)
        for (std::size_t i = next_introducer(0); i != npos;) {
            const bool section = in_.unit(i) != '&';
            const std::size_t code = i + (section ? Input::section_len : 1);
            if (!section && !ampersand_code(in_, code, hex_)) {
                i = next_introducer(i + 1);  // text
                continue;
            }
            if (code == size) {
                // A last "§" vanishes, or is text.
                return emit(run_start, rendered_ ? i : code);
            }
            if (!emit(run_start, i)) return false;
            if (hex_) {
                if (const std::size_t end = hex_form(in_, code, ampersand_, own_)) {
                    i = next_introducer(run_start = end);
                    continue;
                }
            }
            const utf8::Decoded d = in_.code_at(code);
            if (is_surrogate(d.cp)) return false;
            const char32_t c = rendered_ ? rendered_code(d.cp) : d.cp;
            own_ = own_.after_code(c, reset_);
            run_start = code + d.len;
            if (rendered_ && c > 0xFFFF) emit_text(replacement);
            i = next_introducer(run_start);
        }
        return emit(run_start, size);
    }

    // The one place spans are produced, from the input's [from, to) or from `text`.
    bool emit(std::size_t from, std::size_t to) {
        if (from == to) return true;
        colored_ = colored_ || own_.has_color();
        return in_.append(out_, from, to, shown(own_), rendered_);
    }
    void emit_text(std::string_view text) {
        Utf8Input{text}.append(out_, 0, text.size(), shown(own_), rendered_);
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

    // Offset of the next "§" or, in "&" mode, "&", at or after `from`; npos when none. Each
    // kind's next offset is kept (the text's size when there is none), so every unit is
    // searched once.
    std::size_t next_introducer(std::size_t from) {
        if (next_section_ < from) next_section_ = found(in_.find_section(from));
        if (next_ampersand_ < from) next_ampersand_ = found(in_.find('&', from));
        const std::size_t next = std::min(next_section_, next_ampersand_);
        return next < in_.size() ? next : npos;
    }

    std::size_t found(std::size_t offset) const { return offset == npos ? in_.size() : offset; }

    Vorlet& out_;
    const Input in_;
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

// read_legacy of code points in one pass, as Vorlet::parse reads them: the text is transcoded
// straight into the result a vector of ASCII at a time, and a span is closed only where the
// look changes. The codes' forms are read as in UTF-8 (above), on the units.
template <class Unit>
class UnitReader {
  public:
    UnitReader(Vorlet& out, const Unit* in, std::size_t n, CodeChar code_char)
        : out_(out), in_{in, n}, ampersand_(code_char == CodeChar::ampersand) {}

    // False at a lone surrogate.
    bool run() {
        constexpr std::size_t step = detail::kAsciiStep<Unit>;
        const Unit* const in = in_.in;
        const std::size_t n = in_.n;
        char* w = out_.write_room(detail::utf8_room<Unit>(n) + step);
        std::size_t next_ampersand = ampersand_ ? found(in_.find('&', 0)) : n;
        std::size_t i = 0;
        while (i < n) {
            if (i < next_ampersand) {
                const std::size_t ascii =
                    std::min(detail::put_ascii_run(in + i, n - i, w), next_ampersand - i);
                i += ascii;
                w += ascii;
                if (ascii == step || i == n) continue;
            }
            if (i == next_ampersand) {
                if (!ampersand_code(in_, i + 1, true)) {
                    *w++ = '&';  // text
                    next_ampersand = found(in_.find('&', ++i));
                    continue;
                }
            } else if (in[i] != 0xA7) {
                // A run of other characters, often several in a row.
                do {
                    if (detail::is_surrogate_unit(in[i])) return false;
                    w = utf8::put(w, in[i++]);
                } while (i < n && in[i] >= 0x80 && in[i] != 0xA7);
                continue;
            }
            const std::size_t code = i + 1;
            if (code == n) break;  // a last "§" vanishes
            w = out_.close_run(w, look_);
            if (const std::size_t end = hex_form(in_, code, ampersand_, look_)) {
                i = end;
            } else {
                if (detail::is_surrogate_unit(in[code])) return false;
                const char32_t c = rendered_code(in[code]);
                look_ = look_.after_code(c);
                i = code + 1;
                if (c > 0xFFFF) w = utf8::put(w, utf8::replacement);
            }
            if (next_ampersand < i) next_ampersand = found(in_.find('&', i));
        }
        out_.close_run(w, look_);
        return true;
    }

  private:
    std::size_t found(std::size_t offset) const { return offset == npos ? in_.n : offset; }

    Vorlet& out_;
    const UnitInput<Unit> in_;
    const bool ampersand_;
    Look look_;
};

constexpr LegacyRules read_legacy_rules(CodeChar code_char) {
    return LegacyRules{Dialect{code_char, true}, Inheritance::base};
}

}  // namespace

std::optional<CodeChar> code_char_from(char32_t c) {
    if (c == U'\u00A7') return CodeChar::section;
    if (c == U'&') return CodeChar::ampersand;
    return std::nullopt;
}

void append_legacy(Vorlet& out, std::string_view text, Look look, const LegacyRules& rules) {
    Reader<Utf8Input>(out, Utf8Input{text}, look, rules).run();
}

Vorlet read_legacy(std::string_view text, CodeChar code_char) {
    Vorlet out;
    // Room once: the codes mostly shrink the text, and a line has few spans.
    out.reserve(8, text.size());
    append_legacy(out, text, Look(), read_legacy_rules(code_char));
    return out;
}

template <class Unit>
std::optional<Vorlet> read_legacy(const Unit* text, std::size_t n, CodeChar code_char) {
    std::optional<Vorlet> out(std::in_place);
    if (n == 0) return out;
    // Room once: a line has few spans, and every unit writes at most its widest UTF-8 (a code
    // none), and a step of the ASCII transcoding a vector more.
    out->reserve(8, detail::utf8_room<Unit>(n) + detail::kAsciiStep<Unit>);
    if (!UnitReader<Unit>(*out, text, n, code_char).run()) out.reset();
    return out;
}

template std::optional<Vorlet> read_legacy(const std::uint8_t*, std::size_t, CodeChar);
template std::optional<Vorlet> read_legacy(const char16_t*, std::size_t, CodeChar);
template std::optional<Vorlet> read_legacy(const char32_t*, std::size_t, CodeChar);

}  // namespace vorlet
