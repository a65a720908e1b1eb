// Lossless legacy text, written for this reading of it (the reader of "§" and "&" text):
// - C (the code character) and the character after it form a code; ASCII capitals fold.
// - C x followed by six pairs C h (h a hexadecimal digit) sets that RGB colour and clears the
//   decorations, as a named colour does. (C # RRGGBB is read too but never written.)
// - C 0-9 a-f sets that named colour and clears the five decorations.
// - C l, o, n, m, k add bold, italic, underlined, strikethrough, obfuscated.
// - C r clears the colour and the decorations.
// - "§" and any character after it form a code (any other code is skipped), in either mode.
// - With "&", an "&" is a code only before a code letter (above, or r, x) or "#" and six hex
//   digits; any other "&" is text.
// A code ends the text before it, so a reader may split a run the writer kept whole; spans are
// compared after merging neighbours of equal style, and empty spans vanish on reading.
//
// Writing: each span with text, in order, starting from no colour and no decorations:
// 1. same colour, and the decorations in force are among the span's: add the missing ones;
// 2. otherwise, if the span has a colour: write it (which clears the decorations), then all of
//    the span's decorations;
// 3. otherwise: C r, then all of the span's decorations.
// Every span ends in the same state whatever was written before it, so the cheapest step for
// each span gives the shortest text overall. Hex digits (and the x) are lower case, the form
// servers send.
//
// What the text can carry: with "&", every "&" of a span's text. Where one would form a code
// with what follows it ("Tom &cat", or a span ending in "&" before one that starts "c"), the
// text is cut after the "&" and the span's look is written again in full (step 2 or 3), whose
// first code begins with "&" and leaves that one text. A "§" can never be carried: whatever
// follows it, the reader takes both for a code. Text holding one is copied as is
// (first_uncarried_span finds it).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "scan/utf8.h"
#include "units/utf8_to_units.h"
#include "write/writer_common.h"
#include "write/writers.h"

namespace vorlet {
namespace {

// A hex colour is seven codes, and then come at most five decorations.
constexpr std::size_t kMaxCodesPerSpan = 7 + decorations.size();

// What comes before a span's text: its colour or C r (or neither), then decorations.
struct Step {
    enum class Lead : std::uint8_t { none, color, reset };
    Lead lead;
    Look look;             // of the span
    unsigned decorations;  // the decoration bits of those to write
};

// The look the codes so far leave, and the cheapest step from it to each next span.
class Steps {
  public:
    Step next(Look look) {
        const unsigned wanted = look.decoration_bits();
        const unsigned held = state_.decoration_bits();
        if (look.color_bits() == state_.color_bits() && (held & ~wanted) == 0) {
            state_ = look;
            return {Step::Lead::none, look, wanted & ~held};
        }
        return full(look);
    }

    // The look written in full, whatever the state: its first code is never skipped.
    Step full(Look look) {
        state_ = look;
        return {look.has_color() ? Step::Lead::color : Step::Lead::reset, look,
                look.decoration_bits()};
    }

  private:
    Look state_;
};

bool writes_nothing(const Step& step) {
    return step.lead == Step::Lead::none && step.decorations == 0;
}

// Whether "&" followed by s[i, ...) reads as a code in "&" mode.
bool forms_ampersand_code(std::string_view s, std::size_t i) {
    if (i >= s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i]);
    const CodeAction::Kind kind = code_action(c).kind;
    if (kind == CodeAction::none) return false;
    if (kind != CodeAction::hex_digits) return true;
    if (s.size() - i < 7) return false;
    for (std::size_t k = i + 1; k < i + 7; ++k) {
        if (hex_value(s[k]) < 0) return false;
    }
    return true;
}

// Where the text of one span is cut: just past the first "&" at or after `from` that would form
// a code with what follows it, or npos.
std::size_t next_cut(std::string_view s, std::size_t from) {
    for (std::size_t i = from; (i = s.find('&', i)) != std::string_view::npos; ++i) {
        if (forms_ampersand_code(s, i + 1)) return i + 1;
    }
    return std::string_view::npos;
}

// Calls f(text, step) for each span with text, in order, and with "&" as the code character
// once more for each piece its text is cut into (see the top).
template <class F>
void for_each_step(const Vorlet& text, bool ampersand, F&& f) {
    Steps steps;
    bool after_ampersand = false;  // the text written last ends in an "&"
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view s = writer::span_text(text, text[i]);
        if (s.empty()) continue;
        const Look look = text.look(i);
        Step step = steps.next(look);
        if (!ampersand) {
            f(s, step);
            continue;
        }
        if (after_ampersand && writes_nothing(step)) step = steps.full(look);
        std::size_t from = 0;
        for (std::size_t cut; (cut = next_cut(s, from)) != std::string_view::npos; from = cut) {
            f(s.substr(from, cut - from), step);
            step = steps.full(look);
        }
        f(s.substr(from), step);
        after_ampersand = s.back() == '&';
    }
}

// The most pieces a span's text is cut into, less one: its "&"s in "&" mode.
std::size_t cuts_bound(std::string_view s, bool ampersand) {
    return ampersand ? static_cast<std::size_t>(std::count(s.begin(), s.end(), '&')) : 0;
}

