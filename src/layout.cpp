#include "layout.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "utf8.h"

namespace vorlet {

namespace {

// Max that ignores a NaN operand, so one NaN advance cannot poison the widest line.
float max_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a > b ? a : b;
}

struct Line {
    std::size_t end;  // one past the line's last glyph in the shared glyph list
    // The pen at the line's end. This is the same float sum, in the same order, as adding up
    // the line's advances afresh, so alignment need not look every advance up a second time.
    float width;
};

float line_start(TextAlign align, float x, float widest, float width) {
    switch (align) {
        case TextAlign::Right:
            return (x + widest) - width;
        case TextAlign::Center:
            return (widest - width) * 0.5f + x;
        case TextAlign::Left:
        default:
            return x;
    }
}

}  // namespace

LayoutResult LayoutEngine::layout_at(const Vorlet& text, const LayoutSettings& settings, float x,
                                     float y) const {
    const float size = settings.size;

    const std::size_t chars = utf8::count_scalars(text.text());

    // Phase 1: break into lines. Glyph x is relative to the line start for now.
    std::vector<PositionedGlyph> glyphs;
    glyphs.reserve(chars);
    std::vector<Line> lines;
    float pen = 0.0f;
    float widest = 0.0f;
    auto end_line = [&] {
        widest = max_ignoring_nan(widest, pen);
        lines.push_back({glyphs.size(), pen});
        pen = 0.0f;
    };

    for (const SpanView span : text) {
        const TextColor color = span.color.value_or(TextColor::named(NamedColor{15}));
        const FontStyle style = font_style(span.style.bold, span.style.italic);
        utf8::for_each(span.text, [&](char32_t ch) {
            if (ch == U'\n') {
                end_line();
                return;
            }
            if (utf8::is_control(ch)) return;  // no glyph, and no room
            const float advance = fonts_->text_advance(ch, style, size);
            // pen > 0 keeps a character wider than max_width from leaving an empty line before it.
            if (settings.max_width && pen > 0.0f && pen + advance > *settings.max_width) end_line();
            glyphs.push_back({ch, color, pen, 0.0f, size, false, style});
            pen = pen + advance;
        });
    }
    end_line();

    // Phase 2: align and place the lines.
    float baseline = y + fonts_->ascent_ratio() * size;
    const float shadow_offset = max_ignoring_nan(0.125f * size, 1.0f);
    const float line_advance = size + settings.line_spacing;

    LayoutResult result;
    result.width = widest;
    result.height = static_cast<float>(lines.size()) * line_advance;

    if (!settings.shadow) {
        std::size_t begin = 0;
        for (const Line& line : lines) {
            const float start = line_start(settings.align, x, widest, line.width);
            for (std::size_t i = begin; i < line.end; ++i) {
                glyphs[i].x = glyphs[i].x + start;
                glyphs[i].y = baseline;
            }
            begin = line.end;
            baseline = baseline + line_advance;
        }
        result.glyphs = std::move(glyphs);
        return result;
    }

    result.glyphs.reserve(glyphs.size() * 2);
    std::size_t begin = 0;
    for (const Line& line : lines) {
        const float start = line_start(settings.align, x, widest, line.width);
        for (std::size_t i = begin; i < line.end; ++i) {
            PositionedGlyph glyph = glyphs[i];
            glyph.x = glyph.x + start;
            glyph.y = baseline;
            PositionedGlyph shadow = glyph;
            shadow.x = shadow_offset + glyph.x;
            shadow.y = shadow_offset + baseline;
            shadow.is_shadow = true;
            result.glyphs.push_back(shadow);
            result.glyphs.push_back(glyph);
        }
        begin = line.end;
        baseline = baseline + line_advance;
    }
    return result;
}

}  // namespace vorlet
