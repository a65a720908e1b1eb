// The contract's renderer: a TextRenderer draws one glyph at a time, and TextRenderContext hands
// it a text's glyphs through the drawing pipeline under the contract's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "draw/canvas.h"
#include "draw/memory_limits.h"
#include "draw/pipeline.h"
#include "glyphs/font_system.h"
#include "layout/layout.h"
#include "model/text.h"

namespace vorlet {

// Anything that can draw one glyph; false reports a failed drawing.
class TextRenderer {
  public:
    virtual ~TextRenderer() = default;
    virtual bool render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x, float y,
                              float size) = 0;
};

// Draws onto a canvas of the size it was made with, glyphs placed from its top-left corner.
class SoftwareRenderer final : public TextRenderer {
  public:
    static std::variant<SoftwareRenderer, CanvasError> create(const FontSystem& fonts,
                                                              std::size_t width,
                                                              std::size_t height);

    // Never fails: glyphs are clipped, blanks and controls draw nothing.
    bool render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x, float y,
                      float size) override;

    const Canvas& canvas() const { return canvas_; }
    // Hands the canvas over; the renderer is spent afterwards.
    Canvas take_buffer() && { return std::move(canvas_); }

  private:
    SoftwareRenderer(const FontSystem& fonts, Canvas canvas)
        : canvas_(std::move(canvas)), cache_(fonts) {}

    Canvas canvas_;
    GlyphCache cache_;  // lives as long as the renderer: one rendering
};

// Lays text out and hands its glyphs, in layout order, to a renderer.
class TextRenderContext {
  public:
    explicit TextRenderContext(const FontSystem& fonts) : layout_(fonts) {}

    // Stops at the first glyph the renderer fails to draw and returns false.
    bool render(TextRenderer& renderer, const Vorlet& text, const LayoutSettings& settings, float x,
                float y) const;

  private:
    LayoutEngine layout_;
};

// One whole rendering: a new zeroed canvas with the text drawn from its top-left corner.
std::variant<Canvas, CanvasError> render_to_canvas(const FontSystem& fonts, const Vorlet& text,
                                                   std::size_t width, std::size_t height,
                                                   const LayoutSettings& settings);

}  // namespace vorlet
