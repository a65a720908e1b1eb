#include "draw/picture.h"
#include "draw/pipeline.h"
#include "draw/render.h"
#include "shared_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace vorlet {
namespace {

const FontSystem& fonts() {
    return testing_support::shared_fonts();
}

struct Options {
    float size = 12.0f;
    bool shadow = false;
    TextAlign align = TextAlign::Left;
    std::uint32_t padding = 0;
    float line_spacing = 0.0f;
    bool decorations = true;
    std::uint64_t seed = 0;
    std::uint32_t scale = 1;
    std::optional<Rgba> background{};
    std::optional<float> max_width{};
};

PictureSettings settings(const Options& o) {
    PictureSettings s;
    s.layout = LayoutSettings{o.max_width, o.size, o.line_spacing, o.shadow, o.align};
    s.decorations = o.decorations;
    s.obfuscation_seed = o.seed;
    s.scale = o.scale;
    s.padding = o.padding;
    s.background = o.background;
    return s;
}

Canvas draw(const std::string& legacy, const Options& o = {}) {
    auto made = draw_picture(fonts(), Vorlet::parse(legacy), settings(o), MemoryLimits{});
    if (auto* error = std::get_if<CanvasError>(&made)) ADD_FAILURE() << error->message;
    return std::get<Canvas>(std::move(made));
}

Rgba at(const Canvas& c, std::size_t x, std::size_t y) {
    const std::uint8_t* p = c.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// One character per pixel: '.' transparent, '#' opaque white, 's' the white's shadow (63, 63,
// 63), 'r' opaque red (§c), '?' anything else. Rows top to bottom.
std::vector<std::string> art(const Canvas& c) {
    std::vector<std::string> rows;
    for (std::size_t y = 0; y < c.height(); ++y) {
        std::string row;
        for (std::size_t x = 0; x < c.width(); ++x) {
            const Rgba p = at(c, x, y);
            row += p.a == 0                        ? '.'
                   : p == Rgba{255, 255, 255, 255} ? '#'
                   : p == Rgba{63, 63, 63, 255}    ? 's'
                   : p == Rgba{255, 85, 85, 255}   ? 'r'
                                                   : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Rows y0 .. y1 - 1 of the art.
std::vector<std::string> rows(const Canvas& c, std::size_t y0, std::size_t y1) {
    const auto all = art(c);
    return {all.begin() + static_cast<std::ptrdiff_t>(y0),
            all.begin() + static_cast<std::ptrdiff_t>(y1)};
}

struct Ink {
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;  // inclusive
    friend bool operator==(const Ink&, const Ink&) = default;
    friend void PrintTo(const Ink& i, std::ostream* os) {
        *os << "cols " << i.left << ".." << i.right << " rows " << i.top << ".." << i.bottom;
    }
};

// The box of the pixels that differ from `empty` within rows y0 .. y1 - 1.
Ink ink(const Canvas& c, std::size_t y0 = 0, std::size_t y1 = SIZE_MAX, Rgba empty = {}) {
    Ink box;
    for (std::size_t y = y0; y < std::min(y1, c.height()); ++y) {
        for (std::size_t x = 0; x < c.width(); ++x) {
            if (at(c, x, y) == empty) continue;
            const auto sx = static_cast<std::int64_t>(x), sy = static_cast<std::int64_t>(y);
            box = {std::min(box.left, sx), std::min(box.top, sy), std::max(box.right, sx),
                   std::max(box.bottom, sy)};
        }
    }
    return box;
}

// ---- the box ----------------------------------------------------------------------------------

struct BoxCase {
    std::string name;
    std::string text;
    Options options;
    PictureBox box;
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class Box : public testing::TestWithParam<BoxCase> {};

TEST_P(Box, HoldsLinesInkShadowsAndDecorations) {
    const BoxCase& c = GetParam();
    EXPECT_EQ(measure_picture(fonts(), Vorlet::parse(c.text), settings(c.options)), c.box);
}

// At size 12: "A" advances 6 and inks columns 0-4 of rows 2-8; a space advances 4.8.
INSTANTIATE_TEST_SUITE_P(
    Picture, Box,
    testing::Values(BoxCase{"EmptyTextIsOneLine", "", {}, {0, 0, 0, 12}},
                    BoxCase{"OneGlyph", "A", {}, {0, 0, 6, 12}},
                    BoxCase{"ShadowInkStaysInsideTheAdvance", "A", {.shadow = true}, {0, 0, 6, 12}},
                    BoxCase{
                        "ShadowPastTheLastAdvance", "\u00a7n ", {.shadow = true}, {0, 0, 6, 12}},
                    BoxCase{"SpaceAdvanceRoundsUp", " ", {}, {0, 0, 5, 12}},
                    BoxCase{"BoldGlyphAdvancesOneMore", "\u00a7lA", {}, {0, 0, 7, 12}},
                    BoxCase{"LastLineHasNoSpacing", "A\nA", {.line_spacing = 2}, {0, 0, 6, 26}},
                    BoxCase{"WrappedLines", "AAA", {.max_width = 12.0f}, {0, 0, 12, 24}},
                    BoxCase{"Size24", "A", {.size = 24, .shadow = true}, {0, 0, 13, 24}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST(Picture, CanvasIsTheBoxPlusPaddingTimesScale) {
    const Vorlet text = Vorlet::parse("\u00a7oHi\n\u00a7lthere");
    for (const Options& o : {Options{}, Options{.shadow = true, .padding = 3},
                             Options{.size = 24, .padding = 1, .scale = 3}}) {
        const PictureBox box = measure_picture(fonts(), text, settings(o));
        const Canvas c = draw("\u00a7oHi\n\u00a7lthere", o);
        EXPECT_EQ(c.width(), (box.width() + 2 * o.padding) * o.scale);
        EXPECT_EQ(c.height(), (box.height() + 2 * o.padding) * o.scale);
    }
}

TEST(Picture, ItalicOverhangWidensTheBoxToTheLeft) {
    const PictureBox box = measure_picture(fonts(), Vorlet::parse("\u00a7oW"), settings({}));
    EXPECT_LT(box.left, 0);
    // Drawn with the box, the overhang lands in the canvas, not beyond its left edge.
    const Canvas c = draw("\u00a7oW", {.padding = 1});
    EXPECT_EQ(ink(c).left, 1);
}

// ---- decorations ----------------------------------------------------------------------------

struct StrokeCase {
    std::string name;
    std::string text;
    Options options;
    std::size_t first_row;
    std::vector<std::string> art;
    friend void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }
};

class Strokes : public testing::TestWithParam<StrokeCase> {};

TEST_P(Strokes, AreDrawnAsTheGameDrawsThem) {
    const StrokeCase& c = GetParam();
    const Canvas canvas = draw(c.text, c.options);
    EXPECT_EQ(rows(canvas, c.first_row, c.first_row + c.art.size()), c.art);
}

// Size 12, baseline at row 9: the underline is row 10, strikethrough row 6; a shadow is 1.5
// pixels away, which truncates to one.
INSTANTIATE_TEST_SUITE_P(
    Picture, Strokes,
    testing::Values(
        StrokeCase{
            "UnderlinedSpaces", "\u00a7n  ", {}, 9, {"..........", "#########.", ".........."}},
        StrokeCase{"StruckSpace", "\u00a7m ", {}, 5, {".....", "####.", "....."}},
        StrokeCase{"UnderlineAcrossTheBoldPixel", "\u00a7l\u00a7n ", {}, 10, {"####."}},
        StrokeCase{"UnderlineUnderGlyphAndSpace", "\u00a7nA A", {}, 10, {"################."}},
        StrokeCase{"UnderlineHasItsShadow",
                   "\u00a7n ",
                   {.shadow = true},
                   9,
                   {"......", "####..", ".sssss"}},
        StrokeCase{"StrikethroughHasItsShadow",
                   "\u00a7m ",
                   {.shadow = true},
                   5,
                   {"......", "####..", ".sssss", "......"}},
        StrokeCase{"SpanColour", "\u00a7c\u00a7n \u00a7r\u00a7n ", {}, 10, {"rrrr#####."}},
        StrokeCase{"Size24IsTwoRowsThick",
                   "\u00a7n ",
                   {.size = 24},
                   19,
                   {"..........", "#########.", "#########.", ".........."}},
        StrokeCase{"WithoutDecorations",
                   "\u00a7n\u00a7m ",
                   {.decorations = false},
                   0,
                   {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....",
                    ".....", ".....", "....."}}),
    [](const testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

TEST(Picture, BoldGlyphUnderlineIsOneLongerThanRegular) {
    const Canvas regular = draw("\u00a7nA");
    const Canvas bold = draw("\u00a7n\u00a7lA");
    EXPECT_EQ(ink(regular, 10, 11), (Ink{0, 10, 5, 10}));
    EXPECT_EQ(ink(bold, 10, 11), (Ink{0, 10, 6, 10}));
}

// ---- alignment, padding, background, scale ---------------------------------------------------

struct AlignCase {
    TextAlign align;
    std::int64_t second_line_left;
};

class Align : public testing::TestWithParam<AlignCase> {};

TEST_P(Align, PlacesEachLineInTheWidest) {
    // Lines 12 pixels apart; "A" inks columns 0-4 from its pen.
    const Canvas c = draw("AA\nA", {.align = GetParam().align});
    EXPECT_EQ(c.width(), 12u);
    EXPECT_EQ(ink(c, 0, 12).left, 0);
    EXPECT_EQ(ink(c, 0, 12).right, 10);
    EXPECT_EQ(ink(c, 12, 24).left, GetParam().second_line_left);
    EXPECT_EQ(ink(c, 12, 24).right, GetParam().second_line_left + 4);
}

INSTANTIATE_TEST_SUITE_P(Picture, Align,
                         testing::Values(AlignCase{TextAlign::Left, 0},
                                         AlignCase{TextAlign::Center, 3},
                                         AlignCase{TextAlign::Right, 6}));

TEST(Picture, PaddingSurroundsTheText) {
    const Canvas c = draw("A", {.padding = 2});
    EXPECT_EQ(c.width(), 10u);
    EXPECT_EQ(c.height(), 16u);
    EXPECT_EQ(ink(c), (Ink{2, 4, 6, 10}));
}

TEST(Picture, BackgroundFillsTheCanvasUnderTheText) {
    const Rgba navy{0, 0, 128, 255};
    const Canvas c = draw("\u00a7cA", {.padding = 1, .background = navy});
    EXPECT_EQ(at(c, 0, 0), navy);
    EXPECT_EQ(at(c, 3, 2), navy);  // above the glyph
    EXPECT_EQ(ink(c, 0, SIZE_MAX, navy), (Ink{1, 3, 5, 9}));
    for (std::size_t y = 0; y < c.height(); ++y) {
        for (std::size_t x = 0; x < c.width(); ++x) {
            const Rgba p = at(c, x, y);
            EXPECT_TRUE(p == navy || p == (Rgba{255, 85, 85, 255})) << x << "," << y;
        }
    }
}

TEST(Picture, ScaleEnlargesEveryPixelToABlock) {
    const Options small{.shadow = true, .padding = 1};
    Options large = small;
    large.scale = 3;
    const Canvas one = draw("\u00a7nHi", small);
    const Canvas three = draw("\u00a7nHi", large);
    ASSERT_EQ(three.width(), one.width() * 3);
    ASSERT_EQ(three.height(), one.height() * 3);
    for (std::size_t y = 0; y < three.height(); ++y) {
        for (std::size_t x = 0; x < three.width(); ++x) {
            ASSERT_EQ(at(three, x, y), at(one, x / 3, y / 3)) << x << "," << y;
        }
    }
}

// ---- obfuscation ----------------------------------------------------------------------------

TEST(Picture, ObfuscationDependsOnTheSeedOnly) {
    const std::string text = "\u00a7kHello world, obfuscated";
    const Canvas a = draw(text, {.shadow = true, .seed = 7});
    const Canvas b = draw(text, {.shadow = true, .seed = 7});
    const Canvas c = draw(text, {.shadow = true, .seed = 8});
    const Canvas clear = draw(text, {.shadow = true, .decorations = false});
    ASSERT_EQ(a.size_bytes(), b.size_bytes());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size_bytes()), 0);
    ASSERT_EQ(a.size_bytes(), c.size_bytes());  // the same advances: the same canvas
    EXPECT_NE(std::memcmp(a.data(), c.data(), a.size_bytes()), 0);
    EXPECT_NE(std::memcmp(a.data(), clear.data(), a.size_bytes()), 0);
}

TEST(Picture, ObfuscatedShadowsAreTheirGlyphsShadows) {
    // Whole pen positions, so every shadow sits exactly one pixel right of and below its glyph:
    // a pixel that shows shadow has its glyph's ink up and to the left.
    const Canvas c = draw("\u00a7kWWWWWW", {.shadow = true, .seed = 3});
    std::size_t shadow_pixels = 0;
    for (std::size_t y = 1; y < c.height(); ++y) {
        for (std::size_t x = 1; x < c.width(); ++x) {
            if (at(c, x, y) != Rgba{63, 63, 63, 255}) continue;
            ++shadow_pixels;
            EXPECT_EQ(at(c, x - 1, y - 1).a, 255) << x << "," << y;
        }
    }
    EXPECT_GT(shadow_pixels, 0u);
}

TEST(Picture, ObfuscatedSpacesStayBlank) {
    // "A" advances 6, each space 4.8: the spaces cover columns 6 to 15.
    for (const std::uint64_t seed : {0u, 1u, 2u, 3u}) {
        const Canvas c = draw("\u00a7kA  A", {.seed = seed});
        EXPECT_EQ(ink(c).left, 0);
        for (std::size_t y = 0; y < c.height(); ++y) {
            for (std::size_t x = 6; x < 15; ++x) EXPECT_EQ(at(c, x, y).a, 0) << x << "," << y;
        }
    }
}

TEST(FontSystem, StandInsShareTheAdvanceAndPreferTheGamesPage) {
    struct Case {
        char32_t ch;
        FontStyle face;
        bool ascii_only;
    };
    for (const Case& c :
         {Case{'A', FontStyle::Regular, true}, Case{'i', FontStyle::Bold, true},
          Case{'W', FontStyle::BoldItalic, true}, Case{U'\u4e2d', FontStyle::Regular, false}}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
        const auto stand_ins = fonts().same_advance(c.ch, c.face);
        ASSERT_FALSE(stand_ins.empty());
        const float advance = fonts().advance(c.ch, c.face, 12.0f);
        bool saw_self = false;
        for (const char32_t s : stand_ins) {
            EXPECT_EQ(fonts().advance(s, c.face, 12.0f), advance);
            EXPECT_NE(fonts().glyph_index(s, c.face), 0);
            EXPECT_NE(s, U' ');
            EXPECT_NE(s, U'\u00a0');
            if (c.ascii_only) {
                EXPECT_LE(s, 0xFFu);
            }
            saw_self = saw_self || s == c.ch;
        }
        EXPECT_TRUE(saw_self);
    }
}

// ---- the same pixels as render_to_canvas ----------------------------------------------------

TEST(Picture, DrawsWhatRenderDrawsWhereTheOptionsMeanTheSame) {
    // Text without ink left of or above its origin, so the picture's origin is the canvas's.
    const std::string text =
        "\u00a76Hello \u00a7b\u00a7lworld\u00a7r, \u00a7nunderlined\n"
        "\u00a7a\u00e9t\u00e9 \u00e4\u4e2d\u6587 \u00a7kmagic";
    for (const float size : {12.0f, 16.0f, 24.0f}) {
        for (const bool shadow : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (shadow ? " with shadows" : ""));
            const Canvas picture = draw(
                text, {.size = size, .shadow = shadow, .line_spacing = 2, .decorations = false});
            const PictureBox box = measure_picture(
                fonts(), Vorlet::parse(text),
                settings(
                    {.size = size, .shadow = shadow, .line_spacing = 2, .decorations = false}));
            ASSERT_EQ(box.left, 0);
            ASSERT_EQ(box.top, 0);
            const LayoutSettings layout{std::nullopt, size, 2.0f, shadow, TextAlign::Left};
            auto rendered = render_to_canvas(fonts(), Vorlet::parse(text), picture.width(),
                                             picture.height(), layout);
            const Canvas& r = std::get<Canvas>(rendered);
            ASSERT_EQ(r.size_bytes(), picture.size_bytes());
            EXPECT_EQ(std::memcmp(r.data(), picture.data(), r.size_bytes()), 0);
        }
    }
}

TEST(Picture, TextBeyondTheRecordedMarksIsLaidOutAgainToTheSamePixels) {
    // 300,000 glyphs with their shadows are more marks than a picture keeps from measuring.
    static_assert(2 * 300000 > MarkBounds::kMaxMarks);
    const std::string text(300000, 'A');
    const Canvas picture =
        draw(text, {.size = 4, .shadow = true, .line_spacing = 2, .decorations = false});
    const LayoutSettings layout{std::nullopt, 4.0f, 2.0f, true, TextAlign::Left};
    auto rendered =
        render_to_canvas(fonts(), Vorlet::parse(text), picture.width(), picture.height(), layout);
    const Canvas& r = std::get<Canvas>(rendered);
    ASSERT_EQ(r.size_bytes(), picture.size_bytes());
    EXPECT_EQ(std::memcmp(r.data(), picture.data(), r.size_bytes()), 0);
}

// ---- limits ---------------------------------------------------------------------------------

TEST(Picture, RefusesCanvasesBeyondTheMemoryLimit) {
    const PictureSettings s = settings({.padding = 1});
    // "A" at size 12 with padding 1: 8 x 14 pixels, 448 bytes.
    EXPECT_TRUE(std::holds_alternative<Canvas>(
        draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{448, 448})));
    const auto refused = draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{447, 447});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    EXPECT_EQ(std::get<CanvasError>(refused).kind, CanvasErrorKind::ExceedsPhysicalMemory);
    const auto unavailable =
        draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{UINT64_MAX, 447});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(unavailable));
    EXPECT_EQ(std::get<CanvasError>(unavailable).kind, CanvasErrorKind::ExceedsAvailableMemory);

    // While enlarging, the small canvas and the large one exist together.
    PictureSettings scaled = s;
    scaled.scale = 2;
    const auto both =
        draw_picture(fonts(), Vorlet::parse("A"), scaled, MemoryLimits{448 * 5, 448 * 5});
    EXPECT_TRUE(std::holds_alternative<Canvas>(both));
    EXPECT_TRUE(std::holds_alternative<CanvasError>(
        draw_picture(fonts(), Vorlet::parse("A"), scaled, MemoryLimits{448 * 5 - 1, 448 * 5 - 1})));
}

TEST(Picture, LinesAtNaNPositionsDrawNothing) {
    // A NaN line spacing puts every line after the first at a NaN baseline, which truncation
    // would take to row 0 whatever the origin: such lines must not land in the padding.
    const Canvas c = draw("A\n\u00a7m\u00a7nA", {.padding = 2, .line_spacing = std::nanf("")});
    EXPECT_EQ(ink(c), (Ink{2, 4, 6, 10}));
}

// Ink above or left of the origin sits at fractional negative positions, where truncation
// toward zero is not a shift: the picture must draw exactly where its box was measured.
TEST(Picture, NothingLandsInThePadding) {
    const std::string text = "\u00a7kG\u00a7c\u00a7o\u00a7nWq\nAj \u00a7mgy\u00a7l\u00c5";
    for (const Options& o : {Options{.size = 6.149f,
                            .shadow = true,
                            .align = TextAlign::Right,
                            .padding = 3,
                            .line_spacing = -8.86f,
                            .seed = 1},
                             Options{.size = 13.7f,
                             .shadow = true,
                             .align = TextAlign::Center,
                             .padding = 1,
                             .line_spacing = -20.0f},
                             Options{.size = 9.3f, .padding = 1, .line_spacing = 0.4f}}) {
        const Canvas c = draw(text, o);
        const Ink drawn = ink(c);
        EXPECT_GE(drawn.left, o.padding);
        EXPECT_GE(drawn.top, o.padding);
        EXPECT_LT(drawn.right, static_cast<std::int64_t>(c.width() - o.padding));
        EXPECT_LT(drawn.bottom, static_cast<std::int64_t>(c.height() - o.padding));
    }
}

TEST(Picture, EnlargesAPictureWithoutColumns) {
    const Canvas c = draw("", {.scale = 3});
    EXPECT_EQ(c.width(), 0u);
    EXPECT_EQ(c.height(), 36u);
}

TEST(Picture, RefusesAScaleThatOverflows) {
    PictureSettings s = settings({});
    s.scale = UINT32_MAX;
    s.padding = UINT32_MAX;
    const auto refused = draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    EXPECT_EQ(std::get<CanvasError>(refused).kind, CanvasErrorKind::CapacityOverflow);
}

}  // namespace
}  // namespace vorlet
