#include "draw/pipeline.h"

#include <algorithm>
#include <cstring>

namespace vorlet {

// ---- pixels ---------------------------------------------------------------------------------

void detail::blit_coverage(Canvas& canvas, const GlyphBitmap& bitmap, std::int32_t left,
                           std::int32_t top, std::uint32_t rgba) {
    blit_coverage(canvas, bitmap.metrics, bitmap.coverage, left, top, rgba);
}

void detail::blit_coverage(Canvas& canvas, const GlyphMetrics& box,
                           std::span<const std::uint8_t> coverage, std::int32_t left,
                           std::int32_t top, std::uint32_t rgba) {
    const std::size_t bw = box.width;
    const std::size_t bh = box.height;
    if (bw == 0 || bh == 0 || coverage.size() / bw < bh) return;
    const detail::Range rows = detail::visible(top, bh, canvas.height());
    const detail::Range cols = detail::visible(left, bw, canvas.width());
    if (rows.empty() || cols.empty()) return;

    // Wrapping unsigned sums: within the visible ranges, origin + index is a canvas index.
    const auto top_u = static_cast<std::size_t>(static_cast<std::int64_t>(top));
    const auto left_u = static_cast<std::size_t>(static_cast<std::int64_t>(left));
    const std::uint32_t alpha = rgba >> 24;
    for (std::size_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = coverage.data() + r * bw;
        std::uint8_t* dst = canvas.pixel(left_u + cols.begin, top_u + r);
        for (std::size_t c = cols.begin; c < cols.end; ++c, dst += 4) {
            const std::uint8_t cv = src[c];
            if (cv * alpha < 255) continue;
            // Exact shortcuts of blend_pixel: an opaque source, or a transparent destination,
            // leaves the source colour with alpha sa.
            const std::uint32_t sa = cv * alpha / 255;
            if (sa == 255 || dst[3] == 0) {
                const std::uint32_t out = (rgba & 0x00FFFFFFu) | sa << 24;
                std::memcpy(dst, &out, 4);
            } else {
                blend_pixel(dst, cv, rgba);
            }
        }
    }
}

// ---- glyph cache ----------------------------------------------------------------------------

GlyphCache::Glyph& GlyphCache::look_up(char32_t ch, FontStyle face, float size,
                                       std::uint32_t size_bits) {
    const std::uint16_t index = fonts_->glyph_index(ch, face);
    const std::uint64_t key = std::uint64_t{size_bits} << 32 |
                              std::uint64_t{static_cast<std::uint8_t>(face)} << 16 | index;
    auto [it, added] = glyphs_.try_emplace(key);
    Glyph& glyph = it->second;
    if (added) {
        glyph.metrics = fonts_->glyph_metrics(index, face, size);
        glyph.index = index, glyph.face = face, glyph.size = size;
    }
    return glyph;
}

const std::vector<std::uint8_t>& GlyphCache::rasterize_anew(Glyph& glyph) {
    GlyphBitmap bitmap = fonts_->rasterize_glyph(glyph.index, glyph.face, glyph.size);
    if (cached_bytes_ + bitmap.coverage.size() > kBudget) {
        scratch_ = std::move(bitmap.coverage);
        return scratch_;
    }
    cached_bytes_ += bitmap.coverage.size();
    glyph.coverage = std::move(bitmap.coverage);
    glyph.rasterized = true;
    return glyph.coverage;
}

// ---- painter --------------------------------------------------------------------------------

void Painter::rect(const PixelRect& r, std::uint32_t rgba) {
    const auto w = static_cast<std::int64_t>(canvas_->width());
    const auto h = static_cast<std::int64_t>(canvas_->height());
    const PixelRect c{std::max<std::int64_t>(r.x0 + dx_, 0), std::max<std::int64_t>(r.y0 + dy_, 0),
                      std::min(r.x1 + dx_, w), std::min(r.y1 + dy_, h)};
    if (c.empty()) return;
    // Full coverage of an opaque colour: the blend writes the colour itself.
    std::uint8_t px[4];
    std::memcpy(px, &rgba, 4);
    for (std::int64_t row = c.y0; row < c.y1; ++row) {
        std::uint8_t* dst =
            canvas_->pixel(static_cast<std::size_t>(c.x0), static_cast<std::size_t>(row));
        for (std::int64_t col = c.x0; col < c.x1; ++col, dst += 4) std::memcpy(dst, px, 4);
    }
}

void Painter::replay(std::span<const Mark> marks) {
    const bool empty_canvas = canvas_->size_bytes() == 0;
    for (const Mark& m : marks) {
        if (const auto* glyph = std::get_if<GlyphMark>(&m)) {
            if (!empty_canvas) place(*glyph);
        } else {
            const auto& s = std::get<StrokeMark>(m);
            rect({s.x0, s.y0, s.x1, s.y1}, s.rgba);
        }
    }
}

}  // namespace vorlet
