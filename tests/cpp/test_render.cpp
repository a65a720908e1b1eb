/*
 * Checks the drawing code from the bottom up: number conversion and single-pixel blending first,
 * then canvas allocation and clipped blits, then whole texts rendered with the built-in faces, and
 * last the walk that hands glyphs and strokes to a sink. Expected values are worked out by hand or
 * built from simpler pieces already checked, such as blend_pixel for the blit or a rasterized
 * bitmap for the renderer. The tests that need fonts all draw on one shared font system, while
 * canvases, renderers and caches are made afresh in each test. Numbers such as rows 2 to 8 for an
 * "A" at size 12 hold only for those faces, so a change of font data means working them out again.
 */
#include "draw/pipeline.h"
#include "draw/pipeline_detail.h"
#include "draw/render.h"
#include "shared_fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlet {
namespace {

using detail::blend_pixel;
using detail::blit_coverage;
using detail::glyph_origin;
using detail::whole;

// Colours are packed with red in the lowest byte and alpha in the highest, so 0xFF302010 is red
// 0x10, green 0x20, blue 0x30, opaque. White hides a swapped channel, which is why some cases use
// uneven colours.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// NaN is unequal even to itself, so tests either check the integer it is turned into or ask
// std::isnan.
const float kNaN = std::nanf("");

// Passes the largest possible limit so that the size of the test machine plays no part. If
// creation still fails, std::get throws std::bad_variant_access and the test fails there instead
// of going on without a canvas.
Canvas make_canvas(std::size_t width, std::size_t height) {
    auto created = Canvas::create(width, height, UINT64_MAX);
    return std::get<Canvas>(std::move(created));
}

// Copies the four channel bytes into an array so that one assertion compares a whole pixel and
// prints all of it on failure. The coordinates must lie on the canvas.
std::array<std::uint8_t, 4> at(const Canvas& canvas, std::size_t px, std::size_t py) {
    const std::uint8_t* p = canvas.pixel(px, py);
    return {p[0], p[1], p[2], p[3]};
}

// --- Free functions: no fonts needed. ---

struct WholeCase {
    float in;
    std::int32_t out;
    // GoogleTest finds PrintTo by argument-dependent lookup and uses it to describe the parameter
    // in its output; without it the struct would be shown as raw bytes.
    friend void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.in; }
};

class Whole : public testing::TestWithParam<WholeCase> {};

TEST_P(Whole, TruncatesTowardZeroAndSaturates) {
    EXPECT_EQ(whole(GetParam().in), GetParam().out);
}

// The values sit on both sides of the int32 range. 2147483520 is the largest float below 2^31,
// where neighbouring floats are 128 apart, so it must convert exactly, while 2147483648 is the
// first to saturate. Converting an out-of-range float or a NaN with a plain cast is undefined
// behaviour in C++, so these results have to come from explicit checks.
INSTANTIATE_TEST_SUITE_P(
    Render, Whole,
    testing::Values(WholeCase{3.9f, 3}, WholeCase{-0.5f, 0}, WholeCase{-3.9f, -3},
                    WholeCase{2147483520.0f, 2147483520}, WholeCase{2147483648.0f, INT32_MAX},
                    WholeCase{1e30f, INT32_MAX}, WholeCase{INFINITY, INT32_MAX},
                    WholeCase{-2147483648.0f, INT32_MIN}, WholeCase{-1e30f, INT32_MIN},
                    WholeCase{-INFINITY, INT32_MIN}, WholeCase{kNaN, 0}));

// The top row is the baseline minus the box height minus the box's lowest row: 9 - 7 - 0 = 2 for
// the first glyph and 9 - 9 + 2 = 2 for the one reaching two rows below the baseline.
TEST(GlyphOrigin, DropsThePenFractionAndHangsTheBoxFromTheBaseline) {
    const GlyphMetrics a{5, 7, 6.0f, 0, 0};
    EXPECT_EQ(glyph_origin(a, 0.0f, 9.0f).left, 0);
    EXPECT_EQ(glyph_origin(a, 0.0f, 9.0f).top, 2);
    EXPECT_EQ(glyph_origin(a, 3.9f, 9.0f).left, 3);
    EXPECT_EQ(glyph_origin(a, -0.5f, 9.0f).left, 0);
    const GlyphMetrics descender{4, 9, 5.0f, -1, -2};
    // The glyph's own left offset of -1 is added to the pen: 10 - 1 = 9.
    EXPECT_EQ(glyph_origin(descender, 10.0f, 9.0f).left, 9);
    EXPECT_EQ(glyph_origin(descender, 10.0f, 9.0f).top, 2);
    EXPECT_EQ(glyph_origin(a, kNaN, kNaN).left, 0);
    // A NaN baseline gives row 0, not -7, so the height has to be subtracted in floating point
    // before the conversion to an integer.
    EXPECT_EQ(glyph_origin(a, kNaN, kNaN).top, 0);
    EXPECT_EQ(glyph_origin(a, 1e30f, -1e30f).left, INT32_MAX);
    EXPECT_EQ(glyph_origin(a, 1e30f, -1e30f).top, INT32_MIN);
}

struct BlendCase {
    // Also becomes part of the test's name through the lambda at the instantiation, so it must be
    // unique within the suite and hold only letters, digits and underscores.
    std::string name;
    std::array<std::uint8_t, 4> before;
    std::uint8_t coverage;
    std::uint32_t rgba;
    std::array<std::uint8_t, 4> after;
    friend void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
};

