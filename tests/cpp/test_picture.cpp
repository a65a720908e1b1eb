/*
 * Checks drawn text pictures against sizes, colours and pixels worked out by hand. Most tests pass
 * a string with section-sign codes through draw(), which parses it into spans and hands them with
 * settings() to draw_picture(); art(), ink() and same_pixels() then reduce the canvas to something
 * short to compare. Later tests go below the picture, to the glyph sources, the pixel grid and the
 * shared masks, and above it, to tooltips built from several paragraphs. Drawing returns either a
 * canvas or an error, so the tests of limits call the library directly and look at the error
 * instead of using the helpers, which report one as a failure.
 */
#include "draw/picture.h"
#include "draw/pipeline.h"
#include "glyphs/game_glyphs.h"
#include "layout/game_layout.h"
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
    std::optional<std::uint64_t> max_pixels{};
};

// Starts from a default PictureSettings, so a setting without a counterpart in Options keeps the
// library's own default. Size, width, spacing and alignment belong to the nested layout settings,
// the rest to the picture.
PictureSettings settings(const Options& o) {
    PictureSettings s;
    s.layout.size = o.size;
    s.layout.max_width = o.max_width;
    s.layout.line_spacing = o.line_spacing;
    s.layout.align = o.align;
    s.shadow = o.shadow;
    s.decorations = o.decorations;
    s.obfuscation_seed = o.seed;
    s.scale = o.scale;
    s.padding = o.padding;
    s.background = o.background;
    s.max_pixels = o.max_pixels;
    return s;
}

Canvas draw_spans_of(const std::vector<DrawSpan>& spans, const Options& o = {}) {
    auto made = draw_picture(fonts(), spans, settings(o), MemoryLimits{});
    // ADD_FAILURE does not stop the function: it records the message first, and the std::get below
    // then throws on the wrong alternative and ends the test. Without this line the failure would
    // show a bad variant access and not the reason.
    if (auto* error = std::get_if<CanvasError>(&made)) ADD_FAILURE() << error->message;
    return std::get<Canvas>(std::move(made));
}

Canvas draw(const std::string& legacy, const Options& o = {}) {
    return draw_spans_of(draw_spans(Vorlet::parse(legacy)), o);
}

// Reads four bytes per pixel, in the order red, green, blue, alpha. The coordinates are not
// checked here, so callers keep them below the width and height.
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
            // Alpha is tested first, so a fully transparent pixel is '.' whatever its colour bytes
            // hold. The named colours need alpha 255, so a half-transparent white comes out as
            // '?'.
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

struct Ink {
    // The start values are the wrong way round on purpose: the first pixel found then sets all
    // four sides through min and max. With no ink the box keeps left above right, which no real
    // box has.
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;  // inclusive
    friend bool operator==(const Ink&, const Ink&) = default;
    // GoogleTest finds this by argument-dependent lookup and prints the sides in a failed
    // comparison in place of raw bytes.
    friend void PrintTo(const Ink& i, std::ostream* os) {
        *os << "cols " << i.left << ".." << i.right << " rows " << i.top << ".." << i.bottom;
    }
};

// The box of the pixels that differ from `empty` within rows y0 .. y1 - 1.
Ink ink(const Canvas& c, std::size_t y0 = 0, std::size_t y1 = SIZE_MAX, Rgba empty = {}) {
    Ink box;
    for (std::size_t y = y0; y < std::min(y1, c.height()); ++y) {
        for (std::size_t x = 0; x < c.width(); ++x) {
            // Compares all four channels, so a picture with a background must pass that colour as
            // `empty`; otherwise the filled canvas itself would count as ink.
            if (at(c, x, y) == empty) continue;
            const auto sx = static_cast<std::int64_t>(x), sy = static_cast<std::int64_t>(y);
            box = {std::min(box.left, sx), std::min(box.top, sy), std::max(box.right, sx),
                   std::max(box.bottom, sy)};
        }
    }
    return box;
}