// How many decorations each set of them holds: a table, as the baseline x86-64 has no popcount
// instruction and std::popcount would call a library routine for every span.
constexpr auto kDecorationCount = [] {
    std::array<std::uint8_t, std::size_t{1} << decorations.size()> counts{};
    for (unsigned bits = 0; bits < counts.size(); ++bits) {
        counts[bits] = static_cast<std::uint8_t>(std::popcount(bits));
    }
    return counts;
}();

std::size_t code_count(const Step& step) {
    std::size_t n = kDecorationCount[step.decorations];
    if (step.lead == Step::Lead::reset) n += 1;
    if (step.lead == Step::Lead::color) n += step.look.has_named_color() ? 1 : 7;
    return n;
}

// Writes a step's codes through `out.code(letter)`.
template <class Out>
void write_step(Out& out, const Step& step) {
    if (step.lead == Step::Lead::reset) out.code('r');
    if (step.lead == Step::Lead::color) {
        if (step.look.has_named_color()) {
            out.code(step.look.named_color().code());
        } else {
            out.code('x');
            for (int shift = 20; shift >= 0; shift -= 4) {
                out.code(writer::kHexDigits[(step.look.rgb24() >> shift) & 15]);
            }
        }
    }
    for (unsigned bits = step.decorations; bits != 0; bits &= bits - 1) {
        out.code(decorations[std::countr_zero(bits)].code);
    }
}

// UTF-8 into a buffer sized for the longest output, so that no append checks its capacity.
// `N` is the length of the code character in UTF-8.
template <std::size_t N>
class Utf8Out {
  public:
    Utf8Out(char* out, std::string_view code_char) : p_(out) {
        std::memcpy(code_char_, code_char.data(), N);
    }

    char* end() const { return p_; }

    void code(char c) {
        std::memcpy(p_, code_char_, N);
        p_[N] = c;
        p_ += N + 1;
    }

    void text(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }

  private:
    char* p_;
    char code_char_[N];
};

template <std::size_t N>
std::string write_utf8(const Vorlet& text, std::string_view code_char) {
    const bool ampersand = code_char == "&";
    std::size_t size = 0;
    for (const SpanView span : text) {
        const std::string_view s = writer::span_text(text, span);
        size += s.size() + (1 + cuts_bound(s, ampersand)) * kMaxCodesPerSpan * (N + 1);
    }
    std::string out(size, '\0');
    Utf8Out<N> sink(out.data(), code_char);
    for_each_step(text, ampersand, [&sink](std::string_view s, const Step& step) {
        write_step(sink, step);
        sink.text(s);
    });
    out.resize(static_cast<std::size_t>(sink.end() - out.data()));
    return out;
}

// Fixed-width units, in the room measure_legacy gave.
template <class Unit>
class UnitOut {
  public:
    UnitOut(Unit* out, std::size_t units, const Vorlet& text, char32_t code_char)
        : out_(out, units, text.text()), code_char_(code_char) {}

    void code(char c) {
        out_.put(code_char_);
        out_.put(static_cast<unsigned char>(c));
    }

    void text(std::string_view s) { out_.put_utf8(s); }

  private:
    units::UnitWriter<Unit> out_;
    char32_t code_char_;
};

// The code character as written: its UTF-8 form (a surrogate or a value out of range is
// U+FFFD there) read back.
char32_t code_scalar(char32_t code_char) {
    if (code_char < 0xD800) return code_char;  // as it is: the common case needs no encoding
    std::string bytes;
    utf8::append(bytes, code_char);
    return utf8::decode(bytes, 0).cp;
}

}  // namespace

std::string to_legacy(const Vorlet& text, char32_t code_char) {
    std::string bytes;
    utf8::append(bytes, code_char);
    switch (bytes.size()) {
        case 1:
            return write_utf8<1>(text, bytes);
        case 2:
            return write_utf8<2>(text, bytes);
        case 3:
            return write_utf8<3>(text, bytes);
        default:
            return write_utf8<4>(text, bytes);
    }
}

units::Extent measure_legacy(const Vorlet& text, char32_t code_char) {
    units::Extent extent = units::measure_utf8(text.text());
    std::size_t codes = 0;
    for_each_step(text, code_char == U'&',
                  [&codes](std::string_view, const Step& step) { codes += code_count(step); });
    // Each code is the code character and a letter.
    if (codes != 0) extent.add({2 * codes, units::width_bound(code_scalar(code_char))});
    return extent;
}

template <class Unit>
void write_legacy(const Vorlet& text, char32_t code_char, Unit* out, std::size_t units) {
    UnitOut<Unit> sink(out, units, text, code_scalar(code_char));
    for_each_step(text, code_char == U'&', [&sink](std::string_view s, const Step& step) {
        write_step(sink, step);
        sink.text(s);
    });
}

std::optional<std::size_t> first_uncarried_span(const Vorlet& text) {
    static constexpr std::string_view section = "\xC2\xA7";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (writer::span_text(text, text[i]).find(section) != std::string_view::npos) return i;
    }
    return std::nullopt;
}

template void write_legacy(const Vorlet&, char32_t, std::uint8_t*, std::size_t);
template void write_legacy(const Vorlet&, char32_t, char16_t*, std::size_t);
template void write_legacy(const Vorlet&, char32_t, char32_t*, std::size_t);

}  // namespace vorlet
