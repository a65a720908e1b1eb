/*
 * Checks two layouts over one shared set of fonts: LayoutEngine, by the exact position of its
 * glyphs and the size of the whole text, and GameLayout, by its line breaks and its pens on a grid
 * of half design pixels. Engine cases are rows built by row() and run by one parameterised body,
 * with single tests for colour, style and odd input. Game cases go through game_lines(), which
 * gathers what place() reports into lines and pens. The two wrap differently: an overflowing space
 * starts the engine's next line, but the game's layout drops it.
 */
#include "layout/game_layout.h"
#include "layout/layout.h"
#include "layout/layout_testing.h"
#include "shared_fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace vorlet {
namespace {

// The tests that ask for an advance and the layouts under test share this one font system, so the
// expected numbers and the results come from the same glyphs.
const FontSystem& fonts() {
    return testing_support::shared_fonts();
}

Span plain(std::string text) {
    return Span{std::move(text), std::nullopt, {}};
}
Span bold(std::string text) {
    return Span{std::move(text), std::nullopt, Style{.bold = true}};
}

// The fixed 2.0f is the space added to the size for each line: at size 16 a line is 18 high, so
// baselines fall at 12 and 30. The order of the parameters differs from the order of the fields.
LayoutSettings settings(float size, std::optional<float> max_width = std::nullopt,
                        bool shadow = false, TextAlign align = TextAlign::Left) {
    return LayoutSettings{max_width, size, 2.0f, shadow, align};
}

// The part of a PositionedGlyph that the table compares; colour, style and size have their own
// test. y is the baseline, and is_shadow comes last with a default so that rows without shadows
// can leave it out.
struct Placed {
    char32_t ch;
    float x;
    float y;
    bool is_shadow = false;
    friend bool operator==(const Placed&, const Placed&) = default;
};

// Found by GoogleTest for failure messages. The character is printed as a number, since a space or
// a control would not show, and std::dec undoes std::hex, which would otherwise stay set on the
// stream.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << "{U+" << std::hex << static_cast<std::uint32_t>(p.ch) << std::dec << " x=" << p.x
        << " y=" << p.y << (p.is_shadow ? " shadow}" : "}");
}

// Keeps the order of the glyphs, so a comparison also checks that a shadow comes before its glyph.
std::vector<Placed> placed(const test_only::LayoutResult& r) {
    std::vector<Placed> out;
    for (const PositionedGlyph& g : r.glyphs) out.push_back({g.ch, g.x, g.y, g.is_shadow});
    return out;
}

// One row of the table: the input, then the glyphs, width and height expected of it. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct LayoutCase {
    std::string name;
    std::vector<Span> spans;
    LayoutSettings settings;
    std::vector<Placed> glyphs;
    float width, height;
    float x = 0, y = 0;  // start point

    // Chained onto the temporary that row() returns. It gives back a value moved out of that
    // temporary, as a reference would outlive it.
    LayoutCase from(float start_x, float start_y) && {
        x = start_x, y = start_y;
        return std::move(*this);
    }
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

LayoutCase row(std::string name, std::vector<Span> spans, LayoutSettings s,
               std::vector<Placed> glyphs, float width, float height) {
    return {std::move(name), std::move(spans), s, std::move(glyphs), width, height};
}

// Wrapping is strict: at size 12 with a maximum of 12, two "A" of 6 fit exactly and the third goes
// to the next line. A glyph wider than the maximum still gets a line, without an empty one before
// it.
class LayoutTable : public testing::TestWithParam<LayoutCase> {};

// StartPoint, traced: the start is (5, 10) and the size 12, so the baseline is 10 + 0.75 * 12 =
// 19, the glyphs stand at 5 and 5 + 6 = 11, and the height is 12 + 2 = 14.
TEST_P(LayoutTable, PlacesGlyphs) {
    const LayoutCase& c = GetParam();
    const test_only::LayoutResult r =
        test_only::layout_at(LayoutEngine(fonts()), Vorlet{c.spans}, c.settings, c.x, c.y);
    // Floats are compared exactly, so expected values must be written as the sums the layout
    // makes, such as 4.8f + 6.0f.
    EXPECT_EQ(placed(r), c.glyphs);
    // The width is that of the widest line, without the start point: the row that starts at x = 10
    // still expects 12.
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
}

