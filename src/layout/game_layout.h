// The game's layout: characters placed on a grid of half design pixels by the faces' advances
// (a space is 4 design pixels, a bold character one copy offset wider), lines broken after the
// last space that fits, and 9 design pixels apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "glyphs/game_glyphs.h"
#include "layout/layout.h"
#include "model/color.h"
#include "model/look.h"
#include "model/text.h"

namespace vorlet {

// One span as the game's drawing takes it. A Vorlet's spans give the text, colour and style;
// a component's style may also set a shadow colour and a font, which a Vorlet cannot hold.
struct DrawSpan {
    std::string_view text;
    TextColor color = TextColor::named(NamedColor{15});
    Style style{};
    // RGBA as pack_rgba packs it; without one, the colour at a quarter of its brightness.
    std::optional<std::uint32_t> shadow_rgba{};
    GlyphFont font = GlyphFont::Default;
};

// The spans of a Vorlet, white where they have no colour; they view its text.
std::vector<DrawSpan> draw_spans(const Vorlet& text);

struct GameLayoutSettings {
    float size = 12.0f;
    // Lines break where they would grow wider than this many picture pixels.
    std::optional<float> max_width{};
    // Picture pixels added to every line's advance.
    float line_spacing = 0.0f;
    // From one line's top to the next, in half design pixels: the chat's 9 design pixels.
    std::int32_t line_advance = 18;
    // Half design pixels more between the first line and the second (a tooltip's item name).
    std::int32_t first_line_gap = 0;
    TextAlign align = TextAlign::Left;
};

// Where a line's top lies: `half` half design pixels plus `px` picture pixels down from the
// layout's top.
struct LineTop {
    std::int64_t half;
    double px;
};

// A character as place() hands it out.
struct GamePlaced {
    char32_t ch;
    GameGlyph glyph;
    const DrawSpan* span;
    std::int64_t x;        // the pen, in half design pixels from the layout's left edge
    std::int32_t advance;  // half design pixels, the bold copy's offset included
    std::size_t line;
    std::size_t index;  // counts the characters placed so far
};

struct GameLayoutExtent {
    std::int64_t width = 0;  // of the widest line, in half design pixels
    std::size_t lines = 0;
};

// The top of line `n`.
inline LineTop line_top(const GameLayoutSettings& settings, std::size_t n) {
    const auto k = static_cast<std::int64_t>(n);
    // The first line's top is the origin whatever the spacing, NaN included.
    if (n == 0) return {0, 0.0};
    return {k * settings.line_advance + settings.first_line_gap,
            static_cast<double>(k) * static_cast<double>(settings.line_spacing)};
}

// A character's advance in half design pixels: a bold one is wider by its copy's offset.
inline std::int32_t game_advance(const GameGlyph& g, bool bold) {
    return g.advance + (bold ? kind_offset(g.kind) : 0);
}

class GameLayout {
  public:
    explicit GameLayout(const GameGlyphs& glyphs) : glyphs_(&glyphs) {}

    // Hands the layout to sink(const GamePlaced&) character by character, line by line,
    // without holding them: the line breaks are found by reading each line twice, and
    // alignment keeps one width per line. Controls take no room and are not handed out.
    // Paragraphs follow one another, each one line or more.
    template <class Sink>
    GameLayoutExtent place(std::span<const std::span<const DrawSpan>> paragraphs,
                           const GameLayoutSettings& settings, Sink&& sink) const {
        using S = std::remove_reference_t<Sink>;
        return place_with(paragraphs, settings, const_cast<void*>(static_cast<const void*>(&sink)),
                          [](void* s, const GamePlaced& g) { (*static_cast<S*>(s))(g); });
    }
    template <class Sink>
    GameLayoutExtent place(std::span<const DrawSpan> spans, const GameLayoutSettings& settings,
                           Sink&& sink) const {
        const std::span<const DrawSpan> one[] = {spans};
        return place(std::span<const std::span<const DrawSpan>>(one), settings, sink);
    }

  private:
    using SinkCall = void (*)(void*, const GamePlaced&);
    GameLayoutExtent place_with(std::span<const std::span<const DrawSpan>> paragraphs,
                                const GameLayoutSettings& settings, void* sink,
                                SinkCall call) const;

    const GameGlyphs* glyphs_;
};

}  // namespace vorlet