// The dimensions are compared first so that both buffers have the same length when memcmp runs.
// Canvases without bytes are equal by their dimensions alone, which keeps memcmp away from
// pointers that may be null.
bool same_pixels(const Canvas& a, const Canvas& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           (a.size_bytes() == 0 || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

// ---- the box ----------------------------------------------------------------------------------

struct BoxCase {
    std::string name;
    std::string text;
    Options options;
    // The expected left, top, right and bottom, measured from the pen's start and the line's top.
    // Right and bottom are exclusive: {-1, 0, 4, 9} is 5 wide and 9 tall.
    PictureBox box;
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class Box : public testing::TestWithParam<BoxCase> {};

TEST_P(Box, HoldsLinesInkShadowsAndDecorations) {
    const BoxCase& c = GetParam();
    // Spacing goes between lines and not after the last: 9 + 2 + 9 = 20. A shadow widens the box
    // only where it leaves it: that of "A" ends in column 5 and row 7, inside 6 x 9, while an
    // underline on row 8 casts one on row 9 and one column further right, giving {-1, 0, 5, 10}.
    // At a maximum width of 12 two "A"s fit exactly and the third wraps.
    EXPECT_EQ(measure_picture(fonts(), Vorlet::parse(c.text), settings(c.options)), c.box);
}

// At size 12 one design pixel is one pixel: "A" advances 6 and inks columns 0-4 of rows 0-6;
// a space advances 4, a line is 9 rows; bars start a pixel left of the pen.
INSTANTIATE_TEST_SUITE_P(
    Picture, Box,
    testing::Values(
        BoxCase{"EmptyTextIsOneLine", "", {}, {0, 0, 0, 9}},
        BoxCase{"OneGlyph", "A", {}, {0, 0, 6, 9}},
        BoxCase{"ShadowInkStaysInsideTheLine", "A", {.shadow = true}, {0, 0, 6, 9}},
        BoxCase{"SpaceIsFourPixels", " ", {}, {0, 0, 4, 9}},
        BoxCase{"BoldSpaceIsFive", "\u00a7l ", {}, {0, 0, 5, 9}},
        BoxCase{"BoldGlyphAdvancesOneMore", "\u00a7lA", {}, {0, 0, 7, 9}},
        BoxCase{"UnderlineStartsLeftOfThePen", "\u00a7n ", {}, {-1, 0, 4, 9}},
        BoxCase{"UnderlineShadowBelowTheLine", "\u00a7n ", {.shadow = true}, {-1, 0, 5, 10}},
        BoxCase{"ItalicLeansLeftAtTheBottom", "\u00a7oA", {}, {-1, 0, 6, 9}},
        BoxCase{"LinesNineApartPlusSpacing", "A\nA", {.line_spacing = 2}, {0, 0, 6, 20}},
        BoxCase{"ABreakAtTheEndAddsNoLine", "A\n", {}, {0, 0, 6, 9}},
        BoxCase{"ALongWordBreaksBeforeWhatDoesNotFit", "AAA", {.max_width = 12.0f}, {0, 0, 12, 18}},
        BoxCase{"Size24", "A", {.size = 24, .shadow = true}, {0, 0, 12, 18}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST(Picture, CanvasIsTheBoxPlusPaddingTimesScale) {
    const Vorlet text = Vorlet::parse("\u00a7oHi\n\u00a7lthere");
    for (const Options& o : {Options{}, Options{.shadow = true, .padding = 3},
                             Options{.size = 24, .padding = 1, .scale = 3}}) {
        // Measuring and drawing are separate calls that must agree, or ink would be cut off or the
        // canvas be too large. For a lone "A" with padding 1 and scale 3 the sum is (6 + 2) * 3 =
        // 24 by (9 + 2) * 3 = 33. The italic first line reaches left of the pen, so the box's
        // width counts and not just its right edge.
        const PictureBox box = measure_picture(fonts(), text, settings(o));
        const Canvas c = draw("\u00a7oHi\n\u00a7lthere", o);
        EXPECT_EQ(c.width(), (box.width() + 2 * o.padding) * o.scale);
        EXPECT_EQ(c.height(), (box.height() + 2 * o.padding) * o.scale);
    }
}

// ---- the glyphs -------------------------------------------------------------------------------

struct ArtCase {
    std::string name;
    std::string text;
    Options options;
    // The expected rows in the letters of art(). The number of strings fixes the height and their
    // length the width, so a canvas of the wrong size fails too.
    std::vector<std::string> art;
    friend void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.name; }
};

class Art : public testing::TestWithParam<ArtCase> {};

TEST_P(Art, IsWhatTheGameDraws) {
    // In the shadow case, row 0 has ink in columns 1-3, so its shadow falls on row 1 in columns
    // 2-4. The glyph's own ink in columns 0 and 4 is drawn over it, which leaves "#.ss#.".
    EXPECT_EQ(art(draw(GetParam().text, GetParam().options)), GetParam().art);
}

// The function at the end names the tests, as in Picture/Art.IsWhatTheGameDraws/Shadow, so case
// names must be unique and hold just letters, digits and underscores. In SpanColour the two bars
// overlap: the red one covers canvas columns 0-4 and the white one, starting a pixel left of its
// own pen, columns 4-8. The later span wins column 4, hence "rrrr#####".
INSTANTIATE_TEST_SUITE_P(
    Picture, Art,
    testing::Values(
        // The shadow is the glyph one pixel right and down, drawn first.
        ArtCase{"Shadow",
                "A",
                {.shadow = true},
                {".###..", "#.ss#.", "#####s", "#sss#s", "#s..#s", "#s..#s", "#s..#s", ".s...s",
                 "......"}},
        // Bold: the glyph again one pixel right; its advance one more.
        ArtCase{"Bold",
                "\u00a7lA",
                {},
                {".####..", "##..##.", "######.", "##..##.", "##..##.", "##..##.", "##..##.",
                 ".......", "......."}},
        // Italic: rows 0-1 one right, rows 6-7 one left, from the line's top.
        ArtCase{"Italic",
                "\u00a7oA",
                {},
                {"...###.", "..#...#", ".#####.", ".#...#.", ".#...#.", ".#...#.", "#...#..",
                 ".......", "......."}},
        // Underline on row 8 and strikethrough on row 3, from a pixel left of the pen.
        ArtCase{"Decorations",
                "\u00a7n\u00a7m  ",
                {},
                {".........", ".........", ".........", "#########", ".........", ".........",
                 ".........", ".........", "#########"}},
        ArtCase{"DecorationShadows",
                "\u00a7m\u00a7n ",
                {.shadow = true},
                {"......", "......", "......", "#####.", ".sssss", "......", "......", "......",
                 "#####.", ".sssss"}},
        ArtCase{"SpanColour",
                "\u00a7c\u00a7n \u00a7r\u00a7n ",
                {},
                {".........", ".........", ".........", ".........", ".........", ".........",
                 ".........", ".........", "rrrr#####"}},
        ArtCase{"WithoutDecorations",
                "\u00a7n\u00a7m ",
                {.decorations = false},
                {"....", "....", "....", "....", "....", "....", "....", "....", "...."}}),
    [](const testing::TestParamInfo<ArtCase>& info) { return info.param.name; });

TEST(Picture, SizesAreDesignPixelsAsBlocks) {
    // At sizes 12 k every design pixel of our designs is a k x k block (italics are sampled
    // anew: their steps are finer at larger sizes).
    const Canvas one = draw("\u00a7nHi \u00a7lthere", {.shadow = true});
    for (const std::uint32_t k : {2u, 3u, 4u}) {
        const Canvas big =
            draw("\u00a7nHi \u00a7lthere", {.size = 12.0f * static_cast<float>(k), .shadow = true});
        // These are ASSERTs because the loops below read `one` at x / k and y / k: with a wrong
        // size those reads could leave the canvas. Integer division maps a block back to its
        // design pixel, so for k = 3 columns 3, 4 and 5 are compared with column 1.
        ASSERT_EQ(big.width(), one.width() * k);
        ASSERT_EQ(big.height(), one.height() * k);
        for (std::size_t y = 0; y < big.height(); ++y) {
            for (std::size_t x = 0; x < big.width(); ++x)
                ASSERT_EQ(at(big, x, y), at(one, x / k, y / k)) << k << ": " << x << "," << y;
        }
    }
}

TEST(Picture, UnifontGlyphsAreHalfSizeWithHalfPixelOffsets) {
    // At size 24 a Unifont pixel is one picture pixel: "Ж" is its hex bitmap, left-aligned,
    // rows 4-13 of the line; its shadow is one pixel off and its advance 7 / 2 + 1 design
    // pixels.
    const Canvas c = draw("\u0416", {.size = 24, .shadow = true});
    // The advance is 4.5 design pixels, and at size 24 a design pixel is 2 picture pixels, so the
    // width is 9. Rounding the advance to whole design pixels would give 8 or 10.
    EXPECT_EQ(c.width(), 9u);
    EXPECT_EQ(c.height(), 18u);
    const std::vector<std::string> rows = art(c);
    // Row 4 is the glyph's first, so no shadow falls on it yet. Row 14 is below the glyph and
    // shows just the shadow of row 13: ink in columns 0, 3 and 6 becomes shadow in columns 1, 4
    // and 7.
    EXPECT_EQ(rows[4], "#..#..#..");
    EXPECT_EQ(rows[5], "#s.#s.#s.");
    EXPECT_EQ(rows[12], "#.s#s.#..");
    EXPECT_EQ(rows[13], "#s.#s.#s.");
    EXPECT_EQ(rows[14], ".s..s..s.");
}

TEST(Picture, TheUniformFontDrawsUnifontForDesignedCharactersToo) {
    // Unifont's "A": 6 pixels wide from 8, rows 4-13 of its cell; advance 6 / 2 + 1.
    DrawSpan span;
    span.text = "A";
    span.font = GlyphFont::Uniform;
    const Canvas c = draw_spans_of({span}, {.size = 24});
    // Indexed by picture row, so that want[y] is compared with rows[y]. The first four entries
    // merely keep that numbering; the loop over rows 0-3 compares with its own blank string.
    const std::vector<std::string> want{
        "..................", "..................", "..................",
        "..................", "..##....",           ".#..#...",
        ".#..#...",           "#....#..",           "#....#..",
        "######..",           "#....#..",           "#....#..",
        "#....#..",           "#....#..",           "........",
        "........",           "........",           "........"};
    std::vector<std::string> rows = art(c);
    ASSERT_EQ(c.width(), 8u);
    for (std::size_t y = 0; y < 4; ++y) EXPECT_EQ(rows[y], "........") << y;
    for (std::size_t y = 4; y < rows.size(); ++y) EXPECT_EQ(rows[y], want[y]) << y;
    // Its shadow and bold copy are half a design pixel off, as Unifont glyphs' are.
    span.style.bold = true;
    const Canvas bold = draw_spans_of({span}, {.size = 24});
    // The bold copy is one picture pixel to the right, which is half a design pixel at this size,
    // so the advance grows from 8 to 9 and the 6-pixel crossbar on row 9 to 7. A designed glyph
    // would move by a whole design pixel, 2 picture pixels here.
    EXPECT_EQ(bold.width(), 9u);
    EXPECT_EQ(art(bold)[9], "#######..");
}

TEST(Picture, ASpansShadowColourIsDrawnAsGiven) {
    DrawSpan span;
    span.text = "A";
    span.shadow_rgba = pack_rgba({1, 2, 3}, 255);
    const Canvas c = draw_spans_of({span}, {.shadow = true});
    // Column 5 is right of the glyph's own ink, so what shows there is the shadow of the ink at
    // (4, 1). It has the given colour, not the 63, 63, 63 that parsed white text gets.
    EXPECT_EQ(at(c, 5, 2), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(at(c, 0, 0).a, 0);
    // A transparent shadow colour leaves no shadow.
    span.shadow_rgba = 0;
    const Canvas none = draw_spans_of({span}, {.shadow = true});
    EXPECT_TRUE(same_pixels(none, draw("A")));
}

// ---- alignment, padding, background, scale ---------------------------------------------------

struct AlignCase {
    TextAlign align;
    // The column where the ink of the second line's "A" starts. The line has 12 - 6 = 6 pixels to
    // spare: none, half or all of them go to its left.
    std::int64_t second_line_left;
};

class Align : public testing::TestWithParam<AlignCase> {};

TEST_P(Align, PlacesEachLineInTheWidestByWholeDesignPixels) {
    // "AA" is 12 wide, "A" 6: centred 3 in, right-aligned 6.
    const Canvas c = draw("AA\nA", {.align = GetParam().align});
    EXPECT_EQ(c.width(), 12u);
    EXPECT_EQ(ink(c, 0, 9).left, 0);
    // The second "A" starts at pen 6 and inks columns 6-10; column 11 is the gap that belongs to
    // its advance. For the same reason the shorter line's ink ends 4 columns after its first.
    EXPECT_EQ(ink(c, 0, 9).right, 10);
    EXPECT_EQ(ink(c, 9, 18).left, GetParam().second_line_left);
    EXPECT_EQ(ink(c, 9, 18).right, GetParam().second_line_left + 4);
}

INSTANTIATE_TEST_SUITE_P(Picture, Align,
                         testing::Values(AlignCase{TextAlign::Left, 0},
                                         AlignCase{TextAlign::Center, 3},
                                         AlignCase{TextAlign::Right, 6}));

TEST(Picture, PaddingSurroundsTheText) {
    const Canvas c = draw("A", {.padding = 2});
    // Padding counts on both sides: 6 + 4 by 9 + 4. The ink, in columns 0-4 and rows 0-6 of the
    // line, moves by 2 each way.
    EXPECT_EQ(c.width(), 10u);
    EXPECT_EQ(c.height(), 13u);
    EXPECT_EQ(ink(c), (Ink{2, 2, 6, 8}));
}

TEST(Picture, BackgroundFillsTheCanvasUnderTheText) {
    const Rgba navy{0, 0, 128, 255};
    const Canvas c = draw("\u00a7cA", {.padding = 1, .background = navy});
    EXPECT_EQ(at(c, 0, 0), navy);
    // The background fills the padding too, so the box is taken of what differs from navy; against
    // transparent it would be the whole canvas.
    EXPECT_EQ(ink(c, 0, SIZE_MAX, navy), (Ink{1, 1, 5, 7}));
}

TEST(Picture, ScaleEnlargesEveryPixelToABlock) {
    const Canvas one = draw("\u00a7nHi", {.shadow = true, .padding = 1});
    // Scale multiplies the finished picture, padding included: the border of 1 becomes 3 pixels on
    // each side. A larger font size, by contrast, leaves the padding as given.
    const Canvas three = draw("\u00a7nHi", {.shadow = true, .padding = 1, .scale = 3});
    ASSERT_EQ(three.width(), one.width() * 3);
    ASSERT_EQ(three.height(), one.height() * 3);
    for (std::size_t y = 0; y < three.height(); ++y) {
        for (std::size_t x = 0; x < three.width(); ++x) {
            ASSERT_EQ(at(three, x, y), at(one, x / 3, y / 3)) << x << "," << y;
        }
    }
}

// ---- obfuscation ------------------------------------------------------------------------------

TEST(Picture, ObfuscationDependsOnTheSeedOnly) {
    const std::string text = "\u00a7kHello world, obfuscated";
    const Canvas a = draw(text, {.shadow = true, .seed = 7});
    const Canvas b = draw(text, {.shadow = true, .seed = 7});
    const Canvas c = draw(text, {.shadow = true, .seed = 8});
    const Canvas clear = draw(text, {.shadow = true, .decorations = false});
    EXPECT_TRUE(same_pixels(a, b));
    ASSERT_EQ(a.width(), c.width());  // the same advances
    EXPECT_FALSE(same_pixels(a, c));
    ASSERT_EQ(a.width(), clear.width());
    EXPECT_FALSE(same_pixels(a, clear));
}

TEST(Picture, ObfuscatedShadowsAreTheirGlyphsShadows) {
    // A pixel that shows shadow has its glyph's ink up and to the left, or is the glyph's
    // shadow through a gap of the glyph.
    const Canvas c = draw("\u00a7kWWWWWW", {.shadow = true, .seed = 3});
    std::size_t shadow_pixels = 0;
    // Both loops start at 1 because a shadow is one pixel right and down of its ink, and because x
    // - 1 or y - 1 would wrap round at 0 in an unsigned type.
    for (std::size_t y = 1; y < c.height(); ++y) {
        for (std::size_t x = 1; x < c.width(); ++x) {
            if (at(c, x, y) != Rgba{63, 63, 63, 255}) continue;
            ++shadow_pixels;
            EXPECT_EQ(at(c, x - 1, y - 1).a, 255) << x << "," << y;
        }
    }
    // Without this the test would pass on a picture that has no shadow at all.
    EXPECT_GT(shadow_pixels, 0u);
}

TEST(Picture, ObfuscatedSpacesStayBlank) {
    // "A" advances 6, each space 4: the spaces cover columns 6 to 13.
    for (const std::uint64_t seed : {0u, 1u, 2u, 3u}) {
        const Canvas c = draw("\u00a7kA  A", {.seed = seed});
        for (std::size_t y = 0; y < c.height(); ++y) {
            for (std::size_t x = 6; x < 14; ++x) EXPECT_EQ(at(c, x, y).a, 0) << x << "," << y;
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
            // Compared exactly and not within a tolerance: a small difference per character would
            // add up along a line and move the text that follows.
            EXPECT_EQ(fonts().advance(s, c.face, 12.0f), advance);
            EXPECT_NE(fonts().glyph_index(s, c.face), 0);
            EXPECT_NE(s, U' ');
            EXPECT_NE(s, U'\u00a0');
            if (c.ascii_only) {
                EXPECT_LE(s, 0xFFu);
            }
            // The character belongs to its own set, so the set is not empty even when no other
            // character shares its advance.
            saw_self = saw_self || s == c.ch;
        }
        EXPECT_TRUE(saw_self);
    }
}

// ---- glyphs and the grid ----------------------------------------------------------------------

TEST(GameGlyphs, KindsAndAdvancesAreTheFaces) {
    GameGlyphs glyphs(fonts(), 12.0f);
    struct Case {
        char32_t ch;
        GlyphFont font;
        GlyphKind kind;
        // Counted in half design pixels, so that Unifont's half steps stay whole numbers: 'A' is
        // 12 for 6 design pixels, and the Cyrillic letter 9 for 4.5. The same 'A' is 8, or 4
        // design pixels, in the uniform font.
        std::int32_t advance;
    };
    for (const Case& c : {Case{'A', GlyphFont::Default, GlyphKind::Design, 12},
                          Case{' ', GlyphFont::Default, GlyphKind::Design, 8},
                          Case{U'\u2665', GlyphFont::Default, GlyphKind::Design, 12},
                          Case{U'\u0416', GlyphFont::Default, GlyphKind::Unifont, 9},
                          Case{U'\u4e2d', GlyphFont::Default, GlyphKind::Unifont, 13},
                          Case{U'\U0001F600', GlyphFont::Default, GlyphKind::Design, 12},
                          Case{'A', GlyphFont::Uniform, GlyphKind::Unifont, 8},
                          Case{U'\u4e2d', GlyphFont::Uniform, GlyphKind::Unifont, 13}}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
        const GameGlyph g = glyphs.glyph(c.ch, c.font);
        EXPECT_EQ(g.kind, c.kind);
        EXPECT_EQ(g.advance, c.advance);
    }
}

TEST(GameGlyphs, SourcesAreThePixelGridsBelowTheLineTop) {
    GameGlyphs glyphs(fonts(), 12.0f);
    // "A": 5 x 7 design pixels from the line's top; "g" reaches the descender row.
    const SourceBitmap& a = glyphs.source(glyphs.glyph('A', GlyphFont::Default).source);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    // Bitmaps are measured in half design pixels as well, so 5 x 7 becomes 10 x 14.
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 14);
    const SourceBitmap& g = glyphs.source(glyphs.glyph('g', GlyphFont::Default).source);
    // The bottom edge at 16 half design pixels is 8 rows below the line's top, one row more than
    // the 7 of "A".
    EXPECT_EQ(g.top + g.height, 16);
    // A character without ink still has a source to look up; its ink list is just empty.
    EXPECT_TRUE(glyphs.source(glyphs.glyph(U'\u00a0', GlyphFont::Default).source).ink.empty());
}

TEST(PixelGrid, FirstPixelAtEachThresholdIsExact) {
    // Centres at 24 i + 12: a threshold on a centre takes that pixel.
    EXPECT_EQ(PixelGrid::first_at(12.0), 0);
    EXPECT_EQ(PixelGrid::first_at(12.5), 1);
    EXPECT_EQ(PixelGrid::first_at(-12.0), -1);
    EXPECT_EQ(PixelGrid::first_at(36.0), 1);
    // The threshold 24000000012 is a whole number that a double holds exactly but a float cannot,
    // so lower precision could miss the pixel here.
    EXPECT_EQ(PixelGrid::first_at(1e9 * 24.0 + 12.0), 1000000000);
    // Size 18, a design pixel 1.5 pixels: 3 half design pixels end on a pixel edge, whose
    // next centre is past them; 1 half pixel (0.75) covers the first centre.
    const PixelGrid g{18.0};
    // In grid units a half design pixel is 18 at this size. Three make 54, past centre 36 and
    // before centre 60, so pixel 2; one makes 18, past centre 12 and before centre 36, so pixel 1.
    EXPECT_EQ(PixelGrid::first_at(g.column(3)), 2);
    EXPECT_EQ(PixelGrid::first_at(g.column(1)), 1);
    EXPECT_EQ(PixelGrid::first_at(g.row(2, 0.5, 0)), 2);  // 3 + 0.5 pixels down
}

TEST(GameGlyphs, CopiesAtTheSamePlaceOnTheGridShareAMask) {
    GameGlyphs glyphs(fonts(), 36.0f);
    const std::uint32_t a = glyphs.glyph('A', GlyphFont::Default).source;
    // A design pixel is 3 pixels: half design pixels 0 and 2 share the grid's phase, 1 not.
    const MaskPlace p0 = glyphs.place(a, false, 0, 0, 0.0, 0);
    const MaskPlace p2 = glyphs.place(a, false, 2, 0, 0.0, 0);
    const MaskPlace p1 = glyphs.place(a, false, 1, 0, 0.0, 0);
    EXPECT_EQ(p0.key, p2.key);
    // The whole-pixel part of the move is kept in the place and not in the key, which is what lets
    // two positions share a mask.
    EXPECT_EQ(p2.column - p0.column, 3);
    EXPECT_FALSE(p1.key == p0.key);
    GameMask& m0 = glyphs.find(p0.key);
    // Compares addresses: the second lookup must return the very mask the first one did, not an
    // equal copy. Its size is the 5 x 7 design at 3 pixels each, 15 x 21.
    EXPECT_EQ(&glyphs.find(p2.key), &m0);
    EXPECT_EQ(m0.metrics.width, 15u);
    EXPECT_EQ(m0.metrics.height, 21u);
}

// ---- tooltips ---------------------------------------------------------------------------------

std::vector<std::vector<DrawSpan>> spans_of(const std::vector<Vorlet>& lines) {
    std::vector<std::vector<DrawSpan>> out;
    for (const Vorlet& v : lines) out.push_back(draw_spans(v));
    return out;
}

Canvas tooltip(const std::vector<Vorlet>& lines, const TooltipSettings& s = {}) {
    const auto spans = spans_of(lines);
    // These are views into `spans` and own nothing, so `spans` has to stay alive and unchanged
    // until draw_tooltip() has returned.
    std::vector<std::span<const DrawSpan>> paragraphs(spans.begin(), spans.end());
    auto made = draw_tooltip(fonts(), paragraphs, s, MemoryLimits{});
    if (auto* error = std::get_if<CanvasError>(&made)) ADD_FAILURE() << error->message;
    return std::get<Canvas>(std::move(made));
}

TEST(Tooltip, IsTheTextBoxPaddedFramedAndBackedAsTheGameDrawsIt) {
    // "AA" is 12 design pixels wide, one line 8 tall: the box is 20 x 16.
    const Canvas c = tooltip({Vorlet::parse("AA")});
    // There are 4 pixels on each side of the text: a background ring, the frame, and two more of
    // background. That makes 12 + 8 by 8 + 8.
    ASSERT_EQ(c.width(), 20u);
    ASSERT_EQ(c.height(), 16u);
    const Rgba none{}, back{16, 0, 16, 240};
    // The corners are left out; the outer ring is background.
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 0}, {0, 15}, {19, 15}})
        EXPECT_EQ(at(c, x, y), none) << x << "," << y;
    EXPECT_EQ(at(c, 1, 0), back);
    EXPECT_EQ(at(c, 0, 1), back);
    EXPECT_EQ(at(c, 19, 14), back);
    EXPECT_EQ(at(c, 3, 3), back);
    // The frame: the top colour over the background along row 1, the bottom one along row 14,
    // a gradient down columns 1 and 18.
    EXPECT_EQ(at(c, 5, 1), (Rgba{37, 0, 94, 244}));
    EXPECT_EQ(at(c, 5, 14), (Rgba{23, 0, 52, 244}));
    EXPECT_EQ(at(c, 1, 2), at(c, 18, 2));
    // The side columns run between the two frame colours without repeating them: blue goes from 94
    // on row 1 to 92 on row 2, and from 54 on row 13 to 52 on row 14.
    EXPECT_EQ(at(c, 1, 2), (Rgba{36, 0, 92, 244}));
    EXPECT_EQ(at(c, 1, 13), (Rgba{24, 0, 54, 244}));
    EXPECT_GT(at(c, 1, 2).b, at(c, 1, 8).b);
    // The text from (4, 4), with its shadow.
    EXPECT_EQ(at(c, 5, 4), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(c, 6, 5), (Rgba{63, 63, 63, 255}));
}

TEST(Tooltip, LinesAreTenApartAndTheNameTwoMore) {
    const std::vector<Vorlet> three{Vorlet::parse("A"), Vorlet::parse("A"), Vorlet::parse("A")};
    const Canvas c = tooltip(three);
    // Also counted from the text: the first line is 8 tall, the second starts 12 below its top and
    // the third 10 below that, so 8 + 12 + 10, and 8 for the border.
    EXPECT_EQ(c.height(), 38u);  // 3 lines of 10, 8 around
    const Rgba white{255, 255, 255, 255};
    EXPECT_EQ(at(c, 5, 4), white);   // the name's top
    EXPECT_EQ(at(c, 5, 16), white);  // 12 below it
    EXPECT_EQ(at(c, 5, 26), white);  // then 10
    // An empty line is a line; a break inside one makes two.
    EXPECT_EQ(tooltip({Vorlet::parse("A"), Vorlet::parse("")}).height(), 28u);
    EXPECT_EQ(tooltip({Vorlet::parse("A\nB")}).height(), 28u);
}

TEST(Tooltip, ScalesAndRefusesPicturesOverTheCap) {
    const Canvas one = tooltip({Vorlet::parse("Hi")});
    const Canvas two = tooltip({Vorlet::parse("Hi")}, {.scale = 2});
    EXPECT_EQ(two.width(), one.width() * 2);
    // Odd coordinates pick the far corner of the 2 x 2 block: 11 / 2 is 5 and 9 / 2 is 4.
    EXPECT_EQ(at(two, 11, 9), at(one, 5, 4));
    // An error is expected here, so the tooltip is drawn directly; the tooltip() helper would
    // report it as a failure.
    const auto spans = spans_of({Vorlet::parse("Hi")});
    std::vector<std::span<const DrawSpan>> paragraphs(spans.begin(), spans.end());
    const auto refused =
        draw_tooltip(fonts(), paragraphs, {.max_pixels = one.width() * one.height() - 1});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    EXPECT_EQ(std::get<CanvasError>(refused).kind, CanvasErrorKind::ExceedsMaxPixels);
}

// ---- limits -----------------------------------------------------------------------------------

TEST(Picture, RefusesCanvasesBeyondTheMemoryLimit) {
    const PictureSettings s = settings({.padding = 1});
    // "A" at size 12 with padding 1: 8 x 11 pixels, 352 bytes.
    EXPECT_TRUE(std::holds_alternative<Canvas>(
        draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{352, 352})));
    // 8 x 11 pixels of 4 bytes are 352, which just fits; one byte less is refused. Both limits are
    // exceeded here and the physical one is reported, so it takes precedence.
    const auto refused = draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{351, 351});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    EXPECT_EQ(std::get<CanvasError>(refused).kind, CanvasErrorKind::ExceedsPhysicalMemory);
    // With the first limit out of reach, the second alone must refuse the canvas, and under its
    // own error kind.
    const auto unavailable =
        draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{UINT64_MAX, 351});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(unavailable));
    EXPECT_EQ(std::get<CanvasError>(unavailable).kind, CanvasErrorKind::ExceedsAvailableMemory);

    // While enlarging, the small canvas and the large one exist together.
    PictureSettings scaled = s;
    scaled.scale = 2;
    // At scale 2 the large canvas has 4 * 352 bytes, and the small one it is made from adds 352,
    // so five times the small size is the exact limit.
    EXPECT_TRUE(std::holds_alternative<Canvas>(
        draw_picture(fonts(), Vorlet::parse("A"), scaled, MemoryLimits{352 * 5, 352 * 5})));
    EXPECT_TRUE(std::holds_alternative<CanvasError>(
        draw_picture(fonts(), Vorlet::parse("A"), scaled, MemoryLimits{352 * 5 - 1, 352 * 5 - 1})));
}

