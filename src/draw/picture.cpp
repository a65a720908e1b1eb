#include "draw/picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

#include "draw/render_detail.h"
#include "scan/utf8.h"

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

// The rendering's cache, with the last glyph looked up at hand: a shadow comes right before
// its glyph, so every other lookup is the one just made.
class Glyphs {
  public:
    explicit Glyphs(GlyphCache& cache) : cache_(&cache) {}

    GlyphCache::Glyph& find(char32_t ch, FontStyle face, float size) {
        if (!last_ || ch != ch_ || face != face_ || !(size == size_)) {
            last_ = &cache_->find(ch, face, size);  // entries stay where they are
            ch_ = ch, face_ = face, size_ = size;
        }
        return *last_;
    }
    const std::vector<std::uint8_t>& rasterize(GlyphCache::Glyph& glyph, char32_t ch,
                                               FontStyle face, float size) {
        return cache_->rasterize(glyph, ch, face, size);
    }

  private:
    GlyphCache* cache_;
    GlyphCache::Glyph* last_ = nullptr;
    char32_t ch_ = 0;
    FontStyle face_ = FontStyle::Regular;
    float size_ = 0.0f;
};

// One mark as drawing needs it, recorded while measuring: a glyph's cache entry and the
// whole pixel of its bitmap's top-left corner, or a stroke.
struct Mark {
    GlyphCache::Glyph* glyph;  // null for a stroke
    std::int32_t a, b, c, d;   // glyph: left, top, character, face; stroke: x0, y0, x1, y1
    std::uint32_t rgba;
};
// Up to this many marks (16 MiB of them) are drawn as recorded; a text with more is laid out
// again to draw it, so that no picture holds memory per character beyond this.
constexpr std::size_t kMaxMarks = (std::size_t{16} << 20) / sizeof(Mark);

// Grows a box over what is drawn, from each glyph's box in the rendering's cache, and keeps
// the marks for drawing when asked to.
struct Bounds {
    Glyphs glyphs;
    bool recording = false;
    PictureBox box{};
    std::vector<Mark> marks{};

    void add(const Rect& r) {
        if (r.empty()) return;
        box.left = std::min(box.left, r.x0);
        box.top = std::min(box.top, r.y0);
        box.right = std::max(box.right, r.x1);
        box.bottom = std::max(box.bottom, r.y1);
    }
    void record(const Mark& m) {
        if (!recording) return;
        if (marks.size() == kMaxMarks) {
            recording = false;
            marks = {};
            return;
        }
        marks.push_back(m);
    }
    void glyph(char32_t ch, FontStyle face, std::uint32_t rgba, float x, float y, float size) {
        if (is_blank(ch)) return;
        GlyphCache::Glyph& g = glyphs.find(ch, face, size);
        const GlyphMetrics& m = g.metrics;
        const detail::GlyphOrigin o = detail::glyph_origin(m, x, y);
        add({o.left, o.top, o.left + static_cast<std::int64_t>(m.width),
             o.top + static_cast<std::int64_t>(m.height)});
        record({&g, o.left, o.top, static_cast<std::int32_t>(ch), static_cast<std::int32_t>(face),
                rgba});
    }
    void rect(const Rect& r, std::uint32_t rgba) {
        add(r);
        // Strokes are truncated floats: int32 already.
        record({nullptr, static_cast<std::int32_t>(r.x0), static_cast<std::int32_t>(r.y0),
                static_cast<std::int32_t>(r.x1), static_cast<std::int32_t>(r.y1), rgba});
    }
};

// Draws onto a canvas, `dx` and `dy` whole pixels from where the marks are placed: glyphs
// through their coverage, strokes as solid pixels. The shift is applied to whole pixels,
// after truncation, so that the picture is exactly what its box was measured from.
struct Painter {
    Glyphs glyphs;
    Canvas& canvas;
    std::int64_t dx, dy;