// Advances at size 12: "A" 6.0, bold "A" 7.0, space 4.8; at size 16: "A" 8.0. Ascent ratio 0.75.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutTable,
    testing::Values(
        row("Empty", {}, settings(12), {}, 0, 14),
        row("EmptySpan", {plain("")}, settings(12), {}, 0, 14),
        row("OneGlyph", {plain("A")}, settings(16), {{'A', 0, 12}}, 8, 18),
        row("StartPoint", {plain("AA")}, settings(12), {{'A', 5, 19}, {'A', 11, 19}}, 12, 14)
            .from(5, 10),
        row("Newline", {plain("A\nA")}, settings(16), {{'A', 0, 12}, {'A', 0, 30}}, 8, 36),
        row("TrailingNewlineCounts", {plain("A\n")}, settings(16), {{'A', 0, 12}}, 8, 36),
        row("EmptyLinesTakeTheirAdvance", {plain("\n\t\nA")}, settings(12), {{'A', 0, 37}}, 6, 42),
        row("NewlineAcrossSpans", {plain("AA\n"), plain("A")}, settings(12),
            {{'A', 0, 9}, {'A', 6, 9}, {'A', 0, 23}}, 12, 28),
        row("ControlsTakeNoRoom", {plain("A\tA\u007fA\u0080\u009fA\r" + std::string(1, '\0'))},
            settings(12), {{'A', 0, 9}, {'A', 6, 9}, {'A', 12, 9}, {'A', 18, 9}}, 24, 14),
        row("SpaceAdvance", {plain(" A")}, settings(12), {{' ', 0, 9}, {'A', 4.8f, 9}}, 4.8f + 6.0f,
            14),
        row("BoldAdvance", {bold("A"), plain("A")}, settings(12), {{'A', 0, 9}, {'A', 7, 9}}, 13,
            14),
        row("Shadow16", {plain("A")}, settings(16, {}, true), {{'A', 2, 14, true}, {'A', 0, 12}}, 8,
            18),
        row("ShadowOffsetIsOneUpToSize8", {plain("A")}, settings(8, {}, true),
            {{'A', 1, 7, true}, {'A', 0, 6}}, 4, 10),
        row("ShadowOffsetNeverBelowOne", {plain("A")}, settings(4, {}, true),
            {{'A', 1, 4, true}, {'A', 0, 3}}, 2, 6),
        row("EachShadowRightBeforeItsGlyph", {plain("AA\nA")}, settings(16, {}, true),
            {{'A', 2, 14, true},
             {'A', 0, 12},
             {'A', 10, 14, true},
             {'A', 8, 12},
             {'A', 2, 32, true},
             {'A', 0, 30}},
            16, 36),
        row("MaxWidth10", {plain("AAA")}, settings(12, 10.0f),
            {{'A', 0, 9}, {'A', 0, 23}, {'A', 0, 37}}, 6, 42),
        row("MaxWidthIsNotExceededByEquality", {plain("AAA")}, settings(12, 12.0f),
            {{'A', 0, 9}, {'A', 6, 9}, {'A', 0, 23}}, 12, 28),
        row("MaxWidth0PutsEveryGlyphOnItsOwnLine", {plain("A A")}, settings(12, 0.0f),
            {{'A', 0, 9}, {' ', 0, 23}, {'A', 0, 37}}, 6, 42),
        row("WideGlyphLeavesNoEmptyLineBeforeIt", {plain("A")}, settings(12, 3.0f), {{'A', 0, 9}},
            6, 14),
        row("OverflowingSpaceStartsNextLine", {plain("AA A")}, settings(12, 12.0f),
            {{'A', 0, 9}, {'A', 6, 9}, {' ', 0, 23}, {'A', 4.8f, 23}}, 12, 28),
        row("WrapAcrossSpansUsesEachFace", {plain("A"), bold("A")}, settings(12, 12.0f),
            {{'A', 0, 9}, {'A', 0, 23}}, 7, 28),
        row("Right", {plain("AA\nA")}, settings(12, {}, false, TextAlign::Right),
            {{'A', 10, 9}, {'A', 16, 9}, {'A', 16, 23}}, 12, 28)
            .from(10, 0),
        row("RightNarrowFirst", {plain("A\nAA")}, settings(12, {}, false, TextAlign::Right),
            {{'A', 6, 9}, {'A', 0, 23}, {'A', 6, 23}}, 12, 28),
        row("Center", {plain("AA\nA")}, settings(12, {}, false, TextAlign::Center),
            {{'A', 10, 9}, {'A', 16, 9}, {'A', 13, 23}}, 12, 28)
            .from(10, 0),
        row("CenterWithShadow", {plain("AA\nA")}, settings(16, {}, true, TextAlign::Center),
            {{'A', 2, 14, true},
             {'A', 0, 12},
             {'A', 10, 14, true},
             {'A', 8, 12},
             {'A', 6, 32, true},
             {'A', 4, 30}},
            16, 36)),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(Layout, ColourAndFaceComeFromTheSpan) {
    const TextColor red = TextColor::rgb(200, 10, 20);
    const Vorlet text{{Span{"A", red, Style{.bold = true, .italic = true}},
                       Span{"A", std::nullopt, Style{.italic = true}}, plain("A")}};
    const test_only::LayoutResult r =
        test_only::layout_at(LayoutEngine(fonts()), text, settings(12, {}, true), 0, 0);
    // Three characters, each with its shadow.
    ASSERT_EQ(r.glyphs.size(), 6u);
    // A span without a colour is expected to come out as named colour 15.
    const TextColor white = TextColor::named(NamedColor{15});
    // One style for each span. Shadow and glyph are neighbours, so i / 2 gives the span: 0 and 1
    // are the first, 2 and 3 the second, 4 and 5 the third.
    const FontStyle styles[] = {FontStyle::BoldItalic, FontStyle::Italic, FontStyle::Regular};
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        // Shadows keep the glyph's own colour; the renderer darkens it.
        EXPECT_EQ(r.glyphs[i].color, i < 2 ? red : white);
        EXPECT_EQ(r.glyphs[i].style, styles[i / 2]);
        EXPECT_EQ(r.glyphs[i].size, 12.0f);
    }
}