class Blend : public testing::TestWithParam<BlendCase> {};

TEST_P(Blend, StraightAlphaSourceOver) {
    const BlendCase& c = GetParam();
    // Works on a copy because blend_pixel changes the pixel in place and the parameter is const.
    std::array<std::uint8_t, 4> px = c.before;
    blend_pixel(px.data(), c.coverage, c.rgba);
    EXPECT_EQ(px, c.after);
}

// Colour channels are stored unmultiplied: half coverage of white on nothing gives 255, 255, 255
// with alpha 128, not 128 in all four. Over opaque 63 the sum is 128 + 63 * 127 / 255 = 159.4, cut
// to 159. ChannelsStopAt255 blends onto a nearly transparent white pixel, where dividing by the
// small resulting alpha must not push a channel past 255 and wrap it round to a dark value.
INSTANTIATE_TEST_SUITE_P(
    Render, Blend,
    testing::Values(
        BlendCase{"FullOnTransparent", {0, 0, 0, 0}, 255, kWhite, {255, 255, 255, 255}},
        BlendCase{"HalfOnTransparent", {0, 0, 0, 0}, 128, kWhite, {255, 255, 255, 128}},
        BlendCase{"HalfOverOpaqueShadow", {63, 63, 63, 255}, 128, kWhite, {159, 159, 159, 255}},
        BlendCase{"ChannelsStopAt255", {255, 255, 255, 1}, 100, kWhite, {255, 255, 255, 100}},
        BlendCase{"ChannelOrderIsRgba", {0, 0, 0, 0}, 255, 0xFF302010u, {0x10, 0x20, 0x30, 255}},
        BlendCase{"ColourAlphaScalesCoverage", {0, 0, 0, 0}, 255, 0x800000FFu, {255, 0, 0, 128}},
        BlendCase{"FullCoverReplaces", {10, 20, 30, 200}, 255, 0xFF000000u, {0, 0, 0, 255}}),
    [](const testing::TestParamInfo<BlendCase>& info) { return info.param.name; });

struct CanvasCase {
    std::string name;
    std::size_t width, height;
    std::uint64_t limit;
    // Empty means that creation must succeed.
    std::optional<CanvasErrorKind> error;
    std::uint64_t available = UINT64_MAX;  // what is left besides the physical limit
    friend void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.name; }
};

class CanvasSize : public testing::TestWithParam<CanvasCase> {};

TEST_P(CanvasSize, RefusesWhatCannotBeHeld) {
    const CanvasCase& c = GetParam();
    // Both limits are given explicitly, so the outcome depends on the case alone and not on the
    // memory of the machine running it.
    auto created = Canvas::create(c.width, c.height, MemoryLimits{c.limit, c.available});
    if (!c.error) {
        ASSERT_TRUE(std::holds_alternative<Canvas>(created));
        const Canvas& canvas = std::get<Canvas>(created);
        EXPECT_EQ(canvas.width(), c.width);
        EXPECT_EQ(canvas.height(), c.height);
        // This product cannot wrap, since the cases whose size overflows expect an error and never
        // get here.
        EXPECT_EQ(canvas.size_bytes(), c.width * c.height * 4);
        // A new canvas must be fully transparent: blending reads the destination, so leftover
        // bytes would show up in the drawing. ASSERT stops at the first wrong byte instead of
        // reporting each one.
        for (std::size_t i = 0; i < canvas.size_bytes(); ++i) ASSERT_EQ(canvas.data()[i], 0);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CanvasError>(created));
    EXPECT_EQ(std::get<CanvasError>(created).kind, *c.error);
}

constexpr std::size_t kU32Max = 4294967295u;
constexpr std::uint64_t kNoLimit = UINT64_MAX;

// A 4x4 canvas takes 64 bytes, and a limit equal to the size is still accepted. (2^32 - 1) squared
// just fits in 64 bits and overflows only when multiplied by 4, so each multiplication needs its
// own check. 2^61 pixels make 2^63 bytes, which is already refused as overflow; one pixel fewer
// makes 2^63 - 4, which passes that check and fails on the physical limit instead. When both
// limits are exceeded, the physical one is reported.
INSTANTIATE_TEST_SUITE_P(
    Render, CanvasSize,
    testing::Values(
        CanvasCase{"Small", 16, 16, kNoLimit, {}}, CanvasCase{"ZeroWidth", 0, 16, kNoLimit, {}},
        CanvasCase{"ZeroHeight", 16, 0, kNoLimit, {}},
        CanvasCase{"ZeroTimesHugeHasNoBytes", 0, SIZE_MAX, 0, {}},
        CanvasCase{"AtTheLimit", 4, 4, 64, {}},
        CanvasCase{"OneByteOverTheLimit", 4, 4, 63, CanvasErrorKind::ExceedsPhysicalMemory},
        CanvasCase{"U32Squared", kU32Max, kU32Max, kNoLimit, CanvasErrorKind::CapacityOverflow},
        CanvasCase{"TimesFourWraps", SIZE_MAX / 2, 1, kNoLimit, CanvasErrorKind::CapacityOverflow},
        CanvasCase{"Exactly2To63", std::size_t{1} << 61, 1, kNoLimit,
                   CanvasErrorKind::CapacityOverflow},
        CanvasCase{"JustUnder2To63", (std::size_t{1} << 61) - 1, 1, std::uint64_t{1} << 40,
                   CanvasErrorKind::ExceedsPhysicalMemory},
        CanvasCase{"AtWhatIsAvailable", 4, 4, kNoLimit, {}, 64},
        CanvasCase{"OneByteOverWhatIsAvailable", 4, 4, kNoLimit,
                   CanvasErrorKind::ExceedsAvailableMemory, 63},
        CanvasCase{"PhysicalMemoryIsNamedFirst", 4, 4, 63, CanvasErrorKind::ExceedsPhysicalMemory,
                   10}),
    [](const testing::TestParamInfo<CanvasCase>& info) { return info.param.name; });

