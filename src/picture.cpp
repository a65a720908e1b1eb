#include "picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

#include "render_detail.h"
#include "utf8.h"

namespace vorlet {

namespace {

// Whole pixels [x0, x1) x [y0, y1), possibly empty.
struct Rect {
    std::int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Coordinates beyond this are no picture anyone can allocate; they only keep the sums exact.
constexpr double kFar = 1099511627776.0;  // 2^40

std::int64_t ceil_px(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::ceil(static_cast<double>(v)), -kFar, kFar));
}

bool is_blank(char32_t ch) {
    return ch == U' ' || utf8::is_control(ch);
}

// splitmix64 of the seed and the character's index: every character picks independently, so
// a shadow and its glyph pick the same stand-in and one picture never depends on another.
std::uint64_t mix(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A stroke across the glyph's whole advance, spaces included, from `above` to `below` game
// pixels under the baseline. Truncated like glyph positions, so a shadow stroke sits exactly
// where the glyph shadows do, and at least one pixel thick.
Rect stroke(const PlacedGlyph& p, float above, float below) {
    const float unit = game_pixel(p.glyph.size);
    const std::int64_t y0 = detail::whole(p.glyph.y + above * unit);
    const std::int64_t y1 = std::max<std::int64_t>(y0 + 1, detail::whole(p.glyph.y + below * unit));
    return {detail::whole(p.glyph.x), y0, detail::whole(p.end_x), y1};
}

// The underline fills the game pixel row below the descender row; strikethrough the middle
// row of the five-pixel x-height.
Rect underline(const PlacedGlyph& p) {
    return stroke(p, 1.0f, 2.0f);
}
Rect strikethrough(const PlacedGlyph& p) {
    return stroke(p, -3.0f, -2.0f);
}

// Everything a picture draws, in drawing order: each glyph (after its shadow) followed by its
// decoration strokes. visit.glyph(ch, face, rgba, x, y, size) and visit.rect(rect, rgba).
// Always placed from the origin (0, 0): measuring and drawing see the same positions.
template <class Visit>
LayoutExtent for_each_mark(const FontSystem& fonts, const Vorlet& text,
                           const PictureSettings& settings, Visit& visit) {
    return LayoutEngine(fonts).place(text, settings.layout, 0.0f, 0.0f, [&](const PlacedGlyph& p) {
        const PositionedGlyph& g = p.glyph;
        // Truncation takes a NaN position to 0 wherever the origin is: no place to draw.
        if (std::isnan(g.x) || std::isnan(g.y) || std::isnan(p.end_x)) return;
        const Rgb rgb = g.is_shadow ? g.color.shadow_rgb() : g.color.rgb();
        const std::uint32_t rgba = pack_rgba(rgb, 255);
        const Style& style = p.span_style;
        char32_t ch = g.ch;
        // Spaces stay spaces, as in the game.
        if (settings.decorations && style.obfuscated && ch != U' ') {
            const std::span<const char32_t> stand_ins = fonts.same_advance(ch, g.style);
            if (!stand_ins.empty()) {
                ch = stand_ins[mix(settings.obfuscation_seed, p.index) % stand_ins.size()];
            }
        }
        visit.glyph(ch, g.style, rgba, g.x, g.y, g.size);
        if (!settings.decorations) return;
        if (style.underlined) visit.rect(underline(p), rgba);
        if (style.strikethrough) visit.rect(strikethrough(p), rgba);
    });
}

// Grows a box over what is drawn, from each glyph's metrics. A shadow comes right before its
// glyph, so the metrics of the one are kept for the other.
struct Bounds {
    const FontSystem& fonts;
    PictureBox box{};
    struct Last {
        char32_t ch;
        FontStyle face;
        float size;
        GlyphMetrics metrics;
    };
    std::optional<Last> last{};

    const GlyphMetrics& metrics(char32_t ch, FontStyle face, float size) {
        if (!last || last->ch != ch || last->face != face || !(last->size == size)) {
            last = Last{ch, face, size, fonts.metrics(ch, face, size)};
        }
        return last->metrics;
    }

    void add(const Rect& r) {
        if (r.empty()) return;
        box.left = std::min(box.left, r.x0);
        box.top = std::min(box.top, r.y0);
        box.right = std::max(box.right, r.x1);
        box.bottom = std::max(box.bottom, r.y1);
    }
    void glyph(char32_t ch, FontStyle face, std::uint32_t, float x, float y, float size) {
        if (is_blank(ch)) return;
        const GlyphMetrics& m = metrics(ch, face, size);
        const detail::GlyphOrigin o = detail::glyph_origin(m, x, y);
        add({o.left, o.top, o.left + static_cast<std::int64_t>(m.width),
             o.top + static_cast<std::int64_t>(m.height)});
    }
    void rect(const Rect& r, std::uint32_t) { add(r); }
};

// Draws onto a canvas, `dx` and `dy` whole pixels from where the marks are placed: glyphs
// through their coverage, strokes as solid pixels. The shift is applied to whole pixels,
// after truncation, so that the picture is exactly what its box was measured from.
struct Painter {
    const FontSystem& fonts;
    Canvas& canvas;
    std::int64_t dx, dy;

    void glyph(char32_t ch, FontStyle face, std::uint32_t rgba, float x, float y, float size) {
        if (is_blank(ch) || canvas.size_bytes() == 0) return;
        const GlyphBitmap bitmap = fonts.rasterize(ch, face, size);
        const detail::GlyphOrigin o = detail::glyph_origin(bitmap.metrics, x, y);
        const std::int64_t left = o.left + dx, top = o.top + dy;
        // Beyond int32 a glyph lies wholly off any canvas.
        if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
        detail::blit_coverage(canvas, bitmap, static_cast<std::int32_t>(left),
                              static_cast<std::int32_t>(top), rgba);
    }
    void rect(const Rect& r, std::uint32_t rgba) {
        const auto w = static_cast<std::int64_t>(canvas.width());
        const auto h = static_cast<std::int64_t>(canvas.height());
        const Rect c{std::max<std::int64_t>(r.x0 + dx, 0), std::max<std::int64_t>(r.y0 + dy, 0),
                     std::min(r.x1 + dx, w), std::min(r.y1 + dy, h)};
        if (c.empty()) return;
        // Full coverage of an opaque colour: the blend writes the colour itself.
        std::uint8_t px[4];
        std::memcpy(px, &rgba, 4);
        for (std::int64_t row = c.y0; row < c.y1; ++row) {
            std::uint8_t* dst =
                canvas.pixel(static_cast<std::size_t>(c.x0), static_cast<std::size_t>(row));
            for (std::int64_t col = c.x0; col < c.x1; ++col, dst += 4) std::memcpy(dst, px, 4);
        }
    }
};

void fill(Canvas& canvas, Rgba color) {
    const std::uint8_t px[4] = {color.r, color.g, color.b, color.a};
    std::uint8_t* p = canvas.data();
    for (std::size_t i = 0; i < canvas.size_bytes(); i += 4) std::memcpy(p + i, px, 4);
}

// Each pixel of `from` as a scale x scale block of `to`.
void enlarge(const Canvas& from, Canvas& to, std::size_t scale) {
    if (from.size_bytes() == 0) return;  // a side of 0: no rows to copy
    const std::size_t row_bytes = to.width() * 4;
    for (std::size_t y = 0; y < from.height(); ++y) {
        std::uint8_t* first = to.pixel(0, y * scale);
        std::uint8_t* out = first;
        for (std::size_t x = 0; x < from.width(); ++x) {
            const std::uint8_t* px = from.pixel(x, y);
            for (std::size_t k = 0; k < scale; ++k, out += 4) std::memcpy(out, px, 4);
        }
        for (std::size_t k = 1; k < scale; ++k)
            std::memcpy(first + k * row_bytes, first, row_bytes);
    }
}

CanvasError overflow() {
    return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
}

}  // namespace

PictureBox measure_picture(const FontSystem& fonts, const Vorlet& text,
                           const PictureSettings& settings) {
    Bounds bounds{fonts};
    const LayoutExtent extent = for_each_mark(fonts, text, settings, bounds);
    // The line boxes: the widest line, and every line's advance but the last one's spacing.
    const float lines = static_cast<float>(extent.lines);
    const LayoutSettings& layout = settings.layout;
    PictureBox& box = bounds.box;
    box.right = std::max(box.right, ceil_px(extent.width));
    box.bottom = std::max(
        box.bottom, ceil_px((lines - 1.0f) * (layout.size + layout.line_spacing) + layout.size));
    return box;
}

std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts, const Vorlet& text,
                                               const PictureSettings& settings,
                                               std::uint64_t memory_limit) {
    const PictureBox box = measure_picture(fonts, text, settings);
    const auto pad = static_cast<std::int64_t>(settings.padding);
    const std::int64_t width = box.width() + 2 * pad;
    const std::int64_t height = box.height() + 2 * pad;
    std::uint64_t scaled_width, scaled_height;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), settings.scale, &scaled_width) ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(height), settings.scale,
                               &scaled_height) ||
        scaled_width > SIZE_MAX || scaled_height > SIZE_MAX) {
        return overflow();
    }

    auto made = Canvas::create(static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                               memory_limit);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    Canvas canvas = std::get<Canvas>(std::move(made));
    if (settings.background) fill(canvas, *settings.background);
    Painter painter{fonts, canvas, pad - box.left, pad - box.top};
    for_each_mark(fonts, text, settings, painter);
    if (settings.scale <= 1) return canvas;

    // Both canvases exist while the picture is enlarged.
    auto large = Canvas::create(
        static_cast<std::size_t>(scaled_width), static_cast<std::size_t>(scaled_height),
        memory_limit - std::min<std::uint64_t>(memory_limit, canvas.size_bytes()));
    if (auto* error = std::get_if<CanvasError>(&large)) return std::move(*error);
    Canvas out = std::get<Canvas>(std::move(large));
    enlarge(canvas, out, settings.scale);
    return out;
}

}  // namespace vorlet
