// Pictures: layout with decorations, alignment and obfuscation, the box around what is drawn,
// and drawing into a canvas sized from it.
#include <cmath>

#include "common.h"
#include "draw/picture.h"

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
    s.layout = fuzz::pick_settings(in);
    s.decorations = in.ConsumeBool();
    s.obfuscation_seed = in.ConsumeIntegral<std::uint64_t>();
    s.scale = in.ConsumeIntegralInRange<std::uint32_t>(1, 3);
    s.padding = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    const vorlet::Vorlet text = fuzz::pick_spans(in, 6, 32);

    // The streamed layout: a shadow comes right before its glyph and shares its index, and the
    // index counts the characters.
    std::size_t placed = 0, last_index = 0;
    bool shadow_pending = false;
    vorlet::LayoutEngine(fonts).place(
        text, s.layout, 0.0f, 0.0f, [&](const vorlet::PlacedGlyph& p) {
            if (p.glyph.is_shadow) {
                FUZZ_CHECK(!shadow_pending);
                shadow_pending = true;
            } else {
                FUZZ_CHECK(shadow_pending == s.layout.shadow);
                shadow_pending = false;
            }
            if (placed > 0 && !p.glyph.is_shadow) {
                FUZZ_CHECK(p.index == last_index + 1 || (s.layout.shadow && p.index == last_index));
            }
            last_index = p.index;
            ++placed;
        });
    FUZZ_CHECK(!shadow_pending);

    const vorlet::PictureBox box = vorlet::measure_picture(fonts, text, s);
    FUZZ_CHECK(box.left <= 0 && box.top <= 0 && box.right >= 0 && box.bottom >= 0);

    // Small pictures only: a canvas of up to 4 MiB.
    constexpr std::uint64_t limit = 4u << 20;
    auto made = vorlet::draw_picture(fonts, text, s, vorlet::MemoryLimits{limit, limit});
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
    return 0;
}