TEST(Picture, RefusesPicturesOverMaxPixelsNamingTheSizes) {
    // 8 x 11 before scaling, 24 x 33 after.
    EXPECT_TRUE(std::holds_alternative<Canvas>(draw_picture(
        fonts(), Vorlet::parse("A"), settings({.padding = 1, .scale = 3, .max_pixels = 792}))));
    const auto refused = draw_picture(fonts(), Vorlet::parse("A"),
                                      settings({.padding = 1, .scale = 3, .max_pixels = 791}));
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    const CanvasError& e = std::get<CanvasError>(refused);
    EXPECT_EQ(e.kind, CanvasErrorKind::ExceedsMaxPixels);
    // The full text is compared, so rewording the message in the library means changing it here
    // too. The size it names is the scaled one.
    EXPECT_EQ(e.message, "a picture of 24x33 pixels is more than max_pixels (791)");
}

TEST(Picture, LinesAtNaNPositionsDrawNothing) {
    // A NaN line spacing puts every line after the first at a NaN top: they are left out.
    const Canvas c = draw("A\n\u00a7m\u00a7nA\nA", {.padding = 2, .line_spacing = std::nanf("")});
    EXPECT_EQ(ink(c), (Ink{2, 2, 6, 8}));
}

TEST(Picture, NothingLandsInThePadding) {
    const std::string text = "\u00a7kG\u00a7c\u00a7o\u00a7nWq\nAj \u00a7mgy\u00a7l\u00c5\u4e2d";
    // These sizes are not multiples of 12, so design pixels end between picture pixels and
    // rounding could push ink over the edge. A spacing of -20 is more than the line height of 9 *
    // 13.7 / 12, about 10.3, so later lines lie above earlier ones and the topmost ink is not the
    // first line's.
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
        // The ink's right and bottom are inclusive, so the last column allowed is width - padding
        // - 1. The cast keeps the comparison between signed values.
        EXPECT_LT(drawn.right, static_cast<std::int64_t>(c.width() - o.padding));
        EXPECT_LT(drawn.bottom, static_cast<std::int64_t>(c.height() - o.padding));
    }
}

