#include "draw/render.h"

#include "draw/rules.h"

namespace vorlet {

namespace {

// Hands each glyph to a renderer until the first one it fails to draw.
struct ToRenderer {
    TextRenderer& renderer;
    bool drawn = true;

    void glyph(char32_t ch, FontStyle face, std::uint32_t rgba, float x, float y, float size) {
        drawn = drawn && renderer.render_glyph(ch, rgba, face, x, y, size);
    }
};

}  // namespace

std::variant<SoftwareRenderer, CanvasError> SoftwareRenderer::create(const FontSystem& fonts,
                                                                     std::size_t width,
                                                                     std::size_t height) {
    auto canvas = Canvas::create(width, height);
    if (auto* error = std::get_if<CanvasError>(&canvas)) return std::move(*error);
    return SoftwareRenderer(fonts, std::get<Canvas>(std::move(canvas)));
}

bool SoftwareRenderer::render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x,
                                    float y, float size) {
    Painter(canvas_, cache_).glyph(ch, style, rgba, x, y, size);
    return true;
}

bool TextRenderContext::render(TextRenderer& renderer, const Vorlet& text,
                               const LayoutSettings& settings, float x, float y) const {
    // Streamed: the glyphs are drawn as they are placed, never held.
    ToRenderer sink{renderer};
    for_each_mark(layout_, text, settings, x, y, ContractRules{}, sink);
    return sink.drawn;
}

std::variant<Canvas, CanvasError> render_to_canvas(const FontSystem& fonts, const Vorlet& text,
                                                   std::size_t width, std::size_t height,
                                                   const LayoutSettings& settings) {
    auto made = SoftwareRenderer::create(fonts, width, height);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    auto& renderer = std::get<SoftwareRenderer>(made);
    // The software renderer never fails, so there is no failure to act on.
    TextRenderContext(fonts).render(renderer, text, settings, 0.0f, 0.0f);
    return std::move(renderer).take_buffer();
}

}  // namespace vorlet
