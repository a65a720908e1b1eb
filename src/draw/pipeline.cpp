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
    if (alpha == 255) {
        // An opaque colour: the source alpha is the coverage itself, no division needed.
        for (std::size_t r = rows.begin; r < rows.end; ++r) {
            const std::uint8_t* src = coverage.data() + r * bw;
            std::uint8_t* dst = canvas.pixel(left_u + cols.begin, top_u + r);
            for (std::size_t c = cols.begin; c < cols.end; ++c, dst += 4) {
                const std::uint32_t cv = src[c];
                if (cv == 0) continue;
                if (cv == 255 || dst[3] == 0) {
                    const std::uint32_t out = (rgba & 0x00FFFFFFu) | cv << 24;
                    std::memcpy(dst, &out, 4);
                } else {
                    blend_pixel(dst, static_cast<std::uint8_t>(cv), rgba);
                }
            }
        }
        return;
    }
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

void detail::fill_rect(Canvas& canvas, std::size_t x0, std::size_t y0, std::size_t x1,
                       std::size_t y1, std::uint32_t rgba) {
    const std::uint32_t alpha = rgba >> 24;
    if (alpha == 0) return;  // as blit_coverage: nothing lands
    std::uint8_t px[4];
    std::memcpy(px, &rgba, 4);
    for (std::size_t row = y0; row < y1; ++row) {
        std::uint8_t* dst = canvas.pixel(x0, row);
        for (std::size_t col = x0; col < x1; ++col, dst += 4) {
            // Full coverage of an opaque colour, or any colour over nothing: the colour itself.
            if (alpha == 255 || dst[3] == 0) {
                std::memcpy(dst, px, 4);
            } else {
                blend_pixel(dst, 255, rgba);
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

}  // namespace vorlet
