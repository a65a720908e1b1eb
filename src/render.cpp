/*
 * Draws laid-out text in software into a canvas of four bytes per pixel. render_to_canvas makes a
 * renderer with its canvas, lets the layout place the text at the origin and hands the finished
 * canvas out. Each placed glyph that is not blank is rasterized to a coverage bitmap, positioned
 * from its metrics, clipped to the canvas and blended in. The canvas size is checked before its
 * buffer is allocated, and a failure there travels up as the CanvasError of the returned variant.
 */
#include "render.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "render_detail.h"
#include "utf8.h"

namespace vorlet {

namespace {

struct Range {
    std::size_t begin;
    std::size_t end;
    bool empty() const { return begin >= end; }
};

// Bitmap indices i in [0, extent) whose canvas index origin + i lies in [0, limit). Computed
// once per glyph, so clipping costs nothing per pixel; unsigned, so origin near the int32 limits
// or a huge canvas cannot overflow.
Range visible(std::int32_t origin, std::size_t extent, std::size_t limit) {
    std::size_t begin = 0;
    std::size_t end = extent;
    if (origin >= 0) {
        const auto o = static_cast<std::size_t>(origin);
        if (o >= limit) return {0, 0};
        end = std::min(extent, limit - o);
    } else {
        // Widened before negating, as the negated minimum does not fit in an int32. With origin
        // -3, extent 10 and limit 5, begin is 3 and end is min(10, 8) = 8: indices 3 to 7 land on
        // canvas 0 to 4.
        begin = static_cast<std::size_t>(-static_cast<std::int64_t>(origin));
        // Where limit + begin would wrap, it exceeds any extent, so end stays as it is.
        if (limit <= SIZE_MAX - begin) end = std::min(extent, limit + begin);
    }
    // A bitmap wholly before the canvas has begin past its end: origin -20 with extent 10 gives 20
    // and 10, hence the empty range.
    return begin < end ? Range{begin, end} : Range{0, 0};
}

// Controls and the space draw nothing.
bool is_blank(char32_t ch) {
    return ch == U' ' || utf8::is_control(ch);
}

}  // namespace

std::uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // An unknown memory size becomes the largest limit, under which Canvas::create refuses nothing
    // for exceeding memory.
    if (pages <= 0 || page_size <= 0) return UINT64_MAX;
    std::uint64_t bytes;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                               static_cast<std::uint64_t>(page_size), &bytes)) {
        return UINT64_MAX;
    }
    return bytes;
}

std::variant<Canvas, CanvasError> Canvas::create(std::size_t width, std::size_t height) {
    return create(width, height, physical_memory_bytes());
}

std::variant<Canvas, CanvasError> Canvas::create(std::size_t width, std::size_t height,
                                                 std::uint64_t memory_limit) {
    std::uint64_t bytes;
    // Both products are checked: 2^31 by 2^31 pixels fit as 2^62, but times four they overflow.
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t{4}, &bytes) || bytes > INT64_MAX) {
        return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
    }
    // With overcommit the allocation itself would succeed and the process be killed later,
    // when the pages are touched.
    if (bytes > memory_limit) {
        return CanvasError{CanvasErrorKind::ExceedsPhysicalMemory,
                           "canvas of " + std::to_string(bytes) +
                               " bytes exceeds physical memory (" + std::to_string(memory_limit) +
                               " bytes)"};
    }
    // A canvas without pixels is valid and keeps its dimensions. It skips calloc, which may return
    // null for zero bytes and would look like a failed allocation.
    if (bytes == 0) return Canvas(nullptr, width, height);
    auto* p = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (p == nullptr) {
        return CanvasError{CanvasErrorKind::AllocationFailed,
                           "cannot allocate canvas of " + std::to_string(bytes) + " bytes"};
    }
    return Canvas(std::unique_ptr<std::uint8_t[], Free>(p), width, height);
}

void detail::blit_coverage(Canvas& canvas, const GlyphBitmap& bitmap, std::int32_t left,
                           std::int32_t top, std::uint32_t rgba) {
    const std::size_t bw = bitmap.metrics.width;
    const std::size_t bh = bitmap.metrics.height;
    // Dividing avoids overflow in bw * bh, and needs bw tested for zero first. A 10 by 4 bitmap
    // with 39 bytes gives 3 < 4 and is not drawn.
    if (bw == 0 || bh == 0 || bitmap.coverage.size() / bw < bh) return;
    const Range rows = visible(top, bh, canvas.height());
    const Range cols = visible(left, bw, canvas.width());
    if (rows.empty() || cols.empty()) return;

    // Wrapping unsigned sums: within the visible ranges, origin + index is a canvas index.
    const auto top_u = static_cast<std::size_t>(static_cast<std::int64_t>(top));
    // A left of -3 wraps to SIZE_MAX - 2; adding cols.begin, at least 3, wraps back to column 0 or
    // later.
    const auto left_u = static_cast<std::size_t>(static_cast<std::int64_t>(left));
    const std::uint32_t alpha = rgba >> 24;
    for (std::size_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = bitmap.coverage.data() + r * bw;
        std::uint8_t* dst = canvas.pixel(left_u + cols.begin, top_u + r);
        for (std::size_t c = cols.begin; c < cols.end; ++c, dst += 4) {
            const std::uint8_t cv = src[c];
            // Below 255 the product divided by 255 rounds down to 0. At alpha 128, coverage 1
            // gives 128 and is skipped, while 2 gives 256 and is blended.
            if (cv * alpha >= 255) blend_pixel(dst, cv, rgba);
        }
    }
}

std::variant<SoftwareRenderer, CanvasError> SoftwareRenderer::create(const FontSystem& fonts,
                                                                     std::size_t width,
                                                                     std::size_t height) {
    auto canvas = Canvas::create(width, height);
    if (auto* error = std::get_if<CanvasError>(&canvas)) return std::move(*error);
    return SoftwareRenderer(fonts, std::get<Canvas>(std::move(canvas)));
}

bool SoftwareRenderer::render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x,
                                    float y, float size) {
    // Nothing lands on an empty canvas, so it is not worth rasterizing for.
    if (is_blank(ch) || canvas_.size_bytes() == 0) return true;
    const GlyphBitmap bitmap = fonts_->rasterize(ch, style, size);
    const detail::GlyphOrigin origin = detail::glyph_origin(bitmap.metrics, x, y);
    detail::blit_coverage(canvas_, bitmap, origin.left, origin.top, rgba);
    return true;
}

bool TextRenderContext::render(TextRenderer& renderer, const Vorlet& text,
                               const LayoutSettings& settings, float x, float y) const {
    // Streamed: the glyphs are drawn as they are placed, never held.
    bool drawn = true;
    layout_.place(text, settings, x, y, [&](const PlacedGlyph& placed) {
        const PositionedGlyph& g = placed.glyph;
        const Rgb rgb = g.is_shadow ? g.color.shadow_rgb() : g.color.rgb();
        // After the first failure the renderer is not called again, though the layout still places
        // the remaining glyphs.
        drawn =
            drawn && renderer.render_glyph(g.ch, pack_rgba(rgb, 255), g.style, g.x, g.y, g.size);
    });
    return drawn;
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
