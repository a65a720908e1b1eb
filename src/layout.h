// Places formatted text glyph by glyph: faces, colours, line breaks, alignment and shadows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "color.h"
#include "system.h"
#include "text.h"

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

struct LayoutResult {
    // Drawing order: line by line, each glyph preceded by its shadow when shadows are on.
    std::vector<PositionedGlyph> glyphs;
    float width = 0.0f;   // of the widest line
    float height = 0.0f;  // lines * (size + line_spacing)
};

class LayoutEngine {
  public:
    explicit LayoutEngine(const FontSystem& fonts) : fonts_(&fonts) {}

    // (x, y) is the left edge of left-aligned lines and the top of the first line.
    LayoutResult layout_at(const Vorlet& text, const LayoutSettings& settings, float x,
                           float y) const;

  private:
    const FontSystem* fonts_;
};

}  // namespace vorlet