TEST(Picture, TextBeyondTheRecordedMarksIsLaidOutAgainToTheSamePixels) {
    // One line whose copies are more marks than a picture keeps: it is drawn from a second
    // layout, and its start must be what a short text's recorded marks draw.
    static_assert(8 * 100000 > BasicMarkBounds<GameGlyphs>::kMaxMarks);
    std::string long_text, short_text;
    for (int k = 0; k < 100000; ++k) long_text += "\u00a7nA\u00a7r\u00a7lB ";
    for (int k = 0; k < 10; ++k) short_text += "\u00a7nA\u00a7r\u00a7lB ";
    const Canvas l = draw(long_text, {.size = 4, .shadow = true});
    const Canvas s = draw(short_text, {.size = 4, .shadow = true});
    ASSERT_EQ(l.height(), s.height());
    for (std::size_t y = 0; y < s.height(); ++y) {
        // The last 4 multiplies by the bytes per pixel, while the 4 taken from the width leaves
        // out the last columns. There the long text goes on with another underlined "A", whose bar
        // starts left of its pen, and the short text has nothing.
        ASSERT_EQ(std::memcmp(l.pixel(0, y), s.pixel(0, y), (s.width() - 4) * 4), 0) << y;
    }
}

TEST(Picture, EnlargesAPictureWithoutColumns) {
    const Canvas c = draw("", {.scale = 3});
    EXPECT_EQ(c.width(), 0u);
    EXPECT_EQ(c.height(), 27u);
}

TEST(Picture, RefusesAScaleThatOverflows) {
    PictureSettings s = settings({});
    // The width would be (6 + 2 * padding) * scale, about 2 to the power 65, which does not fit in
    // 64 bits. The sum has to be refused as an overflow, before a wrapped and perhaps small size
    // could pass the memory limits.
    s.scale = UINT32_MAX;
    s.padding = UINT32_MAX;
    const auto refused = draw_picture(fonts(), Vorlet::parse("A"), s, MemoryLimits{});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    EXPECT_EQ(std::get<CanvasError>(refused).kind, CanvasErrorKind::CapacityOverflow);
}

}  // namespace
}  // namespace vorlet