// Instantiated cases run as Render/CanvasSize, so this plain suite of the same name does not clash
// with them.
TEST(CanvasSize, MessagesNameTheProblem) {
    auto overflow = Canvas::create(kU32Max, kU32Max);
    ASSERT_TRUE(std::holds_alternative<CanvasError>(overflow));
    EXPECT_EQ(std::get<CanvasError>(overflow).message, "capacity overflow");

    // 200000 * 200000 * 4 is 160000000000 bytes. On a machine with that much memory the refusal
    // expected below would not come, and the test would try to allocate it all.
    if (physical_memory_bytes() >= 160000000000u) GTEST_SKIP() << "machine holds 160 GB";
    auto huge = Canvas::create(200000, 200000);
    ASSERT_TRUE(std::holds_alternative<CanvasError>(huge));
    EXPECT_EQ(std::get<CanvasError>(huge).kind, CanvasErrorKind::ExceedsPhysicalMemory);
    // Looks only for the fixed beginning of the message, because the figure for physical memory
    // differs from machine to machine.
    EXPECT_NE(std::get<CanvasError>(huge).message.find(
                  "canvas of 160000000000 bytes exceeds physical memory"),
              std::string::npos);
}

TEST(CanvasSize, AvailableMemoryMessageNamesBothFigures) {
    auto refused = Canvas::create(4, 4, MemoryLimits{kNoLimit, 63});
    ASSERT_TRUE(std::holds_alternative<CanvasError>(refused));
    EXPECT_EQ(std::get<CanvasError>(refused).message,
              "canvas of 64 bytes exceeds available memory (63 bytes)");
}

TEST(MemoryLimits, SmallAllocationsAreNotWorthReadingTheLimitsFor) {
    // Just below the threshold both limits are reported as unlimited; at the threshold itself the
    // real figures are read. Available memory changes while the test runs, so it is only compared
    // with the physical amount.
    const MemoryLimits small = MemoryLimits::for_allocation(MemoryLimits::kUnchecked - 1);
    EXPECT_EQ(small.physical, UINT64_MAX);
    EXPECT_EQ(small.available, UINT64_MAX);
    const MemoryLimits large = MemoryLimits::for_allocation(MemoryLimits::kUnchecked);
    EXPECT_EQ(large.physical, physical_memory_bytes());
    EXPECT_LE(large.available, large.physical);
}

struct RefusalCase {
    std::string name;
    std::string_view what;
    std::uint64_t bytes;
    MemoryLimits limits;
    std::optional<CanvasErrorKind> kind;
    std::string message;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesWhatWasRefusedAndTheLimitItExceeds) {
    const RefusalCase& c = GetParam();
    const std::optional<CanvasError> refused = refusal(c.what, c.bytes, c.limits);
    // Compares the presence of a refusal first, as a fatal check, so that the dereferences of both
    // optionals below are valid.
    ASSERT_EQ(refused.has_value(), c.kind.has_value());
    if (!refused) return;
    EXPECT_EQ(refused->kind, *c.kind);
    EXPECT_EQ(refused->message, c.message);
}

