// Lossless legacy text, written for this reading of it (the reader of "§" and "&" text):
// - C (the code character) and the character after it form a code; ASCII capitals fold.
// - C x followed by six pairs C h (h a hexadecimal digit) sets that RGB colour and clears the
//   decorations, as a named colour does. (C # RRGGBB is read too but never written.)
// - C 0-9 a-f sets that named colour and clears the five decorations.
// - C l, o, n, m, k add bold, italic, underlined, strikethrough, obfuscated.
// - C r clears the colour and the decorations.
// - Any other code is skipped. Only C is special: with "&", a "§" in the text is text.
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
#include <optional>

#include "utf8.h"
#include "writer_common.h"
#include "writers.h"

namespace vorlet {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
// A hex colour is seven codes, and then come at most five decorations.
constexpr std::size_t kMaxCodesPerSpan = 7 + decorations.size();

class LegacyOut {
  public:
    LegacyOut(std::string& out, char32_t code_char) : out_(out) { utf8::append(code_, code_char); }

    std::size_t code_size() const { return code_.size() + 1; }

    void code(char c) {
        out_ += code_;
        out_.push_back(c);
    }

    void color(const TextColor& color) {
        if (color.is_named()) return code(color.named_color().code());
        code('x');
        const Rgb rgb = color.rgb();
        for (std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
            code(kHexDigits[channel >> 4]);
            code(kHexDigits[channel & 15]);
        }
    }

    // The decorations of `wanted` not already in `held`.
    void add_decorations(const Style& held, const Style& wanted) {
        for (const Decoration& d : decorations) {
            if (wanted.*d.flag && !(held.*d.flag)) code(d.code);
        }
    }

  private:
    std::string& out_;
    std::string code_;
};

bool is_subset(const Style& part, const Style& whole) {
    return (part | whole) == whole;
}

}  // namespace

std::string to_legacy(const Vorlet& text, char32_t code_char) {
    std::string out;
    LegacyOut codes(out, code_char);
    std::size_t size = 0;
    for (const Span& span : text.spans) {
        size += writer::span_text(text, span).size() + kMaxCodesPerSpan * codes.code_size();
    }
    out.reserve(size);

    std::optional<TextColor> color;
    Style style;
    for (const Span& span : text.spans) {
        const std::string_view s = writer::span_text(text, span);
        if (s.empty()) continue;
        if (span.color == color && is_subset(style, span.style)) {
            codes.add_decorations(style, span.style);
        } else {
            if (span.color) {
                codes.color(*span.color);
            } else {
                codes.code('r');
            }
            codes.add_decorations(Style{}, span.style);
        }
        color = span.color;
        style = span.style;
        out += s;
    }
    return out;
}

}  // namespace vorlet
