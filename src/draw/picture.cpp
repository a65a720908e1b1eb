#include "draw/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw/pipeline.h"
#include "draw/rules.h"
#include "glyphs/game_glyphs.h"

namespace vorlet {

namespace {

using GameBounds = BasicMarkBounds<GameGlyphs>;
using GamePainter = BasicPainter<GameGlyphs>;
using GameMarks = std::vector<BasicMark<GameGlyphs>>;
using Paragraphs = std::span<const std::span<const DrawSpan>>;

// What a drawing's marks come from.
struct Drawing {
    Paragraphs text;
    const GameLayoutSettings* layout;
    GameRules::Options rules;
};

// Every mark of the drawing, placed from the origin (0, 0): measuring and drawing see the same
// positions.
template <class Visit>
GameLayoutExtent for_each_game_mark(GameGlyphs& glyphs, const Drawing& d, Visit& visit) {
    const GameRules rules(glyphs, *d.layout, d.rules);
    return GameLayout(glyphs).place(d.text, *d.layout,
                                    [&](const GamePlaced& p) { rules.marks(p, visit); });
}

// The pixels of the line boxes: every line's advance, its 9 design pixels tall.
PixelRect line_boxes(const PixelGrid& grid, const GameLayoutSettings& layout,
                     const GameLayoutExtent& extent) {
    PixelRect box{0, 0, PixelGrid::first_at(grid.column(extent.width)), 0};
    if (extent.lines == 0) return box;
    // Line tops move the same way from line to line: the extremes are the first and the last.
    for (const std::size_t n : {std::size_t{0}, extent.lines - 1}) {
        const LineTop top = line_top(layout, n);
        if (!std::isfinite(top.px)) continue;
        box.y0 = std::min(box.y0, PixelGrid::first_at(grid.row(top.half, top.px, 0)));
        box.y1 = std::max(box.y1, PixelGrid::first_at(grid.row(top.half, top.px, 18)));
    }
    return box;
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

// The box, measured with the glyphs that drawing then uses; with `marks`, also what to draw.
PictureBox measure_with(GameGlyphs& glyphs, const Drawing& d,
                        std::optional<GameMarks>* marks = nullptr) {
    GameBounds bounds(glyphs, marks != nullptr);
    const GameLayoutExtent extent = for_each_game_mark(glyphs, d, bounds);
    const PixelRect& drawn = bounds.box();
    const PixelRect lines = line_boxes(glyphs.grid(), *d.layout, extent);
    if (marks) *marks = std::move(bounds).take_marks();
    return {std::min(drawn.x0, lines.x0), std::min(drawn.y0, lines.y0),
            std::max(drawn.x1, lines.x1), std::max(drawn.y1, lines.y1)};
}

struct PictureSize {
    std::uint64_t width, height;  // before scaling
    std::uint64_t scaled_width, scaled_height;
    std::uint64_t bytes;  // of every canvas that exists at once
};

std::optional<PictureSize> size_of(std::uint64_t width, std::uint64_t height, std::uint32_t scale) {
    PictureSize out{width, height, 0, 0, 0};
    std::uint64_t small, large;
    if (__builtin_mul_overflow(out.width, scale, &out.scaled_width) ||
        __builtin_mul_overflow(out.height, scale, &out.scaled_height) ||
        out.scaled_width > SIZE_MAX || out.scaled_height > SIZE_MAX ||
        __builtin_mul_overflow(out.width, out.height, &small) ||
        __builtin_mul_overflow(small, std::uint64_t{4}, &small) ||
        __builtin_mul_overflow(out.scaled_width, out.scaled_height, &large) ||
        __builtin_mul_overflow(large, std::uint64_t{4}, &large)) {
        return std::nullopt;
    }
    out.bytes = scale > 1 ? small + large : small;
    return out;
}

// Why a picture of this size is refused before anything is made: too many pixels, or more
// memory than the limits allow.
std::optional<CanvasError> refused(const PictureSize& size, std::optional<std::uint64_t> max_pixels,
                                   const MemoryLimits& limits) {
    if (max_pixels) {
        std::uint64_t pixels;
        if (__builtin_mul_overflow(size.scaled_width, size.scaled_height, &pixels) ||
            pixels > *max_pixels) {
            return CanvasError{CanvasErrorKind::ExceedsMaxPixels,
                               "a picture of " + std::to_string(size.scaled_width) + "x" +
                                   std::to_string(size.scaled_height) +
                                   " pixels is more than max_pixels (" +
                                   std::to_string(*max_pixels) + ")"};
        }
    }
    // Refused before anything is drawn when both sizes will not fit together.
    return refusal("picture", size.bytes, limits);
}

// The canvas enlarged, when scale asks for it; both exist while it is enlarged.
std::variant<Canvas, CanvasError> scaled(Canvas canvas, const PictureSize& size,
                                         std::uint32_t scale, const MemoryLimits& limits) {
    if (scale <= 1) return canvas;
    auto large =
        Canvas::create(size.scaled_width, size.scaled_height, limits.less(canvas.size_bytes()));
    if (auto* error = std::get_if<CanvasError>(&large)) return std::move(*error);
    Canvas out = std::get<Canvas>(std::move(large));
    enlarge(canvas, out, scale);
    return out;
}

GameRules::Options rules_of(const PictureSettings& s) {
    return {s.shadow, s.decorations, s.obfuscation_seed, 0, 0};
}

std::variant<Canvas, CanvasError> draw_measured(GameGlyphs& glyphs, const Drawing& d,
                                                const PictureSettings& settings,
                                                const PictureBox& box, const PictureSize& size,
                                                const std::optional<GameMarks>& marks,
                                                const MemoryLimits& limits) {
    auto made = Canvas::create(size.width, size.height, limits);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    Canvas canvas = std::get<Canvas>(std::move(made));
    if (settings.background) fill(canvas, *settings.background);
    const auto pad = static_cast<std::int64_t>(settings.padding);
    GamePainter painter(canvas, glyphs, pad - box.left, pad - box.top);
    if (marks) {
        painter.replay(*marks);
    } else {
        for_each_game_mark(glyphs, d, painter);
    }
    return scaled(std::move(canvas), size, settings.scale, limits);
}

// ---- tooltips -------------------------------------------------------------------------------

constexpr std::uint32_t rgba_of(std::uint32_t argb) {
    return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 | (argb >> 24) << 24;
}

// Half design pixels to the text from the tooltip's edge: the outer pixel, then 3 of padding.
constexpr std::int64_t kTooltipInset = 8;

// Fills the pixels whose centres lie in [x0, x1) x [y0, y1), in design pixels.
void fill_box(Canvas& canvas, const PixelGrid& grid, std::int64_t x0, std::int64_t y0,
              std::int64_t x1, std::int64_t y1, std::uint32_t rgba) {
    detail::fill_clipped(
        canvas,
        {PixelGrid::first_at(grid.column(2 * x0)), PixelGrid::first_at(grid.row(0, 0, 2 * y0)),
         PixelGrid::first_at(grid.column(2 * x1)), PixelGrid::first_at(grid.row(0, 0, 2 * y1))},
        rgba);
}

// One channel of a vertical gradient at a pixel row: the top colour at the top edge, the bottom
// one at the bottom edge, between them by where the row's centre lies, rounded half up. `offset`
// is 24 row + 12 minus the gradient's top threshold, `span` its height's threshold.
std::uint32_t gradient_channel(std::uint32_t top, std::uint32_t bottom, double offset,
                               double span) {
    const double value = (static_cast<double>(top) * span +
                          (static_cast<double>(bottom) - static_cast<double>(top)) * offset) /
                         span;
    return static_cast<std::uint32_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// The frame's sides: a gradient from the top colour to the bottom one over design pixel rows
// [y0, y1) of the columns [x0, x1).
void fill_gradient(Canvas& canvas, const PixelGrid& grid, std::int64_t x0, std::int64_t y0,
                   std::int64_t x1, std::int64_t y1, std::uint32_t top, std::uint32_t bottom) {
    const double start = grid.row(0, 0, 2 * y0), span = grid.row(0, 0, 2 * y1) - start;
    const std::int64_t first = PixelGrid::first_at(start), end = PixelGrid::first_at(start + span);
    const std::int64_t c0 = PixelGrid::first_at(grid.column(2 * x0));
    const std::int64_t c1 = PixelGrid::first_at(grid.column(2 * x1));
    for (std::int64_t row = first; row < end; ++row) {
        const double offset = 24.0 * static_cast<double>(row) + 12.0 - start;
        std::uint32_t rgba = 0;
        for (int k = 0; k < 4; ++k) {
            rgba |= gradient_channel(top >> (8 * k) & 0xFF, bottom >> (8 * k) & 0xFF, offset, span)
                    << (8 * k);
        }
        detail::fill_clipped(canvas, {c0, row, c1, row + 1}, rgba);
    }
}

// The background and the frame of a text box w x h design pixels, its text at (4, 4).
void draw_tooltip_box(Canvas& canvas, const PixelGrid& grid, std::int64_t w, std::int64_t h) {
    const std::uint32_t back = rgba_of(kTooltipBackground);
    fill_box(canvas, grid, 1, 1, w + 7, h + 7, back);
    fill_box(canvas, grid, 1, 0, w + 7, 1, back);
    fill_box(canvas, grid, 1, h + 7, w + 7, h + 8, back);
    fill_box(canvas, grid, 0, 1, 1, h + 7, back);
    fill_box(canvas, grid, w + 7, 1, w + 8, h + 7, back);
    const std::uint32_t top = rgba_of(kTooltipFrameTop), bottom = rgba_of(kTooltipFrameBottom);
    fill_box(canvas, grid, 1, 1, w + 7, 2, top);
    fill_box(canvas, grid, 1, h + 6, w + 7, h + 7, bottom);
    fill_gradient(canvas, grid, 1, 2, 2, h + 6, top, bottom);
    fill_gradient(canvas, grid, w + 6, 2, w + 7, h + 6, top, bottom);
}

}  // namespace

PictureBox measure_picture(const FontSystem& fonts, std::span<const DrawSpan> text,
                           const PictureSettings& settings) {
    GameGlyphs glyphs(fonts, settings.layout.size);
    const std::span<const DrawSpan> one[] = {text};
    return measure_with(glyphs, {one, &settings.layout, rules_of(settings)});
}

PictureBox measure_picture(const FontSystem& fonts, const Vorlet& text,
                           const PictureSettings& settings) {
    return measure_picture(fonts, draw_spans(text), settings);
}

std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts,
                                               std::span<const DrawSpan> text,
                                               const PictureSettings& settings,
                                               std::optional<MemoryLimits> limits) {
    GameGlyphs glyphs(fonts, settings.layout.size);
    const std::span<const DrawSpan> one[] = {text};
    const Drawing d{one, &settings.layout, rules_of(settings)};
    std::optional<GameMarks> marks;
    const PictureBox box = measure_with(glyphs, d, &marks);
    const auto pad = 2 * static_cast<std::uint64_t>(settings.padding);
    const std::optional<PictureSize> size =
        size_of(static_cast<std::uint64_t>(box.width()) + pad,
                static_cast<std::uint64_t>(box.height()) + pad, settings.scale);
    if (!size) return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
    const MemoryLimits known = limits ? *limits : MemoryLimits::for_allocation(size->bytes);
    if (auto error = refused(*size, settings.max_pixels, known)) return std::move(*error);
    return draw_measured(glyphs, d, settings, box, *size, marks, known);
}

std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts, const Vorlet& text,
                                               const PictureSettings& settings,
                                               std::optional<MemoryLimits> limits) {
    return draw_picture(fonts, draw_spans(text), settings, limits);
}

std::variant<Canvas, CanvasError> draw_tooltip(const FontSystem& fonts, Paragraphs lines,
                                               const TooltipSettings& settings,
                                               std::optional<MemoryLimits> limits) {
    GameLayoutSettings layout;
    layout.size = settings.size;
    layout.max_width = settings.max_width;
    layout.line_advance = 20;
    layout.first_line_gap = 4;
    GameGlyphs glyphs(fonts, settings.size);

    // The box follows the lines' widths and count, whatever their ink.
    const GameLayoutExtent extent =
        GameLayout(glyphs).place(lines, layout, [](const GamePlaced&) {});
    const std::int64_t w = (extent.width + 1) / 2;
    const std::int64_t h = extent.lines <= 1 ? 8 : 10 * static_cast<std::int64_t>(extent.lines);
    const PixelGrid& grid = glyphs.grid();
    const std::int64_t width = PixelGrid::first_at(grid.column(2 * (w + 8)));
    const std::int64_t height = PixelGrid::first_at(grid.row(0, 0, 2 * (h + 8)));
    const std::optional<PictureSize> size =
        size_of(static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)), settings.scale);
    if (!size) return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
    const MemoryLimits known = limits ? *limits : MemoryLimits::for_allocation(size->bytes);
    if (auto error = refused(*size, settings.max_pixels, known)) return std::move(*error);

    auto made = Canvas::create(size->width, size->height, known);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    Canvas canvas = std::get<Canvas>(std::move(made));
    draw_tooltip_box(canvas, grid, w, h);
    GamePainter painter(canvas, glyphs);
    const Drawing d{
        lines, &layout, {true, true, settings.obfuscation_seed, kTooltipInset, kTooltipInset}};
    for_each_game_mark(glyphs, d, painter);
    return scaled(std::move(canvas), *size, settings.scale, known);
}

}  // namespace vorlet
