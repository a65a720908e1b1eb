// The software renderer: whole renderings onto small canvases, single glyphs at any position,
// and raw coverage blits near the integer limits.
#include <climits>
#include <cstring>

#include "common.h"
#include "draw/pipeline_detail.h"
#include "draw/render.h"

namespace {

// Shared by all four cases. The product counts four bytes a pixel, so a 48 by 48 canvas must
// report 9216.
void check_canvas(const vorlet::Canvas& c, std::size_t w, std::size_t h) {
    FUZZ_CHECK(c.width() == w && c.height() == h);
    FUZZ_CHECK(c.size_bytes() == w * h * 4);
    // Null data and zero bytes must go together: a canvas of 0 by 48 has no pixels and so no
    // pointer, while one of 1 by 1 must have one.
    FUZZ_CHECK((c.data() == nullptr) == (c.size_bytes() == 0));
}

// Half the draws come from the ends of the 32-bit range, where adding even a small bitmap width to
// the origin would overflow. The rest lie around the canvas: a bitmap 40 wide at -80 ends before
// column 0, and one at 80 starts past the widest canvas of 48.
std::int32_t pick_origin(FuzzedDataProvider& in) {
    static const std::int32_t special[] = {INT32_MIN, INT32_MIN + 1, -65536,   -1, 0,
                                           1,         INT32_MAX - 1, INT32_MAX};
    // Both bounds are inclusive, so 7 is the last index of the eight entries and has to follow any
    // change to the table.
    if (in.ConsumeBool()) return special[in.ConsumeIntegralInRange<std::size_t>(0, 7)];
    return in.ConsumeIntegralInRange<std::int32_t>(-80, 80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const vorlet::FontSystem& fonts = fuzz::fonts();
    const auto w = in.ConsumeIntegralInRange<std::size_t>(0, 48);
    const auto h = in.ConsumeIntegralInRange<std::size_t>(0, 48);

    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {  // a whole rendering
            const vorlet::LayoutSettings settings = fuzz::pick_settings(in);
            const vorlet::Vorlet text = fuzz::pick_spans(in, 4, 24);
            // At most 9216 bytes are asked for, so an error result counts as a failure here.
            auto made = vorlet::render_to_canvas(fonts, text, w, h, settings);
            FUZZ_CHECK(std::holds_alternative<vorlet::Canvas>(made));
            check_canvas(std::get<vorlet::Canvas>(made), w, h);
            break;
        }
        case 1: {  // single glyphs anywhere
            auto made = vorlet::SoftwareRenderer::create(fonts, w, h);
            FUZZ_CHECK(std::holds_alternative<vorlet::SoftwareRenderer>(made));
            auto& renderer = std::get<vorlet::SoftwareRenderer>(made);
            // Up to four glyphs blend onto one canvas; the loop ends early once the input is used
            // up, as the provider would then yield only fixed values.
            for (int k = 0; k < 4 && in.remaining_bytes() > 0; ++k) {
                // Half the characters stay at or below 0x3000; the others are any 32-bit value,
                // surrogates and numbers past 0x10FFFF included.
                const char32_t ch = in.ConsumeBool()
                                        ? in.ConsumeIntegralInRange<char32_t>(0, 0x3000)
                                        : in.ConsumeIntegral<char32_t>();
                const auto rgba = in.ConsumeIntegral<std::uint32_t>();
                const auto style = static_cast<vorlet::FontStyle>(in.ConsumeIntegralInRange(0, 3));
                const float x = fuzz::pick_float(in, -100.0f, 100.0f);
                const float gy = fuzz::pick_float(in, -100.0f, 100.0f);
                const float gs = fuzz::pick_float(in, -10.0f, 64.0f);
                FUZZ_CHECK(renderer.render_glyph(ch, rgba, style, x, gy, gs));
            }
            // Taking the buffer consumes the renderer, so this comes after the last glyph.
            check_canvas(std::move(renderer).take_buffer(), w, h);
            break;
        }
        case 2: {  // raw blits, including bitmaps whose coverage is shorter than their box
            auto made = vorlet::Canvas::create(w, h);
            auto& canvas = std::get<vorlet::Canvas>(made);
            vorlet::GlyphBitmap bitmap;
            bitmap.metrics.width = in.ConsumeIntegralInRange<std::size_t>(0, 40);
            bitmap.metrics.height = in.ConsumeIntegralInRange<std::size_t>(0, 40);
            const std::size_t want = bitmap.metrics.width * bitmap.metrics.height;
            // With a 10 by 4 box and 25 bytes, coverage stops midway through the third row, so the
            // blit can't rely on width times height alone.
            const std::size_t have =
                in.ConsumeBool() ? want : in.ConsumeIntegralInRange<std::size_t>(0, want);
            for (std::size_t k = 0; k < have; ++k)
                bitmap.coverage.push_back(in.ConsumeIntegral<std::uint8_t>());
            // Separate declarators fix the order, left before top; as call arguments they could be
            // drawn in either order.
            const std::int32_t left = pick_origin(in), top = pick_origin(in);
            vorlet::detail::blit_coverage(canvas, bitmap, left, top,
                                          in.ConsumeIntegral<std::uint32_t>());
            check_canvas(canvas, w, h);
            break;
        }
        default: {  // canvas sizes and limits, without touching the memory
            const auto cw = in.ConsumeIntegral<std::size_t>();
            const auto ch = in.ConsumeIntegral<std::size_t>();
            const auto limit = in.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20);
            // Sizes span all of size_t, so their product may not fit; 512 by 512 needs exactly the
            // largest limit, 1048576 bytes.
            auto made = vorlet::Canvas::create(cw, ch, limit);
            if (auto* c = std::get_if<vorlet::Canvas>(&made)) {
                FUZZ_CHECK(c->size_bytes() <= limit);
                check_canvas(*c, cw, ch);
            } else {
                FUZZ_CHECK(!std::get<vorlet::CanvasError>(made).message.empty());
            }
        }
    }
    return 0;
}
