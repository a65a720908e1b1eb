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
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "utf8.h"
#include "writer_common.h"
#include "writers.h"

namespace vorlet {
namespace {

// A hex colour is seven codes, and then come at most five decorations.
constexpr std::size_t kMaxCodesPerSpan = 7 + decorations.size();

// The five decorations as bits, in table order.
template <std::size_t... K>
unsigned decoration_bits(const Style& style, std::index_sequence<K...>) {
    return ((static_cast<unsigned>(style.*decorations[K].flag) << K) | ...);
}
unsigned decoration_bits(const Style& style) {
    return decoration_bits(style, std::make_index_sequence<decorations.size()>());
}

// Writes into a buffer sized for the longest output, so that no append checks its capacity.
// `N` is the length of the code character in UTF-8.
template <std::size_t N>
class LegacyOut {
  public:
    LegacyOut(char* out, std::string_view code_char) : p_(out) {
        std::memcpy(code_char_, code_char.data(), N);
    }

    char* end() const { return p_; }

    void code(char c) {
        std::memcpy(p_, code_char_, N);
        p_[N] = c;
        p_ += N + 1;
    }

    void color(const TextColor& color) {
        if (color.is_named()) return code(color.named_color().code());
        code('x');
        const Rgb rgb = color.rgb();
        for (std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
            code(writer::kHexDigits[channel >> 4]);
            code(writer::kHexDigits[channel & 15]);
        }
    }

    void decorations_of(unsigned bits) {
        for (; bits != 0; bits &= bits - 1) code(decorations[std::countr_zero(bits)].code);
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
std::string write_legacy(const Vorlet& text, std::string_view code_char) {
    std::size_t size = 0;
    for (const SpanView span : text) {
        size += writer::span_text(text, span).size() + kMaxCodesPerSpan * (N + 1);
    }
    std::string out(size, '\0');
    LegacyOut<N> codes(out.data(), code_char);

    std::optional<TextColor> color;
    unsigned held = 0;
    for (const SpanView span : text) {
        const std::string_view s = writer::span_text(text, span);
        if (s.empty()) continue;
        const unsigned wanted = decoration_bits(span.style);
        if (span.color == color && (held & ~wanted) == 0) {
            codes.decorations_of(wanted & ~held);
        } else {
            if (span.color) {
                codes.color(*span.color);
            } else {
                codes.code('r');
            }
            codes.decorations_of(wanted);
        }
        color = span.color;
        held = wanted;
        codes.text(s);
    }
    out.resize(static_cast<std::size_t>(codes.end() - out.data()));
    return out;
}

}  // namespace

std::string to_legacy(const Vorlet& text, char32_t code_char) {
    std::string bytes;
    utf8::append(bytes, code_char);
    switch (bytes.size()) {
        case 1:
            return write_legacy<1>(text, bytes);
        case 2:
            return write_legacy<2>(text, bytes);
        case 3:
            return write_legacy<3>(text, bytes);
        default:
            return write_legacy<4>(text, bytes);
    }
}

}  // namespace vorlet
