// The whole layout held at once: an oracle for tests and fuzz targets only. Production never
// holds a layout; it streams glyphs through LayoutEngine::place.
#pragma once

#include <vector>

#include "layout/layout.h"
#include "model/text.h"
#include "scan/utf8.h"

namespace vorlet::test_only {

struct LayoutResult {
    // Drawing order: line by line, each glyph preceded by its shadow when shadows are on.
    std::vector<PositionedGlyph> glyphs;
    float width = 0.0f;   // of the widest line
    float height = 0.0f;  // lines * (size + line_spacing)
};

// Everything LayoutEngine::place hands out for the text laid out from (x, y), in order.
inline LayoutResult layout_at(const LayoutEngine& engine, const Vorlet& text,
                              const LayoutSettings& settings, float x, float y) {
    const std::size_t chars = utf8::count_scalars(text.text());
    LayoutResult result;
    result.glyphs.reserve(settings.shadow ? 2 * chars : chars);
    const LayoutExtent extent = engine.place(
        text, settings, x, y, [&](const PlacedGlyph& g) { result.glyphs.push_back(g.glyph); });
    result.width = extent.width;
    result.height = extent.height;
    return result;
}

}  // namespace vorlet::test_only
