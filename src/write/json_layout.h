// The layout of the compact JSON of spans, the one description that the writer of UTF-8 and the
// writers of fixed-width units all follow: one object per span, members in fixed order, only
// set flags; several spans go in an array behind an empty component, so that none inherits
// from another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "model/color.h"
#include "model/text.h"

namespace vorlet::json_layout {

// A piece of the structure, held in a fixed 32 bytes (no more than `longest` of them used) so
// that a writer of units can copy it whole and then count only its size.
struct Piece {
    // The longest piece: `","color":"light_purple"`.
    static constexpr std::size_t longest = 24;
    std::array<char, 32> bytes{};
    std::size_t size = 0;
    constexpr Piece(std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts) {
            for (char c : part) bytes[size++] = c;
        }
    }
    constexpr std::string_view text() const { return {bytes.data(), size}; }
};

constexpr Piece empty_component{R"({"text":""})"};
constexpr Piece array_begin{"[", R"({"text":""})"};
constexpr Piece text_begin{R"({"text":")"};
constexpr Piece text_end_plain{R"(")"};

// `","color":"gold"` and its like: the end of the text and a named colour's member.
extern const std::array<Piece, NamedColor::count> text_ends_named;

// The end of a span's text and an RGB colour's member.
constexpr Piece text_end_hex(Rgb c) {
    const char hex[] = {'#',
                        hex_digit(c.r >> 4, HexCase::lower),
                        hex_digit(c.r, HexCase::lower),
                        hex_digit(c.g >> 4, HexCase::lower),
                        hex_digit(c.g, HexCase::lower),
                        hex_digit(c.b >> 4, HexCase::lower),
                        hex_digit(c.b, HexCase::lower)};
    return Piece{R"(",)", R"("color":")", std::string_view(hex, sizeof hex), R"(")"};
}
constexpr std::size_t text_end_hex_size = text_end_hex(Rgb{}).size;

// The end of a span's text and its colour member, if any.
inline Piece text_end(const std::optional<TextColor>& color) {
    if (!color) return text_end_plain;
    if (color->is_named()) return text_ends_named[color->named_color().index & 15];
    return text_end_hex(color->rgb());
}
// Its size, looked up for every kind of colour alike.
inline std::size_t text_end_size(const std::optional<TextColor>& color) {
    const TextColor c = color.value_or(TextColor::rgb(0, 0, 0));
    const std::size_t named = text_ends_named[c.named_color().index & 15].size;
    const std::size_t colored = c.is_named() ? named : text_end_hex_size;
    return color ? colored : text_end_plain.size;
}

// `,"bold":true` and its like, one per decoration in table order.
struct FlagMember {
    bool Style::* flag = nullptr;
    Piece piece{};
};
inline constexpr auto flag_members = [] {
    std::array<FlagMember, decorations.size()> members{};
    for (std::size_t f = 0; f < decorations.size(); ++f) {
        members[f] = {decorations[f].flag, Piece{R"(,")", decorations[f].name, R"(":true)"}};
    }
    return members;
}();
static_assert([] {
    for (const FlagMember& m : flag_members) {
        if (m.piece.size > Piece::longest) return false;
    }
    return true;
}());

// The size of a span's object but its text.
inline std::size_t structure_size(const SpanView& span) {
    const Style style = span.style;  // copied, so that its flags stay in registers
    std::size_t flags = 0;
    for_each_row<flag_members>([style, &flags](const FlagMember& m) {
        flags += static_cast<std::size_t>(style.*m.flag) * m.piece.size;
    });
    return text_begin.size + text_end_size(span.color) + 1 + flags;
}
// The size of the text's JSON but its span texts.
inline std::size_t structure_size(const Vorlet& text) {
    if (text.empty()) return empty_component.size;
    std::size_t n = text.size() > 1 ? array_begin.size + text.size() + 1 : 0;  // [, commas, ]
    for (const SpanView span : text) n += structure_size(span);
    return n;
}

// Writes the text's JSON to `out`, which takes pieces (append_piece), span texts to escape
// (append_escaped) and single characters (push_back).
template <class Out>
void append_span(Out& out, const SpanView& span) {
    out.append_piece(text_begin);
    out.append_escaped(span.text);
    out.append_piece(text_end(span.color));
    for_each_row<flag_members>([&](const FlagMember& m) {
        if (span.style.*m.flag) out.append_piece(m.piece);
    });
    out.push_back('}');
}
template <class Out>
void append_text(Out& out, const Vorlet& text) {
    if (text.empty()) return out.append_piece(empty_component);
    if (text.size() == 1) return append_span(out, text[0]);
    out.append_piece(array_begin);
    for (const SpanView span : text) {
        out.push_back(',');
        append_span(out, span);
    }
    out.push_back(']');
}

}  // namespace vorlet::json_layout