// The first case has a size equal to both limits and must pass. In the second, 64 bytes exceed
// both 63 and 10, and the message must name the physical limit.
INSTANTIATE_TEST_SUITE_P(
    Render, Refusal,
    testing::Values(RefusalCase{"FitsBoth", "canvas", 64, {64, 64}, {}, ""},
                    RefusalCase{"PhysicalMemoryFirst",
                                "picture",
                                64,
                                {63, 10},
                                CanvasErrorKind::ExceedsPhysicalMemory,
                                "picture of 64 bytes exceeds physical memory (63 bytes)"},
                    RefusalCase{"AvailableMemory",
                                "copy",
                                64,
                                {kNoLimit, 63},
                                CanvasErrorKind::ExceedsAvailableMemory,
                                "copy of 64 bytes exceeds available memory (63 bytes)"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Takes the held bytes off each limit separately: 100 - 60 = 40, while 50 - 60 stops at 0. An
// unsigned wrap would instead turn exhausted memory into an almost unlimited amount.
TEST(MemoryLimits, WhatIsLeftWhileBytesAreHeldStopsAtZero) {
    const MemoryLimits left = MemoryLimits{100, 50}.less(60);
    EXPECT_EQ(left.physical, 40u);
    EXPECT_EQ(left.available, 0u);
}

// The blit's shortcuts (opaque source, transparent destination) agree with blend_pixel for
// every coverage over every kind of destination pixel.
TEST(Blit, AgreesWithBlendPixelEverywhere) {
    // The second pixel is transparent but has colour bytes; it shows that a skipped pixel keeps
    // them and that a drawn one does not mix them in.
    const std::array<std::array<std::uint8_t, 4>, 5> destinations{
        {{0, 0, 0, 0}, {9, 8, 7, 0}, {63, 63, 63, 255}, {255, 255, 255, 1}, {10, 200, 30, 77}}};
    for (const std::uint32_t rgba : {kWhite, 0xFF302010u, 0x800000FFu, 0x01FFFFFFu}) {
        GlyphBitmap bitmap;
        bitmap.metrics = {256, 1, 0.0f, 0, 0};
        // Column px gets coverage px, so a single blit runs through all 256 values. The counter is
        // an int because a uint8_t would wrap to 0 and never reach 256.
        for (int cv = 0; cv < 256; ++cv) bitmap.coverage.push_back(static_cast<std::uint8_t>(cv));
        for (const auto& before : destinations) {
            Canvas canvas = make_canvas(256, 1);
            for (std::size_t px = 0; px < 256; ++px)
                std::copy_n(before.data(), 4, canvas.pixel(px, 0));
            blit_coverage(canvas, bitmap, 0, 0, rgba);
            for (std::uint32_t cv = 0; cv < 256; ++cv) {
                std::array<std::uint8_t, 4> expected = before;
                // Coverage times colour alpha below 255 comes to less than one alpha step, and the
                // blit must leave such a pixel untouched. For the colour with alpha 128, coverage
                // 1 gives 128 and is skipped while coverage 2 gives 256 and is blended; with alpha
                // 1 only coverage 255 draws.
                if (cv * (rgba >> 24) >= 255)
                    blend_pixel(expected.data(), static_cast<std::uint8_t>(cv), rgba);
                ASSERT_EQ(at(canvas, cv, 0), expected) << "coverage " << cv << " colour " << rgba;
            }
        }
    }
}

// A 3x2 fully covered bitmap blitted onto a 4x4 canvas; '#' marks a drawn pixel.
struct ClipCase {
    std::string name;
    std::int32_t left, top;
    // One string for each canvas row from the top, one character for each column.
    std::array<const char*, 4> mask;
    friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
};

class Clip : public testing::TestWithParam<ClipCase> {};

TEST_P(Clip, DrawsOnlyWhatLandsOnTheCanvas) {
    const ClipCase& c = GetParam();
    Canvas canvas = make_canvas(4, 4);
    const GlyphBitmap bitmap{{3, 2, 3.0f, 0, 0}, std::vector<std::uint8_t>(6, 255)};
    blit_coverage(canvas, bitmap, c.left, c.top, kWhite);
    for (std::size_t py = 0; py < 4; ++py) {
        for (std::size_t px = 0; px < 4; ++px) {
            // Opaque white has 255 in all four bytes and an untouched pixel has 0 in all four, so
            // one value describes the entire pixel.
            const std::uint8_t want = c.mask[py][px] == '#' ? 255 : 0;
            EXPECT_EQ(at(canvas, px, py), (std::array<std::uint8_t, 4>{want, want, want, want}))
                << "pixel " << px << "," << py;
        }
    }
}

constexpr std::array<const char*, 4> kBlank{"....", "....", "....", "...."};

// At left -1 bitmap columns 1 and 2 land on canvas columns 0 and 1; at left -3 the three columns
// cover -3 to -1 and nothing lands. The cases near INT32_MAX and INT32_MIN exist because adding
// the bitmap's width or height to such an origin does not fit in 32 bits, so the clipping has to
// be computed in a wider type or by another route.
INSTANTIATE_TEST_SUITE_P(
    Render, Clip,
    testing::Values(ClipCase{"Inside", 1, 1, {"....", ".###", ".###", "...."}},
                    ClipCase{"LeftEdge", -1, 0, {"##..", "##..", "....", "...."}},
                    ClipCase{"RightEdge", 2, 0, {"..##", "..##", "....", "...."}},
                    ClipCase{"TopEdge", 0, -1, {"###.", "....", "....", "...."}},
                    ClipCase{"BottomEdge", 0, 3, {"....", "....", "....", "###."}},
                    ClipCase{"Corner", -2, -1, {"#...", "....", "....", "...."}},
                    ClipCase{"WhollyLeft", -3, 0, kBlank}, ClipCase{"WhollyRight", 4, 0, kBlank},
                    ClipCase{"WhollyAbove", 0, -2, kBlank}, ClipCase{"WhollyBelow", 0, 4, kBlank},
                    ClipCase{"NearInt32Max", INT32_MAX - 1, INT32_MAX - 1, kBlank},
                    ClipCase{"Int32Max", INT32_MAX, INT32_MAX, kBlank},
                    ClipCase{"Int32Min", INT32_MIN, INT32_MIN, kBlank}),
    [](const testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

TEST(Blit, EmptyCanvasesTakeNothing) {
    const GlyphBitmap bitmap{{3, 2, 3.0f, 0, 0}, std::vector<std::uint8_t>(6, 255)};
    // A canvas with one zero side still has a nonzero other side, so clipping has to look at both
    // before it touches a pixel.
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 4}, {4, 0}, {0, 0}}) {
        Canvas canvas = make_canvas(w, h);
        blit_coverage(canvas, bitmap, 0, 0, kWhite);
        EXPECT_EQ(canvas.size_bytes(), 0u);
    }
}

// The colour has alpha 1, so the product equals the coverage: 254 falls just short and leaves the
// pixel alone, 255 gives exactly one step of alpha.
TEST(Blit, SkipsPixelsWhoseCoverageTimesAlphaIsBelow255) {
    Canvas canvas = make_canvas(4, 1);
    // Blending coverage 0 onto a transparent pixel would divide by a zero alpha.
    const GlyphBitmap bitmap{{4, 1, 4.0f, 0, 0}, {0, 254, 255, 1}};
    blit_coverage(canvas, bitmap, 0, 0, 0x01FFFFFFu);
    EXPECT_EQ(at(canvas, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(canvas, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(canvas, 2, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 1}));
    EXPECT_EQ(at(canvas, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

// Grey 63 is laid down opaque, then white at coverage 128 goes over it: 128 + 63 * 127 / 255 is
// cut to 159. In the opposite order the opaque grey would wipe out the white, so the order of
// drawing matters.
TEST(Blit, LaterGlyphsBlendOverEarlierOnes) {
    Canvas canvas = make_canvas(1, 1);
    blit_coverage(canvas, {{1, 1, 1.0f, 0, 0}, {255}}, 0, 0, 0xFF3F3F3Fu);
    blit_coverage(canvas, {{1, 1, 1.0f, 0, 0}, {128}}, 0, 0, kWhite);
    EXPECT_EQ(at(canvas, 0, 0), (std::array<std::uint8_t, 4>{159, 159, 159, 255}));
}

// --- With the built-in faces. ---

const FontSystem& fonts() {
    return testing_support::shared_fonts();
}

SoftwareRenderer make_renderer(std::size_t width, std::size_t height) {
    auto created = SoftwareRenderer::create(fonts(), width, height);
    return std::get<SoftwareRenderer>(std::move(created));
}

// The 2.0f is the line spacing, added to the font size to get from one baseline to the next: 12 +
// 2 = 14 rows at size 12, and 18 at size 16. The positions expected below depend on it.
LayoutSettings settings(float size, std::optional<float> max_width = std::nullopt,
                        bool shadow = false) {
    return LayoutSettings{max_width, size, 2.0f, shadow, TextAlign::Left};
}

// Draws the text as a single span with default style and no colour of its own, which comes out
// white. EXPECT is used because GoogleTest's fatal ASSERT macros work only in functions returning
// void. The renderer gives up its canvas at the end and is not used again.
Canvas render_text(const std::string& text, std::size_t width, std::size_t height,
                   const LayoutSettings& s) {
    SoftwareRenderer renderer = make_renderer(width, height);
    EXPECT_TRUE(TextRenderContext(fonts()).render(renderer, Vorlet{{Span{text, {}, {}}}}, s, 0, 0));
    return std::move(renderer).take_buffer();
}

// Both ends are included, so a box 5 wide starting at 0 is passed as 0 to 4.
bool in_box(std::size_t px, std::size_t py, std::size_t left, std::size_t top, std::size_t right,
            std::size_t bottom) {
    return px >= left && px <= right && py >= top && py <= bottom;
}

TEST(SoftwareRenderer, WhiteGlyphAlphaIsItsCoverage) {
    const Canvas canvas = render_text("A", 16, 16, settings(12));
    const GlyphBitmap a = fonts().rasterize('A', FontStyle::Regular, 12);
    // The box and the row stride of 5 used below are fixed numbers, so the test stops here if the
    // built-in "A" has other dimensions.
    ASSERT_EQ(a.metrics.width, 5u);
    ASSERT_EQ(a.metrics.height, 7u);
    int inked = 0;
    for (std::size_t py = 0; py < 16; ++py) {
        for (std::size_t px = 0; px < 16; ++px) {
            std::array<std::uint8_t, 4> want{0, 0, 0, 0};
            // At size 12 the baseline is row 9, so the 7 rows of the box are 2 to 8.
            if (in_box(px, py, 0, 2, 4, 8)) {
                const std::uint8_t cv = a.coverage[(py - 2) * 5 + px];
                // A pixel inside the box with coverage 0 stays all zero; it does not become white
                // with alpha 0.
                if (cv != 0) {
                    want = {255, 255, 255, cv};
                    ++inked;
                }
            }
            ASSERT_EQ(at(canvas, px, py), want) << "pixel " << px << "," << py;
        }
    }
    // Without this the loop would also pass for a glyph with no ink at all.
    EXPECT_GT(inked, 0);
}

TEST(SoftwareRenderer, ShadowSitsOneAndAHalfDownRightTruncated) {
    const Canvas canvas = render_text("A", 16, 16, settings(12, {}, true));
    const GlyphBitmap a = fonts().rasterize('A', FontStyle::Regular, 12);
    int shadow_only = 0;
    for (std::size_t py = 0; py < 16; ++py) {
        for (std::size_t px = 0; px < 16; ++px) {
            const auto got = at(canvas, px, py);
            // The box test has to come first: outside the box the unsigned index would wrap and
            // read beyond the bitmap. The same holds for the shadow below.
            const bool glyph = in_box(px, py, 0, 2, 4, 8) && a.coverage[(py - 2) * 5 + px] != 0;
            // At size 12 the shadow is offset by 1.5 both ways. The left edge 0 + 1.5 is cut to 1
            // and the top 9 + 1.5 - 7 = 3.5 to 3, so its box is the glyph's moved by one pixel.
            const bool shadow =
                in_box(px, py, 1, 3, 5, 9) && a.coverage[(py - 3) * 5 + px - 1] != 0;
            if (!glyph && !shadow) {
                ASSERT_EQ(got, (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << px << "," << py;
            } else if (!glyph) {
                // White's shadow has each channel divided by four, 255 / 4 = 63, and stays opaque,
                // so its alpha is the bitmap's coverage. Pixels under the glyph itself are not
                // compared here, as they mix both colours.
                const std::uint8_t cv = a.coverage[(py - 3) * 5 + px - 1];
                ASSERT_EQ(got, (std::array<std::uint8_t, 4>{63, 63, 63, cv})) << px << "," << py;
                ++shadow_only;
            }
        }
    }
    EXPECT_GT(shadow_only, 0);
}

// A width of 10 leaves room for one "A" on a line, so three letters make three lines. Rows count
// as inked if any pixel has alpha, and the full list is compared, which also catches ink between
// the lines.
TEST(SoftwareRenderer, WrappedLinesSit14RowsApart) {
    const Canvas canvas = render_text("AAA", 16, 48, settings(12, 10.0f));
    std::vector<std::size_t> inked_rows;
    for (std::size_t py = 0; py < 48; ++py) {
        for (std::size_t px = 0; px < 16; ++px) {
            if (at(canvas, px, py)[3] != 0) {
                inked_rows.push_back(py);
                break;
            }
        }
    }
    // Baselines 9, 23 and 37; the glyph box ends on the row above each.
    std::vector<std::size_t> want;
    for (std::size_t base : {9u, 23u, 37u}) {
        // The box is 7 rows high, so baseline 9 gives rows 2 to 8 and baseline 23 gives rows 16 to
        // 22.
        for (std::size_t r = base - 7; r < base; ++r) want.push_back(r);
    }
    EXPECT_EQ(inked_rows, want);
}

class BlankCharacter : public testing::TestWithParam<char32_t> {};

TEST_P(BlankCharacter, DrawsNothing) {
    SoftwareRenderer renderer = make_renderer(16, 16);
    // Drawing nothing still counts as success; a false here would make TextRenderContext stop in
    // the middle of a text.
    EXPECT_TRUE(renderer.render_glyph(GetParam(), kWhite, FontStyle::Regular, 0, 9, 12));
    const Canvas& canvas = renderer.canvas();
    for (std::size_t i = 0; i < canvas.size_bytes(); ++i) ASSERT_EQ(canvas.data()[i], 0);
}

// U+00A0 is drawn from its glyph, which is blank.
INSTANTIATE_TEST_SUITE_P(Render, BlankCharacter,
                         testing::Values(U' ', U'\n', U'\t', U'\0', char32_t{0x7F}, char32_t{0x80},
                                         char32_t{0x9F}, char32_t{0xA0}));

// A glyph drawn at (x, y) must equal the reference "A" at (0, 9) moved by (dx, dy), or nothing.
struct PlaceCase {
    std::string name;
    float x, y;
    // Empty means that nothing of the glyph lands on the canvas, yet the call still returns true.
    std::optional<std::pair<int, int>> shift;
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

class Placement : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, ClipsAgainstEveryEdge) {
    const PlaceCase& c = GetParam();
    SoftwareRenderer reference = make_renderer(16, 16);
    reference.render_glyph('A', kWhite, FontStyle::Regular, 0, 9, 12);
    SoftwareRenderer moved = make_renderer(16, 16);
    EXPECT_TRUE(moved.render_glyph('A', kWhite, FontStyle::Regular, c.x, c.y, 12));
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            std::array<std::uint8_t, 4> want{0, 0, 0, 0};
            if (c.shift) {
                // Looks up where this pixel came from in the reference. A source outside the
                // reference canvas counts as transparent, since the whole "A" lies within it.
                const int sx = px - c.shift->first, sy = py - c.shift->second;
                if (sx >= 0 && sx < 16 && sy >= 0 && sy < 16) want = at(reference.canvas(), sx, sy);
            }
            ASSERT_EQ(at(moved.canvas(), px, py), want) << "pixel " << px << "," << py;
        }
    }
}

// Shifts are relative to the reference box, whose top is row 2. A baseline of 4 puts the top at 4
// - 7 = -3, a shift of -5; a baseline of 21 puts it at 14, a shift of 12 that leaves only rows 14
// and 15 visible. A NaN baseline puts the top at row 0, hence -2.
INSTANTIATE_TEST_SUITE_P(
    Render, Placement,
    testing::Values(PlaceCase{"Origin", 0, 9, std::pair{0, 0}},
                    PlaceCase{"FractionDropped", 3.9f, 9.5f, std::pair{3, 0}},
                    PlaceCase{"NegativeFractionToZero", -0.5f, 9, std::pair{0, 0}},
                    PlaceCase{"NegativePen", -2, 9, std::pair{-2, 0}},
                    PlaceCase{"RightEdge", 13, 9, std::pair{13, 0}},
                    PlaceCase{"TopEdge", 0, 4, std::pair{0, -5}},
                    PlaceCase{"BottomEdge", 0, 21, std::pair{0, 12}},
                    PlaceCase{"BelowLastRow", 0, 30, std::nullopt},
                    PlaceCase{"PastRightEdge", 16, 9, std::nullopt},
                    PlaceCase{"HugeX", 1e30f, 9, std::nullopt},
                    PlaceCase{"HugeNegativeX", -1e30f, 9, std::nullopt},
                    PlaceCase{"HugeY", 0, 1e30f, std::nullopt},
                    PlaceCase{"HugeNegativeY", 0, -1e30f, std::nullopt},
                    PlaceCase{"NaNX", kNaN, 9, std::pair{0, 0}},
                    PlaceCase{"NaNYPutsTheBoxTopAtRow0", 0, kNaN, std::pair{0, -2}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

// Uses wrapped-free text with a shadow, so several glyphs and both passes meet a canvas without
// pixels. The nonzero side must still be reported as requested.
TEST(SoftwareRenderer, EmptyCanvasDrawsNothing) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 16}, {16, 0}}) {
        const Canvas canvas = render_text("AAA", w, h, settings(12, {}, true));
        EXPECT_EQ(canvas.width(), w);
        EXPECT_EQ(canvas.height(), h);
        EXPECT_EQ(canvas.size_bytes(), 0u);
    }
}

TEST(SoftwareRenderer, CreateReportsCanvasErrors) {
    auto overflow = SoftwareRenderer::create(fonts(), kU32Max, kU32Max);
    ASSERT_TRUE(std::holds_alternative<CanvasError>(overflow));
    EXPECT_EQ(std::get<CanvasError>(overflow).kind, CanvasErrorKind::CapacityOverflow);

    if (physical_memory_bytes() >= 160000000000u) GTEST_SKIP() << "machine holds 160 GB";
    auto huge = SoftwareRenderer::create(fonts(), 200000, 200000);
    ASSERT_TRUE(std::holds_alternative<CanvasError>(huge));
    EXPECT_EQ(std::get<CanvasError>(huge).kind, CanvasErrorKind::ExceedsPhysicalMemory);
}

// Glyphs whose box misses the canvas cost a box, never a bitmap; the rest are rasterized once
// per (face, glyph, size) and give the same pixels as a bitmap made afresh.
TEST(GlyphCache, RasterizesOnlyWhatLandsAndOnlyOnce) {
    Canvas canvas = make_canvas(16, 16);
    GlyphCache cache(fonts());
    Painter painter(canvas, cache);
    // At size 16000 the baseline is 12000 and the box begins far below a canvas of 16 rows. Its
    // bitmap would be huge, which makes this the case where settling for the box saves the most.
    painter.glyph('W', FontStyle::Regular, kWhite, 0, 16000 * 0.75f, 16000);
    painter.glyph('A', FontStyle::Regular, kWhite, 17, 9, 12);   // right of it
    // The box is 5 wide, so from -6 it ends at column -2.
    painter.glyph('A', FontStyle::Regular, kWhite, -6, 9, 12);   // left of it
    painter.glyph('A', FontStyle::Regular, kWhite, 0, 100, 12);  // below it
    // Looking up a glyph does not rasterize it, so find can be used here to inspect the cache
    // without changing the answer.
    EXPECT_FALSE(cache.find('W', FontStyle::Regular, 16000).rasterized);
    EXPECT_FALSE(cache.find('A', FontStyle::Regular, 12).rasterized);
    for (std::size_t i = 0; i < canvas.size_bytes(); ++i) ASSERT_EQ(canvas.data()[i], 0);

    painter.glyph('A', FontStyle::Regular, kWhite, 0, 9, 12);
    const GlyphCache::Glyph& a = cache.find('A', FontStyle::Regular, 12);
    EXPECT_TRUE(a.rasterized);
    EXPECT_EQ(a.coverage, fonts().rasterize('A', FontStyle::Regular, 12).coverage);
    // These two were never drawn. Had style or size been left out of the key, they would return
    // the entry rasterized above.
    EXPECT_FALSE(cache.find('A', FontStyle::Bold, 12).rasterized);        // another face
    EXPECT_FALSE(cache.find('A', FontStyle::Regular, 12.5f).rasterized);  // another size
}

TEST(SoftwareRenderer, TakeBufferHandsTheCanvasOver) {
    SoftwareRenderer renderer = make_renderer(16, 16);
    renderer.render_glyph('A', kWhite, FontStyle::Regular, 0, 9, 12);
    // The address is taken before the canvas is handed over, to be compared with the address held
    // by the new owner.
    const std::uint8_t* pixels = renderer.canvas().data();
    const Canvas taken = std::move(renderer).take_buffer();
    EXPECT_EQ(taken.data(), pixels);  // moved, not copied
    EXPECT_EQ(taken.width(), 16u);
    EXPECT_EQ(taken.height(), 16u);
}

struct Call {
    char32_t ch;
    std::uint32_t rgba;
    FontStyle style;
    float x, y, size;
    // Compares every field exactly, floats included, so expected positions must be values that a
    // float holds without rounding.
    friend bool operator==(const Call&, const Call&) = default;
};

// Stands in for a real renderer: it notes each call and draws nothing, so tests see exactly what
// TextRenderContext passes on, before any truncation to pixels.
class Recorder final : public TextRenderer {
  public:
    // fail_at counts calls from zero. The default never fails: SIZE_MAX + 1 wraps to 0, and the
    // count is at least 1 by the time it is compared.
    explicit Recorder(std::size_t fail_at = SIZE_MAX) : fail_at_(fail_at) {}
    bool render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x, float y,
                      float size) override {
        // Recorded before the result is decided, so the failing call is in the list too.
        calls.push_back({ch, rgba, style, x, y, size});
        return calls.size() != fail_at_ + 1;
    }
    std::vector<Call> calls;

  private:
    std::size_t fail_at_;
};

// Each shadow comes right before its own glyph, so that the glyph covers it. Shadow channels are
// divided by four and cut: 200, 100, 7 become 50, 25, 1, or 0xFF011932. At size 16 the first
// baseline is 2 + 12 = 14 and the next is 18 lower at 32, with shadows 2 further right and down.
// The line break produces no call.
TEST(TextRenderContext, PassesGlyphsInLayoutOrderWithShadowColours) {
    const Vorlet text{{Span{"A", TextColor::rgb(200, 100, 7), Style{.bold = true}},
                       Span{"\nA", std::nullopt, {}}}};
    Recorder recorder;
    EXPECT_TRUE(TextRenderContext(fonts()).render(recorder, text, settings(16, {}, true), 1, 2));
    const std::vector<Call> want{
        {'A', 0xFF011932u, FontStyle::Bold, 3, 16, 16},
        {'A', 0xFF0764C8u, FontStyle::Bold, 1, 14, 16},
        {'A', 0xFF3F3F3Fu, FontStyle::Regular, 3, 34, 16},
        {'A', 0xFFFFFFFFu, FontStyle::Regular, 1, 32, 16},
    };
    EXPECT_EQ(recorder.calls, want);
}

TEST(TextRenderContext, StopsAtTheFirstFailure) {
    Recorder recorder(1);
    EXPECT_FALSE(TextRenderContext(fonts()).render(recorder, Vorlet{{Span{"AAA", {}, {}}}},
                                                   settings(12), 0, 0));
    // With fail_at 1 the second call returns false; the third "A" must not be tried.
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST(TextRenderContext, PassesGlyphsAtNaNPositionsOn) {
    // The contract's rules leave truncating such a position to the renderer.
    LayoutSettings s = settings(12);
    // The spacing enters only from the second line on, so the first baseline stays 9 and the
    // second becomes NaN.
    s.line_spacing = kNaN;
    Recorder recorder;
    EXPECT_TRUE(
        TextRenderContext(fonts()).render(recorder, Vorlet{{Span{"A\nA", {}, {}}}}, s, 0, 0));
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].y, 9.0f);
    EXPECT_TRUE(std::isnan(recorder.calls[1].y));
}

// --- The walk of the drawing pipeline under a rule set of its own. ---

// Leaves out every 'x', shows 'b' as 'B' and strokes the advance of every glyph it draws.
struct TestRules {
    // A glyph refused here gets neither a mark nor strokes, but it keeps its place in the line:
    // the letter after "x" still starts at 16.
    bool places(const PlacedGlyph& p) const { return p.glyph.ch != U'x'; }
    char32_t character(const PlacedGlyph& p) const {
        return p.glyph.ch == U'b' ? U'B' : p.glyph.ch;
    }
    // Reports any number of rectangles through the callback; the walk adds the colour. Here it is
    // one rectangle from the pen to the end of the advance.
    template <class Stroke>
    void strokes(const PlacedGlyph& p, Stroke&& stroke) const {
        stroke(PixelRect{detail::whole(p.glyph.x), 0, detail::whole(p.end_x), 1});
    }
};

// Sink for the walk. Glyphs and strokes go into one list so that their relative order can be
// checked, and coordinates are cut to whole pixels for exact comparison. For a glyph x1 is unused
// and set to 0; vertical positions are not kept.
struct MarkLog {
    struct Entry {
        char32_t ch;  // 0 for a stroke
        std::uint32_t rgba;
        std::int64_t x0, x1;
        friend bool operator==(const Entry&, const Entry&) = default;
        friend void PrintTo(const Entry& e, std::ostream* os) {
            *os << "{U+" << std::hex << static_cast<std::uint32_t>(e.ch) << " " << e.rgba
                << std::dec << " " << e.x0 << ".." << e.x1 << "}";
        }
    };
    std::vector<Entry> entries;
    void glyph(char32_t ch, FontStyle, std::uint32_t rgba, float x, float, float) {
        entries.push_back({ch, rgba, detail::whole(x), 0});
    }
    void rect(const PixelRect& r, std::uint32_t rgba) { entries.push_back({0, rgba, r.x0, r.x1}); }
};

// Each letter gives four entries: shadow, the shadow's stroke, glyph, the glyph's stroke. The "x"
// gives none, yet "b" starts at 8 + 8 = 16 and is shown as "B". Its shadow starts at 18 and its
// stroke runs to 18 + 8 = 26. The blue value 8 divided by four gives the 02 in the shadow colour.
TEST(MarksWalk, EachPlacedGlyphThenItsStrokesInItsOwnColour) {
    const Vorlet text{{Span{"axb", TextColor::rgb(200, 100, 8), {}}}};
    MarkLog log;
    const LayoutExtent extent =
        for_each_mark(LayoutEngine(fonts()), text, settings(16, {}, true), 0, 0, TestRules{}, log);
    // At size 16 each of the three advances 8; shadows sit 2 pixels right.
    const std::uint32_t shadow = 0xFF021932u, glyph = 0xFF0864C8u;
    const std::vector<MarkLog::Entry> want{
        {'a', shadow, 2, 0},  {0, shadow, 2, 10},  {'a', glyph, 0, 0},  {0, glyph, 0, 8},
        {'B', shadow, 18, 0}, {0, shadow, 18, 26}, {'B', glyph, 16, 0}, {0, glyph, 16, 24},
    };
    EXPECT_EQ(log.entries, want);
    EXPECT_EQ(extent.lines, 1u);
}

}  // namespace
}  // namespace vorlet
