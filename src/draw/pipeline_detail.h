// Pixel internals of the drawing pipeline, shared with its tests and fuzz targets only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "draw/canvas.h"
#include "glyphs/font_system.h"
#include "scan/utf8.h"

namespace vorlet::detail {

// Truncates toward zero, saturating at the int32 range; NaN gives 0.
inline std::int32_t whole(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Controls and the space draw nothing.
inline bool is_blank(char32_t ch) {
    return ch == U' ' || utf8::is_control(ch);
}

// Canvas column and row of a glyph bitmap's top-left pixel for pen x and baseline y.
struct GlyphOrigin {
    std::int32_t left;
    std::int32_t top;
};
inline GlyphOrigin glyph_origin(const GlyphMetrics& m, float x, float y) {
    return {whole(x + static_cast<float>(m.xmin)),
            whole((y - static_cast<float>(m.height)) - static_cast<float>(m.ymin))};
}

// Integer straight-alpha source-over of colour rgba at coverage cv onto one RGBA pixel.
// Requires cv * alpha >= 255, so the new alpha is never 0.
inline void blend_pixel(std::uint8_t* dst, std::uint8_t cv, std::uint32_t rgba) {
    const std::uint32_t a = rgba >> 24;
    const std::uint32_t sa = cv * a / 255;
    const std::uint32_t t = (255 - sa) * dst[3];
    const std::uint32_t oa = sa + t / 255;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t c = (rgba >> (8 * k)) & 0xFF;
        const std::uint32_t v = (c * sa + dst[k] * t / 255) / oa;
        dst[k] = static_cast<std::uint8_t>(v < 255 ? v : 255);
    }
    dst[3] = static_cast<std::uint8_t>(oa);
}

// Blends a coverage bitmap with its top-left pixel at (left, top), clipped to the canvas.
void blit_coverage(Canvas& canvas, const GlyphBitmap& bitmap, std::int32_t left, std::int32_t top,
                   std::uint32_t rgba);
// The same for a box and its coverage bytes held apart (a cached glyph).
void blit_coverage(Canvas& canvas, const GlyphMetrics& box, std::span<const std::uint8_t> coverage,
                   std::int32_t left, std::int32_t top, std::uint32_t rgba);

// Fills pixels [x0, x1) x [y0, y1), which lie on the canvas, with the colour at full coverage:
// copied when opaque, blended as blit_coverage blends otherwise.
void fill_rect(Canvas& canvas, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
               std::uint32_t rgba);

struct Range {
    std::size_t begin;
    std::size_t end;
    bool empty() const { return begin >= end; }
};

// Bitmap indices i in [0, extent) whose canvas index origin + i lies in [0, limit). Computed
// once per glyph, so clipping costs nothing per pixel; unsigned, so origin near the int32 limits
// or a huge canvas cannot overflow.
inline Range visible(std::int32_t origin, std::size_t extent, std::size_t limit) {
    std::size_t begin = 0;
    std::size_t end = extent;
    if (origin >= 0) {
        const auto o = static_cast<std::size_t>(origin);
        if (o >= limit) return {0, 0};
        end = std::min(extent, limit - o);
    } else {
        begin = static_cast<std::size_t>(-static_cast<std::int64_t>(origin));
        if (limit <= SIZE_MAX - begin) end = std::min(extent, limit + begin);
    }
    return begin < end ? Range{begin, end} : Range{0, 0};
}

// Whether any pixel of a non-empty box with its top-left pixel at (left, top) is on the canvas.
inline bool lands_on_canvas(const Canvas& canvas, const GlyphMetrics& box, std::int32_t left,
                            std::int32_t top) {
    return box.width != 0 && box.height != 0 &&
           !visible(top, box.height, canvas.height()).empty() &&
           !visible(left, box.width, canvas.width()).empty();
}

}  // namespace vorlet::detail
