// Pictures by the game's rules: the game's layout with wrapping, alignment, both fonts and
// shadow colours, the box around what is drawn, drawing into a canvas sized from it, and
// tooltips.
#include <cmath>
#include <vector>

#include "common.h"
#include "draw/picture.h"
#include "layout/game_layout.h"
#include "scan/utf8.h"

namespace {

// Every pixel within `pad` of the canvas edge is untouched.
bool border_is_empty(const vorlet::Canvas& c, std::size_t pad) {
    if (c.size_bytes() == 0) return true;  // its other side may still be long
    for (std::size_t y = 0; y < c.height(); ++y) {
        const bool edge_row = y < pad || y + pad >= c.height();
        for (std::size_t x = 0; x < c.width(); ++x) {
            if (!edge_row && x >= pad && x + pad < c.width()) continue;
            const std::uint8_t* p = c.pixel(x, y);
            if (p[0] | p[1] | p[2] | p[3]) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const vorlet::FontSystem& fonts = fuzz::fonts();
    vorlet::PictureSettings s;
    s.layout.size = fuzz::pick_float(in, -10.0f, 40.0f);
    if (in.ConsumeBool()) s.layout.max_width = fuzz::pick_float(in, -50.0f, 400.0f);
    s.layout.line_spacing = fuzz::pick_float(in, -20.0f, 20.0f);
    s.layout.align = static_cast<vorlet::TextAlign>(in.ConsumeIntegralInRange(0, 2));
    s.shadow = in.ConsumeBool();
    s.decorations = in.ConsumeBool();
    s.obfuscation_seed = in.ConsumeIntegral<std::uint64_t>();
    s.scale = in.ConsumeIntegralInRange<std::uint32_t>(1, 3);
    s.padding = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    const vorlet::Vorlet text = fuzz::pick_spans(in, 6, 32);
    std::vector<vorlet::DrawSpan> spans = vorlet::draw_spans(text);
    for (vorlet::DrawSpan& span : spans) {
        if (in.ConsumeBool()) span.font = vorlet::GlyphFont::Uniform;
        if (in.ConsumeBool()) span.shadow_rgba = in.ConsumeIntegral<std::uint32_t>();
    }
    // Sizes the binding refuses are laid out without drawing.
    const bool drawable = std::isfinite(s.layout.size) && s.layout.size > 0.0f &&
                          s.layout.size <= 40.0f && std::isfinite(s.layout.line_spacing);

    // The streamed layout: every character but a newline, a control or a space a line broke
    // at comes out once, in order; pens advance by the advances; each line that wraps holds
    // more than one character only if it fits.
    std::size_t total = 0, skipped = 0;
    for (const vorlet::DrawSpan& span : spans) {
        vorlet::utf8::for_each(span.text, [&](char32_t ch) {
            ++total;
            if (ch == U'\n' || vorlet::utf8::is_control(ch)) ++skipped;
        });
    }
    if (std::isfinite(s.layout.size)) {
        vorlet::GameGlyphs glyphs(fonts, s.layout.size);
        std::size_t placed = 0, line = 0, on_line = 0;
        std::int64_t pen = 0, start = 0;
        bool first = true;
        auto line_done = [&] {
            if (s.layout.max_width && on_line > 1) {
                // The negation of the break's test: a NaN maximum never breaks.
                FUZZ_CHECK(!(static_cast<double>(pen - start) * s.layout.size >
                             24.0 * static_cast<double>(*s.layout.max_width)));
            }
        };
        const vorlet::GameLayoutExtent extent =
            vorlet::GameLayout(glyphs).place(spans, s.layout, [&](const vorlet::GamePlaced& p) {
                FUZZ_CHECK(p.index == placed);
                FUZZ_CHECK(p.line >= line);
                if (first || p.line != line) {
                    if (!first) line_done();
                    line = p.line, on_line = 0, start = pen = p.x;
                }
                first = false;
                FUZZ_CHECK(p.x == pen);
                FUZZ_CHECK(p.advance >= p.glyph.advance);
                pen += p.advance;
                ++placed;
                if (p.advance != 0) ++on_line;  // characters that take room
            });
        if (!first) line_done();
        FUZZ_CHECK(placed <= total - skipped);
        FUZZ_CHECK(extent.lines >= 1);
    }
    if (!drawable) return 0;

    const vorlet::PictureBox box = vorlet::measure_picture(fonts, spans, s);
    FUZZ_CHECK(box.left <= 0 && box.top <= 0 && box.right >= 0 && box.bottom >= 0);

    // Small pictures only: a canvas of up to 4 MiB.
    constexpr std::uint64_t limit = 4u << 20;
    auto made = vorlet::draw_picture(fonts, spans, s, vorlet::MemoryLimits{limit, limit});
    if (auto* canvas = std::get_if<vorlet::Canvas>(&made)) {
        FUZZ_CHECK(canvas->width() ==
                   static_cast<std::size_t>(box.width() + 2 * s.padding) * s.scale);
        FUZZ_CHECK(canvas->height() ==
                   static_cast<std::size_t>(box.height() + 2 * s.padding) * s.scale);
        // Nothing drawn lands in the padding: the box holds it all.
        FUZZ_CHECK(border_is_empty(*canvas, s.padding * s.scale));
    } else {
        const auto& error = std::get<vorlet::CanvasError>(made);
        FUZZ_CHECK(error.kind != vorlet::CanvasErrorKind::AllocationFailed);
    }

    // The same spans as a tooltip of one to three lines: its corners stay clear.
    const std::size_t parts = in.ConsumeIntegralInRange<std::size_t>(1, 3);
    std::vector<std::span<const vorlet::DrawSpan>> lines;
    const std::size_t per = spans.size() / parts + 1;
    for (std::size_t k = 0; k < parts; ++k) {
        const std::size_t from = std::min(spans.size(), k * per);
        lines.emplace_back(spans.data() + from, std::min(spans.size(), from + per) - from);
    }
    vorlet::TooltipSettings t;
    t.size = s.layout.size;
    t.max_width = s.layout.max_width;
    t.scale = s.scale;
    auto tip = vorlet::draw_tooltip(fonts, lines, t, vorlet::MemoryLimits{limit, limit});
    if (auto* canvas = std::get_if<vorlet::Canvas>(&tip)) {
        // Below size 1 a design pixel is less than a pixel: the box may have no pixels.
        FUZZ_CHECK(canvas->size_bytes() > 0 || s.layout.size < 1.0f);
        if (canvas->size_bytes() == 0) return 0;
        for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0},
                                   {canvas->width() - 1, 0},
                                   {0, canvas->height() - 1},
                                   {canvas->width() - 1, canvas->height() - 1}}) {
            // From size 12 on a design pixel is a pixel or more: each corner pixel's centre lies
            // in the box's empty corner.
            FUZZ_CHECK(canvas->pixel(x, y)[3] == 0 || s.layout.size < 12.0f);
        }
    } else {
        FUZZ_CHECK(std::get<vorlet::CanvasError>(tip).kind !=
                   vorlet::CanvasErrorKind::AllocationFailed);
    }
    return 0;
}