TEST(Layout, DecorationsDoNotChangeLayout) {
    const LayoutEngine engine(fonts());
    const Vorlet decorated{
        {Span{"A A", std::nullopt,
              Style{.underlined = true, .strikethrough = true, .obfuscated = true}}}};
    // A maximum of 8 makes the text wrap, as "A" and a space take 10.8, so the decorations are
    // checked against line breaks and shadows too.
    const test_only::LayoutResult a =
        test_only::layout_at(engine, decorated, settings(12, 8.0f, true), 0, 0);
    const test_only::LayoutResult b =
        test_only::layout_at(engine, Vorlet{{plain("A A")}}, settings(12, 8.0f, true), 0, 0);
    // Compares the full glyphs, not the shorter Placed.
    EXPECT_EQ(a.glyphs, b.glyphs);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
}

// These advances come from glyphs, so the expectations ask the font system for them.
TEST(Layout, NoBreakSpaceAdvancesByItsGlyph) {
    const float nbsp = fonts().advance(0xA0, FontStyle::Regular, 12);
    // Guards the test itself: were this advance 4.8, the result could not show whether the glyph
    // or the ordinary space was used.
    EXPECT_NE(nbsp, 4.8f);
    // The text is split into two literals because "A" is a hex digit and would be read as part of
    // the escape before it.
    const test_only::LayoutResult r = test_only::layout_at(LayoutEngine(fonts()),
                                                           Vorlet{{plain("\xc2\xa0"
                                                                         "A")}},
                                                           settings(12), 0, 0);
    EXPECT_EQ(placed(r), (std::vector<Placed>{{0xA0, 0, 9}, {'A', nbsp, 9}}));
    EXPECT_EQ(r.width, nbsp + 6.0f);
}

// In legacy text these first two characters would be a code for bold. Here they are already inside
// a span, so both are placed as glyphs and the style stays regular.
TEST(Layout, SectionSignIsAnOrdinaryCharacter) {
    const float sect = fonts().advance(0xA7, FontStyle::Regular, 12);
    const float l = fonts().advance('l', FontStyle::Regular, 12);
    const test_only::LayoutResult r = test_only::layout_at(
        LayoutEngine(fonts()), Vorlet{{plain("\xc2\xa7lA")}}, settings(12), 0, 0);
    EXPECT_EQ(placed(r), (std::vector<Placed>{{0xA7, 0, 9}, {'l', sect, 9}, {'A', sect + l, 9}}));
    for (const PositionedGlyph& g : r.glyphs) EXPECT_EQ(g.style, FontStyle::Regular);
}

TEST(Layout, NaNSizeIsLaidOutWithoutFailing) {
    const float nan = std::nanf("");
    const test_only::LayoutResult r = test_only::layout_at(
        LayoutEngine(fonts()), Vorlet{{plain("A A\nA")}}, settings(nan, 10.0f, true), 0, 0);
    // Four characters take a glyph, the newline none, and the shadows double them.
    EXPECT_EQ(r.glyphs.size(), 8u);
    EXPECT_EQ(r.width, 0.0f);  // NaN pens never win the widest line
    // The size is part of the height, so the NaN carries through.
    EXPECT_TRUE(std::isnan(r.height));
}

// ---- the game's layout ------------------------------------------------------------------------

// Each line's characters, and each character's pen in half design pixels.
struct GameLines {
    std::vector<std::string> lines;
    // The pens of all lines in one run, in the order of placing; a new line shows as a pen that
    // falls back.
    std::vector<std::int64_t> pens;
    // In half design pixels too, unlike max_width, which the break cases give in whole ones.
    std::int64_t width;
    friend bool operator==(const GameLines&, const GameLines&) = default;
    friend void PrintTo(const GameLines& g, std::ostream* os) {
        for (const std::string& l : g.lines) *os << "[" << l << "]";
        *os << " width " << g.width;
    }
};

