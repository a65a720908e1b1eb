// Places formatted text glyph by glyph: faces, colours, line breaks, alignment and shadows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "glyphs/font_system.h"
#include "model/color.h"
#include "model/text.h"

namespace vorlet {

enum class TextAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct LayoutSettings {
    // Lines break before a character that would carry them past this width.
    std::optional<float> max_width;
    float size = 0.0f;
    // Extra pixels between lines; baselines are size + line_spacing apart.
    float line_spacing = 0.0f;
    bool shadow = false;
    TextAlign align = TextAlign::Left;
};

// One glyph at a pen position (x) and baseline (y), in canvas pixels with y downward.
struct PositionedGlyph {
    char32_t ch;
    TextColor color;
    float x;
    float y;
    float size;
    bool is_shadow;
    FontStyle style;

    friend bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;
};

// A glyph as place() hands it out, with what drawing decorations needs besides.
struct PlacedGlyph {
    PositionedGlyph glyph;
    // The pen after the glyph, placed the way x is: where the line's next glyph starts, so
    // that spans drawn from x to end_x meet without gaps.
    float end_x;
    // The span's whole style; glyph.style only selects the face.
    Style span_style;
    // Counts the characters laid out so far: a shadow and its glyph share it.
    std::size_t index;
};

// The extent of a layout, known once every glyph has been placed.
struct LayoutExtent {
    float width = 0.0f;   // of the widest line
    float height = 0.0f;  // lines * (size + line_spacing)
    std::size_t lines = 0;
};

class LayoutEngine {
  public:
    explicit LayoutEngine(const FontSystem& fonts) : fonts_(&fonts) {}

    // Hands the layout to sink(const PlacedGlyph&) glyph by glyph, in drawing order (line by
    // line, each glyph preceded by its shadow when shadows are on), without holding the glyphs:
    // left-aligned text costs no memory per glyph, and aligned text one float per line. (x, y)
    // is the left edge of left-aligned lines and the top of the first line.
    template <class Sink>
    LayoutExtent place(const Vorlet& text, const LayoutSettings& settings, float x, float y,
                       Sink&& sink) const {
        using S = std::remove_reference_t<Sink>;
        return place_with(text, settings, x, y, const_cast<void*>(static_cast<const void*>(&sink)),
                          [](void* s, const PlacedGlyph& g) { (*static_cast<S*>(s))(g); });
    }

  private:
    using SinkCall = void (*)(void*, const PlacedGlyph&);
    LayoutExtent place_with(const Vorlet& text, const LayoutSettings& settings, float x, float y,
                            void* sink, SinkCall call) const;

    const FontSystem* fonts_;
};

}  // namespace vorlet
