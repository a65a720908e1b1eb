#include "draw/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/pipeline.h"
#include "draw/rules.h"

namespace vorlet {

namespace {

// Coordinates beyond this are no picture anyone can allocate; they only keep the sums exact.
constexpr double kFar = 1099511627776.0;  // 2^40

std::int64_t ceil_px(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::ceil(static_cast<double>(v)), -kFar, kFar));
}

PictureRules rules_of(const FontSystem& fonts, const PictureSettings& settings) {
    return PictureRules(fonts, settings.decorations, settings.obfuscation_seed);
}

// Every mark of the picture, always placed from the origin (0, 0): measuring and drawing see
// the same positions.
template <class Visit>
LayoutExtent for_each_picture_mark(const FontSystem& fonts, const Vorlet& text,
                                   const PictureSettings& settings, Visit& visit) {
    return for_each_mark(LayoutEngine(fonts), text, settings.layout, 0.0f, 0.0f,
                         rules_of(fonts, settings), visit);
}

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
    MarkBounds bounds(cache, marks != nullptr);
    const LayoutExtent extent = for_each_picture_mark(fonts, text, settings, bounds);
    const PixelRect& drawn = bounds.box();
    PictureBox box{drawn.x0, drawn.y0, drawn.x1, drawn.y1};
    if (marks) *marks = std::move(bounds).take_marks();
    // The line boxes: the widest line, and every line's advance but the last one's spacing.
    const float lines = static_cast<float>(extent.lines);
    const LayoutSettings& layout = settings.layout;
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
    if (auto refused = refusal("picture", size.bytes, limits)) return std::move(*refused);
    auto made = Canvas::create(size.width, size.height, limits);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    Canvas canvas = std::get<Canvas>(std::move(made));
    if (settings.background) fill(canvas, *settings.background);
    const auto pad = static_cast<std::int64_t>(settings.padding);
    Painter painter(canvas, cache, pad - box.left, pad - box.top);
    if (marks) {
        painter.replay(*marks);
    } else {
        for_each_picture_mark(fonts, text, settings, painter);
    }
    if (settings.scale <= 1) return canvas;

    // Both canvases exist while the picture is enlarged.
    auto large =
        Canvas::create(size.scaled_width, size.scaled_height, limits.less(canvas.size_bytes()));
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
