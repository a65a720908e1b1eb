// The layout engine and measuring with random spans, sizes, widths and origins.
#include <cmath>

#include "common.h"
#include "layout/layout.h"
#include "layout/layout_testing.h"
#include "scan/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const vorlet::FontSystem& fonts = fuzz::fonts();
    const vorlet::LayoutSettings settings = fuzz::pick_settings(in);
    const float x = fuzz::pick_float(in, -1000.0f, 1000.0f);
    const float y = fuzz::pick_float(in, -1000.0f, 1000.0f);
    const vorlet::Vorlet text = fuzz::pick_spans(in, 8, 48);

    const vorlet::test_only::LayoutResult result =
        vorlet::test_only::layout_at(vorlet::LayoutEngine(fonts), text, settings, x, y);

    // One glyph per character that is neither a newline nor a control, twice with shadows.
    std::size_t expected = 0, newlines = 0;
    // A newline is tested first because it also lies in the control range. "a\nb" followed by
    // U+0085 gives 2 expected glyphs and 1 newline.
    for (const vorlet::SpanView span : text) {
        vorlet::utf8::for_each(span.text, [&](char32_t ch) {
            if (ch == U'\n')
                ++newlines;
            else if (!(ch <= 0x1F || (ch >= 0x7F && ch <= 0x9F)))
                ++expected;
        });
    }
    FUZZ_CHECK(result.glyphs.size() == expected * (settings.shadow ? 2 : 1));
    // Written as a negation so that a NaN width passes, since comparisons with NaN are false.
    FUZZ_CHECK(!(result.width < 0.0f));
    // Without a maximum width only newlines break lines, so 2 newlines at size 8 and spacing 2
    // give 3 * 10 = 30. The comparison is exact, so the engine has to round as this formula does.
    if (!settings.max_width && std::isfinite(settings.size) &&
        std::isfinite(settings.line_spacing)) {
        const float lines = static_cast<float>(newlines + 1);
        FUZZ_CHECK(result.height == lines * (settings.size + settings.line_spacing));
    }
    // With shadows on, glyphs come in pairs, the shadow at the even index just before its
    // character.
    for (std::size_t i = 0; i < result.glyphs.size(); ++i) {
        const vorlet::PositionedGlyph& g = result.glyphs[i];
        FUZZ_CHECK(g.is_shadow == (settings.shadow && i % 2 == 0));
        FUZZ_CHECK(g.size == settings.size || (std::isnan(g.size) && std::isnan(settings.size)));
    }

    const std::string legacy = text.to_legacy();
    const auto style = static_cast<vorlet::FontStyle>(in.ConsumeIntegralInRange(0, 3));
    const float width = fonts.measure_text_styled(legacy, style, settings.size);
    // A negative width is accepted only for a negative size.
    FUZZ_CHECK(!(width < 0.0f) || settings.size < 0.0f);
    (void)fonts.measure_text(legacy, settings.size);
    return 0;
}
