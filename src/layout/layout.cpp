#include "layout/layout.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "scan/utf8.h"

namespace vorlet {

namespace {

// Max that ignores a NaN operand, so one NaN advance cannot poison the widest line.
float max_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a > b ? a : b;
}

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

// Breaks text into lines: glyph(ch, color, face, span style, pen, advance) for each glyph,
// with the pen relative to the line's start, and line_end(pen) after every line, the last one
// included. The pen at a line's end is the same float sum, in the same order, as adding the
// line's advances afresh, and every walk over the same text breaks it the same way, so the
// walk can be repeated instead of remembering its glyphs.
template <class Glyph, class LineEnd>
void walk_lines(const FontSystem& fonts, const Vorlet& text, const LayoutSettings& settings,
                Glyph&& glyph, LineEnd&& line_end) {
    const float size = settings.size;
    float pen = 0.0f;
    for (const SpanView span : text) {
        const TextColor color = span.color.value_or(TextColor::named(NamedColor{15}));
        const FontStyle face = font_style(span.style.bold, span.style.italic);
        utf8::for_each(span.text, [&](char32_t ch) {
            if (ch == U'\n') {
                line_end(pen);
                pen = 0.0f;
                return;
            }
            if (utf8::is_control(ch)) return;  // no glyph, and no room
            const float advance = fonts.text_advance(ch, face, size);
            // pen > 0 keeps a character wider than max_width from leaving an empty line before it.
            if (settings.max_width && pen > 0.0f && pen + advance > *settings.max_width) {
                line_end(pen);
                pen = 0.0f;
            }
            glyph(ch, color, face, span.style, pen, advance);
            pen = pen + advance;
        });
    }
    line_end(pen);
}

}  // namespace

LayoutExtent LayoutEngine::place_with(const Vorlet& text, const LayoutSettings& settings, float x,
                                      float y, void* sink, SinkCall call) const {
    const float size = settings.size;
    const bool aligned = settings.align != TextAlign::Left;

    // Alignment needs every line's width before the first glyph is placed: a first walk.
    std::vector<float> widths;
    float widest = 0.0f;
    if (aligned) {
        walk_lines(
            *fonts_, text, settings, [](auto&&...) {},
            [&](float pen) {
                widths.push_back(pen);
                widest = max_ignoring_nan(widest, pen);
            });
    }

    float baseline = y + fonts_->ascent_ratio() * size;
    const float shadow_offset = max_ignoring_nan(0.125f * size, 1.0f);
    const float line_advance = size + settings.line_spacing;
    std::size_t line = 0;
    std::size_t index = 0;
    auto start_of = [&](std::size_t n) {
        return aligned ? line_start(settings.align, x, widest, widths[n]) : x;
    };
    float start = start_of(0);

    walk_lines(
        *fonts_, text, settings,
        [&](char32_t ch, TextColor color, FontStyle face, const Style& span_style, float pen,
            float advance) {
            const PlacedGlyph glyph{{ch, color, pen + start, baseline, size, false, face},
                                    (pen + advance) + start,
                                    span_style,
                                    index++};
            if (settings.shadow) {
                PlacedGlyph shadow = glyph;
                shadow.glyph.x = shadow_offset + glyph.glyph.x;
                shadow.glyph.y = shadow_offset + baseline;
                shadow.glyph.is_shadow = true;
                shadow.end_x = shadow_offset + glyph.end_x;
                call(sink, shadow);
            }
            call(sink, glyph);
        },
        [&](float pen) {
            if (!aligned) widest = max_ignoring_nan(widest, pen);
            baseline = baseline + line_advance;
            if (++line < widths.size()) start = start_of(line);
        });

    return {widest, static_cast<float>(line) * line_advance, line};
}

}  // namespace vorlet