    void glyph(char32_t ch, FontStyle face, std::uint32_t rgba, float x, float y, float size) {
        if (is_blank(ch) || canvas.size_bytes() == 0) return;
        GlyphCache::Glyph& g = glyphs.find(ch, face, size);
        const detail::GlyphOrigin o = detail::glyph_origin(g.metrics, x, y);
        place(g, o.left, o.top, ch, face, size, rgba);
    }
    void place(GlyphCache::Glyph& g, std::int64_t left, std::int64_t top, char32_t ch,
               FontStyle face, float size, std::uint32_t rgba) {
        left += dx, top += dy;
        // Beyond int32 a glyph lies wholly off any canvas.
        if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
        const auto l = static_cast<std::int32_t>(left), t = static_cast<std::int32_t>(top);
        if (!detail::lands_on_canvas(canvas, g.metrics, l, t)) return;
        detail::blit_coverage(canvas, g.metrics, glyphs.rasterize(g, ch, face, size), l, t, rgba);
    }
    void replay(const std::vector<Mark>& marks, float size) {
        for (const Mark& m : marks) {
            if (m.glyph == nullptr) {
                rect({m.a, m.b, m.c, m.d}, m.rgba);
            } else if (canvas.size_bytes() != 0) {
                place(*m.glyph, m.a, m.b, static_cast<char32_t>(m.c), static_cast<FontStyle>(m.d),
                      size, m.rgba);
            }
        }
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

// The box, measured with the cache that drawing then uses; with `marks`, also what to draw.
PictureBox measure_with(GlyphCache& cache, const FontSystem& fonts, const Vorlet& text,
                        const PictureSettings& settings,
                        std::optional<std::vector<Mark>>* marks = nullptr) {
    Bounds bounds{Glyphs(cache), marks != nullptr};
    const LayoutExtent extent = for_each_mark(fonts, text, settings, bounds);
    if (marks && bounds.recording) *marks = std::move(bounds.marks);
    // The line boxes: the widest line, and every line's advance but the last one's spacing.
    const float lines = static_cast<float>(extent.lines);
    const LayoutSettings& layout = settings.layout;
    PictureBox& box = bounds.box;
    box.right = std::max(box.right, ceil_px(extent.width));
    box.bottom = std::max(
        box.bottom, ceil_px((lines - 1.0f) * (layout.size + layout.line_spacing) + layout.size));
    return box;
}

struct PictureSize {
    std::uint64_t width, height;  // before scaling
    std::uint64_t scaled_width, scaled_height;
    std::uint64_t bytes;  // of every canvas that exists at once
};

std::optional<PictureSize> size_of(const PictureBox& box, const PictureSettings& settings) {
    const auto pad = static_cast<std::int64_t>(settings.padding);
    PictureSize out{static_cast<std::uint64_t>(box.width() + 2 * pad),
                    static_cast<std::uint64_t>(box.height() + 2 * pad), 0, 0, 0};
    std::uint64_t small, large;
    if (__builtin_mul_overflow(out.width, settings.scale, &out.scaled_width) ||
        __builtin_mul_overflow(out.height, settings.scale, &out.scaled_height) ||
        out.scaled_width > SIZE_MAX || out.scaled_height > SIZE_MAX ||
        __builtin_mul_overflow(out.width * out.height, std::uint64_t{4}, &small) ||
        __builtin_mul_overflow(out.scaled_width, out.scaled_height, &large) ||
        __builtin_mul_overflow(large, std::uint64_t{4}, &large)) {
        return std::nullopt;
    }
    out.bytes = settings.scale > 1 ? small + large : small;
    return out;
}

std::variant<Canvas, CanvasError> draw_measured(GlyphCache& cache, const FontSystem& fonts,
                                                const Vorlet& text, const PictureSettings& settings,
                                                const PictureBox& box, const PictureSize& size,
                                                const std::optional<std::vector<Mark>>& marks,
                                                const MemoryLimits& limits) {
    // Refused before anything is drawn when both sizes will not fit together.
    for (const auto& [limit, what] : {std::pair{limits.physical, "physical memory"},
                                      std::pair{limits.available, "available memory"}}) {
        if (size.bytes <= limit) continue;
        return CanvasError{limit == limits.physical ? CanvasErrorKind::ExceedsPhysicalMemory
                                                    : CanvasErrorKind::ExceedsAvailableMemory,
                           "picture of " + std::to_string(size.bytes) + " bytes exceeds " + what +
                               " (" + std::to_string(limit) + " bytes)"};
    }
    auto made = Canvas::create(size.width, size.height, limits);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    Canvas canvas = std::get<Canvas>(std::move(made));
    if (settings.background) fill(canvas, *settings.background);
    const auto pad = static_cast<std::int64_t>(settings.padding);
    Painter painter{Glyphs(cache), canvas, pad - box.left, pad - box.top};
    if (marks) {
        painter.replay(*marks, settings.layout.size);
    } else {
        for_each_mark(fonts, text, settings, painter);
    }
    if (settings.scale <= 1) return canvas;

    // Both canvases exist while the picture is enlarged.
    auto less = [&](std::uint64_t limit) {
        return limit - std::min<std::uint64_t>(limit, canvas.size_bytes());
    };
    auto large = Canvas::create(size.scaled_width, size.scaled_height,
                                MemoryLimits{less(limits.physical), less(limits.available)});
    if (auto* error = std::get_if<CanvasError>(&large)) return std::move(*error);
    Canvas out = std::get<Canvas>(std::move(large));
    enlarge(canvas, out, settings.scale);
    return out;
}

}  // namespace

PictureBox measure_picture(const FontSystem& fonts, const Vorlet& text,
                           const PictureSettings& settings) {
    GlyphCache cache(fonts);
    return measure_with(cache, fonts, text, settings);
}

std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts, const Vorlet& text,
                                               const PictureSettings& settings,
                                               std::optional<MemoryLimits> limits) {
    GlyphCache cache(fonts);
    std::optional<std::vector<Mark>> marks;
    const PictureBox box = measure_with(cache, fonts, text, settings, &marks);
    const std::optional<PictureSize> size = size_of(box, settings);
    if (!size) return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
    return draw_measured(cache, fonts, text, settings, box, *size, marks,
                         limits ? *limits : MemoryLimits::for_allocation(size->bytes));
}

}  // namespace vorlet