// Parses legacy text, so a case can switch to bold inside its string, and runs the spans through
// GameLayout at size 12.
GameLines game_lines(const std::string& legacy, std::optional<float> max_width,
                     TextAlign align = TextAlign::Left) {
    GameGlyphs glyphs(fonts(), 12.0f);
    GameLayoutSettings s;
    s.max_width = max_width;
    s.align = align;
    const std::vector<DrawSpan> spans = draw_spans(Vorlet::parse(legacy));
    GameLines out;
    const GameLayoutExtent e = GameLayout(glyphs).place(spans, s, [&](const GamePlaced& p) {
        if (out.lines.size() <= p.line) out.lines.resize(p.line + 1);
        utf8::append(out.lines[p.line], p.ch);
        out.pens.push_back(p.x);
    });
    // The layout's own count decides in the end, as lines without characters make no call: the
    // empty text has one line and would otherwise give none.
    out.lines.resize(e.lines);
    out.width = e.width;
    return out;
}

struct BreakCase {
    std::string name;
    std::string text;
    std::optional<float> max_width;
    std::vector<std::string> lines;
};

class GameBreaks : public testing::TestWithParam<BreakCase> {};

// AfterTheLastSpaceThatFits, traced with a maximum of 30: "aaa " takes 22, the first b makes 28
// and the second 34, so the line ends at the space, which is dropped. With no space to break at,
// as in "aaaaaaa" at 20, the line ends after the three characters that take 18.
TEST_P(GameBreaks, FollowTheGamesRule) {
    EXPECT_EQ(game_lines(GetParam().text, GetParam().max_width).lines, GetParam().lines);
}

// At size 12 "a" advances 6 pixels, a space 4: "aaa bbb" is 40 wide.
INSTANTIATE_TEST_SUITE_P(
    Layout, GameBreaks,
    testing::Values(BreakCase{"NoMaximum", "aaa bbb", std::nullopt, {"aaa bbb"}},
                    BreakCase{"FitsExactly", "aaa bbb", 40.0f, {"aaa bbb"}},
                    BreakCase{
                        "AfterTheLastSpaceThatFits", "aaa bbb ccc", 30.0f, {"aaa", "bbb", "ccc"}},
                    BreakCase{"TheSpaceThatOverflowsIsDropped", "aaaaa bb", 30.0f, {"aaaaa", "bb"}},
                    BreakCase{"EarlierSpacesStay", "a  aaa", 20.0f, {"a ", "aaa"}},
                    BreakCase{"ALongWordBreaksWhereItMust", "aaaaaaa", 20.0f, {"aaa", "aaa", "a"}},
                    BreakCase{"EveryCharacterStaysOnce", "ab", 0.0f, {"a", "b"}},
                    BreakCase{"NewlineAlwaysBreaks", "a\nb", 1000.0f, {"a", "b"}},
                    BreakCase{"EmptyLinesStay", "a\n\nb", std::nullopt, {"a", "", "b"}},
                    BreakCase{"ABreakAtTheEndAddsNoLine", "a\n", std::nullopt, {"a"}},
                    BreakCase{"NothingIsOneLine", "", std::nullopt, {""}},
                    BreakCase{"ControlsTakeNoRoom",
                              "a\tb\x01"
                              "c",
                              18.0f,
                              {"abc"}},
                    BreakCase{"BoldWidensTheLine", "\u00a7laaa bbb", 28.0f, {"aaa", "bbb"}}),
    [](const testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

TEST(GameLayout, PensStayOnTheHalfPixelGrid) {
    // A Unifont "\u0416" advances 4.5 design pixels, a bold one 5; a bold space 5.
    const GameLines g = game_lines("\u0416a\u00a7l\u0416 a", std::nullopt);
    // Steps in half pixels: 9 for the first letter, 12 for the a, then in bold 10 for the letter,
    // 10 for the space and 14 for the a, which ends at 55.
    EXPECT_EQ(g.pens, (std::vector<std::int64_t>{0, 9, 21, 31, 41}));
    EXPECT_EQ(g.width, 55);
}

// No maximum is given, so the widest line sets the room: "aa" stays at 0 and just the second line
// moves.
TEST(GameLayout, AlignsByWholeDesignPixels) {
    // Lines of 24 and 18 half pixels: 12 and 9 design pixels, so 3 design pixels of room.
    EXPECT_EQ(game_lines("aa\n\u0416\u0416", std::nullopt, TextAlign::Right).pens,
              (std::vector<std::int64_t>{0, 12, 6, 15}));
    // Half of 3 is 1.5, cut to 1 design pixel, so the second line starts at 2 half pixels. Keeping
    // the fraction would start it at 3.
    EXPECT_EQ(game_lines("aa\n\u0416\u0416", std::nullopt, TextAlign::Center).pens,
              (std::vector<std::int64_t>{0, 12, 2, 11}));
}

}  // namespace
}  // namespace vorlet
