/*
 * Checks FontSystem on the built-in faces in two ways: against boxes, bitmaps and widths worked
 * out by hand from the font design, and against FreeType's own lookup and advances for every code
 * point. Most tests read one shared instance through fonts(), while the loading and cmap tests
 * build their own from builtin_bytes() after replacing or patching a face. The value of a
 * FontStyle doubles as an index into the names and the face bytes, so their order has to stay the
 * same everywhere. Advances and widths are compared exactly, without a tolerance.
 */
#include "glyphs/font_system.h"
#include "shared_fonts.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "embedded_fonts.h"

namespace vorlet {
namespace {

// NaN compares unequal to itself, so a result expected to be NaN has to be tested with std::isnan
// and not with EXPECT_EQ.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The odd-size tests and the comparison with FreeType run over this list, so a style that is not
// in it escapes both.
constexpr FontStyle all_styles[] = {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic,
                                    FontStyle::BoldItalic};

// Indexes by the enum's value, so the array has to follow the order of FontStyle. The results
// become test names, where GoogleTest allows only letters, digits and underscores.
std::string style_name(FontStyle s) {
    constexpr const char* names[] = {"regular", "bold", "italic", "bold_italic"};
    return names[static_cast<int>(s)];
}

const FontSystem& fonts() {
    return testing_support::shared_fonts();
}

// The span borrows the blob's bytes and copies nothing.
std::span<const std::uint8_t> blob_bytes(fonts::Blob b) {
    return {b.data, b.size};
}

// Slot i holds the face whose FontStyle has the value i, which is also the order from_memory
// takes. The array is returned by value, so a test can point one slot at other bytes without
// affecting the rest.
std::array<std::span<const std::uint8_t>, 4> builtin_bytes() {
    return {blob_bytes(fonts::regular()), blob_bytes(fonts::bold()), blob_bytes(fonts::italic()),
            blob_bytes(fonts::bold_italic())};
}

// --- Boxes ---------------------------------------------------------------------------------

struct BoxCase {
    const char* name;
    char32_t ch;
    FontStyle style;
    float size;
    // The box in whole pixels, with each edge rounded outwards. The em is 1200 units, so "A" at 16
    // px spans 500 * 16 / 1200 = 6.67 by 9.33 pixels and gets 7 by 10.
    std::size_t width, height;
    // Left and bottom edges relative to the origin, rounded down. The italic U+4E2D at 12 px runs
    // from -0.25 to 6.25, so xmin is -1 and the width is 7 - (-1) = 8.
    std::int32_t xmin, ymin;
    float advance;
};

class Boxes : public testing::TestWithParam<BoxCase> {};

// metrics(), advance() and rasterize() have to report the same numbers for a glyph, since callers
// may lay out text with one and draw it with another.
TEST_P(Boxes, MetricsAndBitmapAgree) {
    const BoxCase& c = GetParam();
    const GlyphMetrics m = fonts().metrics(c.ch, c.style, c.size);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
    EXPECT_EQ(m.xmin, c.xmin);
    EXPECT_EQ(m.ymin, c.ymin);
    // This is an exact comparison of floats, which is why the table spells some advances as a
    // division such as 4000.0f / 1200.0f instead of a rounded decimal.
    EXPECT_EQ(m.advance_width, c.advance);
    EXPECT_EQ(fonts().advance(c.ch, c.style, c.size), c.advance);

    const GlyphBitmap b = fonts().rasterize(c.ch, c.style, c.size);
    EXPECT_EQ(b.metrics.width, m.width);
    EXPECT_EQ(b.metrics.height, m.height);
    EXPECT_EQ(b.metrics.xmin, m.xmin);
    EXPECT_EQ(b.metrics.ymin, m.ymin);
    EXPECT_EQ(b.metrics.advance_width, m.advance_width);
    // There is one byte per pixel and no padding between rows. A space has an empty box, and so no
    // coverage, yet still has an advance.
    EXPECT_EQ(b.coverage.size(), c.width * c.height);
}

// Outline extents in font units, regular / bold / italic / bold italic: "A" 0..500, 0..600,
// -50..600, -50..700 by 0..700; glyph 0 0..500 (0..600 bold) by 0..800; U+4E2D 0..550 by
// -100..700, -25..625 italic.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, Boxes,
    testing::Values(
        BoxCase{"A_12", U'A', FontStyle::Regular, 12, 5, 7, 0, 0, 6.0f},
        BoxCase{"A_16", U'A', FontStyle::Regular, 16, 7, 10, 0, 0, 8.0f},
        BoxCase{"A_36", U'A', FontStyle::Regular, 36, 15, 21, 0, 0, 18.0f},
        BoxCase{"A_bold_12", U'A', FontStyle::Bold, 12, 6, 7, 0, 0, 7.0f},
        BoxCase{"A_italic_12", U'A', FontStyle::Italic, 12, 7, 7, -1, 0, 6.0f},
        BoxCase{"A_bold_italic_12", U'A', FontStyle::BoldItalic, 12, 8, 7, -1, 0, 7.0f},
        BoxCase{"missing_glyph_12", U'\uE000', FontStyle::Regular, 12, 5, 8, 0, 0, 6.0f},
        BoxCase{"missing_glyph_bold_12", U'\uE000', FontStyle::Bold, 12, 6, 8, 0, 0, 7.0f},
        BoxCase{"beyond_unicode", 0x110000, FontStyle::Regular, 12, 5, 8, 0, 0, 6.0f},
        BoxCase{"space_10", U' ', FontStyle::Regular, 10, 0, 0, 0, 0, 4000.0f / 1200.0f},
        BoxCase{"nbsp_12", U'\u00A0', FontStyle::Regular, 12, 0, 0, 0, 0, 4.0f},
        BoxCase{"cjk_12", U'\u4E2D', FontStyle::Regular, 12, 6, 8, 0, -1, 6.5f},
        BoxCase{"cjk_16", U'\u4E2D', FontStyle::Regular, 16, 8, 12, 0, -2, 10400.0f / 1200.0f},
        BoxCase{"cjk_italic_12", U'\u4E2D', FontStyle::Italic, 12, 8, 8, -1, -1, 6.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Coverage ------------------------------------------------------------------------------

std::string ink_rows(const GlyphBitmap& b) {
    // Turns the coverage into text with the top row first, so a failure shows both shapes as
    // pictures.
    std::string s;
    for (std::size_t y = 0; y < b.metrics.height; ++y) {
        for (std::size_t x = 0; x < b.metrics.width; ++x) {
            const std::uint8_t v = b.coverage[y * b.metrics.width + x];
            // Any partial coverage, from 1 to 254, becomes `?`. The expected rows contain none, so
            // a single blurred edge fails the comparison.
            s += v == 255 ? '#' : v == 0 ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

struct InkCase {
    const char* name;
    char32_t ch;
    FontStyle style;
    const char* rows;  // top row first; at 12 px one design pixel is one bitmap pixel
};

class PixelAligned : public testing::TestWithParam<InkCase> {};

// At 12 px one pixel is 1200 / 12 = 100 font units. Outlines drawn on multiples of 100 therefore
// fill a pixel fully or not at all, and any shift or smoothing shows up.
TEST_P(PixelAligned, CoverageIsExactlyTheDesign) {
    const InkCase& c = GetParam();
    EXPECT_EQ(ink_rows(fonts().rasterize(c.ch, c.style, 12)), c.rows);
}

// Only upright faces are listed. The italic "A" starts at -50 units, which is half a pixel at this
// size, so its edges could not be exact.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, PixelAligned,
    testing::Values(InkCase{"A", U'A', FontStyle::Regular,
                            ".###.\n#...#\n#####\n#...#\n#...#\n#...#\n#...#\n"},
                    InkCase{"A_bold", U'A', FontStyle::Bold,
                            ".####.\n##..##\n######\n##..##\n##..##\n##..##\n"
                            "##..##\n"},
                    InkCase{"missing_glyph", U'\uE000', FontStyle::Regular,
                            "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#...#\n"
                            "#####\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ink grows with the square of the size: catches outlines scaled to a rounded size or hinted.
class InkArea : public testing::TestWithParam<float> {};

// At 37.3 px the expected ink is 18 * (37.3 / 12)^2 = 173.9 pixels with a tolerance of about 1.8.
// An outline scaled to 37 px would have 171.1 and fail.
TEST_P(InkArea, MatchesScaledDesignArea) {
    const float size = GetParam();
    // The sum of the full pixels in the rows for "A" above: 3 + 2 + 5 + 4 * 2.
    const double design_pixels = 18;  // of "A"; the italic face's shear keeps the area
    for (FontStyle style : {FontStyle::Regular, FontStyle::Italic}) {
        const GlyphBitmap b = fonts().rasterize(U'A', style, size);
        double ink = 0;
        // Dividing by 255 turns each byte into the fraction of the pixel that is covered, so the
        // sum is an area in pixels.
        for (std::uint8_t v : b.coverage) ink += v / 255.0;
        const double expected = design_pixels * (size / 12.0) * (size / 12.0);
        EXPECT_NEAR(ink, expected, expected * 0.01 + 0.05) << "style " << int(style);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InkArea, testing::Values(5.5f, 12.0f, 16.0f, 37.3f, 64.0f, 200.0f));

// --- Sizes that cannot be drawn ------------------------------------------------------------

struct OddSize {
    const char* name;
    float size;
    float advance;  // of "A" in the regular face: 600 * size / 1200, whatever the size
};

class OddSizes : public testing::TestWithParam<OddSize> {};

// A size that cannot be drawn gives an empty box in every style, but advance(), metrics() and
// measure_text() still follow the linear formula, including for negative and infinite sizes. For
// negative zero either sign passes, because -0.0f equals 0.0f.
TEST_P(OddSizes, DrawNothingAndKeepTheAdvanceFormula) {
    const OddSize& c = GetParam();
    for (FontStyle style : all_styles) {
        const GlyphMetrics m = fonts().metrics(U'A', style, c.size);
        EXPECT_EQ(m.width, 0u);
        EXPECT_EQ(m.height, 0u);
        EXPECT_EQ(m.xmin, 0);
        EXPECT_EQ(m.ymin, 0);
        const GlyphBitmap b = fonts().rasterize(U'A', style, c.size);
        EXPECT_EQ(b.metrics.width, 0u);
        EXPECT_EQ(b.metrics.height, 0u);
        EXPECT_TRUE(b.coverage.empty());
    }
    const float adv = fonts().advance(U'A', FontStyle::Regular, c.size);
    // The NaN case needs its own branch, as EXPECT_EQ would fail even when both sides are NaN.
    if (std::isnan(c.advance)) {
        EXPECT_TRUE(std::isnan(adv));
        EXPECT_TRUE(std::isnan(fonts().measure_text("A", c.size)));
    } else {
        EXPECT_EQ(adv, c.advance);
        EXPECT_EQ(fonts().metrics(U'A', FontStyle::Regular, c.size).advance_width, c.advance);
        EXPECT_EQ(fonts().measure_text("A", c.size), c.advance);
    }
}

// Not greater than zero: rasterize reports all-zero metrics, advance included.
TEST_P(OddSizes, RasterizeAdvanceIsZeroUnlessPositive) {
    const OddSize& c = GetParam();
    const float adv = fonts().rasterize(U'A', FontStyle::Regular, c.size).metrics.advance_width;
    // The comparison is false for NaN too, so NaN takes the same branch as zero and the negative
    // sizes. Infinity and the huge sizes are positive and keep their advance, although nothing is
    // drawn.
    if (c.size > 0) {
        EXPECT_EQ(adv, c.advance);
    } else {
        EXPECT_EQ(adv, 0.0f);
    }
}

// At 20000 px "A" would need 8334 * 11667 = 97232778 bytes, more than the cap of 2^26 = 67108864.
// At 1e12 px the edges no longer fit in 32 bits. For the largest float the multiplication by 600
// overflows to infinity before the division in float arithmetic, so the order of the operations in
// the expected value matters.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OddSizes,
    testing::Values(OddSize{"zero", 0.0f, 0.0f}, OddSize{"negative_zero", -0.0f, -0.0f},
                    OddSize{"negative", -12.0f, -6.0f}, OddSize{"nan", nan, nan},
                    OddSize{"minus_infinity", -inf, -inf}, OddSize{"infinity", inf, inf},
                    OddSize{"float_max", std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max() * 600.0f / 1200.0f},
                    OddSize{"too_many_bytes", 20000.0f, 10000.0f},
                    OddSize{"beyond_int32", 1e12f, 1e12f * 600.0f / 1200.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sizes, LargestDrawableGlyphsStillDraw) {
    // 2500 px: "A" is 1042 x 1459, well inside the 2^26-byte cap.
    const GlyphBitmap b = fonts().rasterize(U'A', FontStyle::Regular, 2500.0f);
    // 500 * 2500 / 1200 = 1041.7 and 700 * 2500 / 1200 = 1458.3, both rounded up.
    EXPECT_EQ(b.metrics.width, 1042u);
    EXPECT_EQ(b.metrics.height, 1459u);
    EXPECT_EQ(b.coverage.size(), b.metrics.width * b.metrics.height);
    // Rows run from the top down, so this index is the first pixel of the last row.
    EXPECT_EQ(b.coverage[b.metrics.width * (b.metrics.height - 1)], 255);  // bottom-left stem
}

// The outline is far smaller than a pixel. Whether the box comes out as zero or one pixel is left
// open, but the coverage has to match the box that is reported.
TEST(Sizes, TinyPositiveSizeGivesConsistentBitmap) {
    const GlyphBitmap b = fonts().rasterize(U'A', FontStyle::Regular, 1e-6f);
    EXPECT_EQ(b.coverage.size(), b.metrics.width * b.metrics.height);
    EXPECT_LE(b.metrics.width, 1u);
    EXPECT_LE(b.metrics.height, 1u);
}

// --- Measuring -----------------------------------------------------------------------------

struct MeasureCase {
    const char* name;
    const char* text;
    FontStyle style;
    float size;
    // The expected total in pixels, compared exactly.
    float width;
};

class Measure : public testing::TestWithParam<MeasureCase> {};

// measure_text takes no style, so it is checked only for the regular cases, where it has to agree
// with the styled version.
TEST_P(Measure, Width) {
    const MeasureCase& c = GetParam();
    EXPECT_EQ(fonts().measure_text_styled(c.text, c.style, c.size), c.width);
    if (c.style == FontStyle::Regular) {
        EXPECT_EQ(fonts().measure_text(c.text, c.size), c.width);
    }
}

// A space measures 0.4 times the size in each style listed, not the advance of its glyph: 4.0 at
// 10 px, where the glyph has 3.33. A negative size runs through the same sums, so "A A" at -10
// gives -5 - 4 - 5 = -14. A formatting code does not change the face: the "A" after the code `l`
// still measures 6 and not the bold 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, Measure,
    testing::Values(
        // Nothing, the space (never its glyph) and one glyph.
        MeasureCase{"empty", "", FontStyle::Regular, 12, 0.0f},
        MeasureCase{"empty_nan", "", FontStyle::Regular, nan, 0.0f},
        MeasureCase{"space_10", " ", FontStyle::Regular, 10, 4.0f},
        MeasureCase{"space_ignores_bold_glyph", " ", FontStyle::Bold, 10, 4.0f},
        MeasureCase{"A_12", "A", FontStyle::Regular, 12, 6.0f},
        // The face of the style, at the size.
        MeasureCase{"A_16", "A", FontStyle::Regular, 16, 8.0f},
        MeasureCase{"A_bold_12", "A", FontStyle::Bold, 12, 7.0f},
        MeasureCase{"negative_size", "A A", FontStyle::Regular, -10, -14.0f},
        // A code is "§" and the character after it, whatever that is.
        MeasureCase{"code_skipped_face_kept", "\u00A7lA", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"lone_section_sign", "\u00A7", FontStyle::Regular, 12, 0.0f},
        MeasureCase{"trailing_section_sign", "A\u00A7", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"section_sign_as_code", "\u00A7\u00A7A", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"multibyte_code", "\u00A7\u4E2DA", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"code_then_newline", "\u00A7\nA", FontStyle::Regular, 12, 6.0f},
        // Controls take no room; other characters advance by their glyph.
        MeasureCase{"newline_ignored", "A\nA", FontStyle::Regular, 12, 12.0f},
        MeasureCase{"tab_ignored", "\tA\x1f", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"c1_ignored", "\u0080A\u009f\x7f", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"unmapped_is_glyph_0", "\uE000", FontStyle::Regular, 12, 6.0f},
        MeasureCase{"nbsp_uses_its_glyph", "\u00A0", FontStyle::Bold, 12, 5.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontSystem, AscentRatio) {
    // 0.75 has an exact binary representation, so no tolerance is needed.
    EXPECT_EQ(fonts().ascent_ratio(), 0.75f);
}

// --- Against FreeType's own answers --------------------------------------------------------

struct FreeTypeFace {
    // Both handles start as null, so after a failed load `face` is still null and the caller can
    // test it.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // FreeType reads a memory face from the given bytes without copying them, so they have to
    // outlive this object. The checks are EXPECT because ASSERT returns from the function, which
    // GoogleTest does not support in a constructor; users of the struct check the pointers
    // themselves.
    explicit FreeTypeFace(std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(
            FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    }
    // FT_Done_FreeType also releases the faces opened from the library, so `face` needs no call of
    // its own.
    ~FreeTypeFace() { FT_Done_FreeType(lib); }
};

// Every code point maps to FreeType's glyph, and every mapped glyph advances by its hmtx entry.
void expect_same_as_freetype(const FontSystem& fs, FontStyle style,
                             std::span<const std::uint8_t> bytes) {
    // `bytes` has to be the data that `fs` loaded for `style`, otherwise two different fonts are
    // compared.
    FreeTypeFace ft(bytes);
    // A fatal failure leaves only this function, not the test that called it.
    ASSERT_NE(ft.face, nullptr);
    std::size_t mismatches = 0, mapped = 0;
    // The loop covers the whole Unicode range, surrogates included, and stops after ten mismatches
    // so that a wrong table does not print a million failures.
    for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 10; ++cp) {
        const FT_UInt want = FT_Get_Char_Index(ft.face, cp);
        const std::uint16_t got = fs.glyph_index(cp, style);
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "U+" << std::hex << std::uint32_t(cp) << ": " << got << " != " << want;
        }
        // Glyph 0 means that the font does not map the character. The lookup has been compared by
        // now, and only mapped glyphs go on to the advance check.
        if (want == 0) continue;
        ++mapped;
        FT_Fixed adv = 0;
        // FT_LOAD_NO_SCALE returns the advance in font units. At 1200 px, the size of the em, one
        // unit is one pixel, so the two numbers can be compared without rounding.
        FT_Get_Advance(ft.face, want, FT_LOAD_NO_SCALE, &adv);
        if (fs.advance(cp, style, 1200.0f) != static_cast<float>(adv)) {
            ++mismatches;
            ADD_FAILURE() << "advance of U+" << std::hex << std::uint32_t(cp);
        }
    }
    // Guards against an empty success: if FreeType found no character map, every lookup would give
    // 0 and could agree with a font system that maps nothing.
    EXPECT_GT(mapped, 0u);
}

class SameAsFreeType : public testing::TestWithParam<FontStyle> {};

TEST_P(SameAsFreeType, LookupAndAdvances) {
    const FontStyle style = GetParam();
    // The enum value picks the bytes of the same face that the shared instance uses for this
    // style.
    expect_same_as_freetype(fonts(), style, builtin_bytes()[static_cast<std::size_t>(style)]);
}

INSTANTIATE_TEST_SUITE_P(Faces, SameAsFreeType, testing::ValuesIn(all_styles),
                         [](const auto& info) { return style_name(info.param); });

// Reads a big-endian number, the byte order of font files. Each of the first three bytes is
// widened to 32 bits before its shift, because a plain uint8_t would be promoted to a signed int
// and a top byte of 0x80 or more would reach the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Walks the table directory: a 12-byte header with the table count at offset 4, then 16-byte
// records with the tag first and the table's offset at byte 8. The result points into `font`, so
// the vector must not be resized while it is in use. It is null when there is no such table.
std::uint8_t* cmap_table(std::vector<std::uint8_t>& font) {
    const std::size_t tables = std::size_t{font[4]} << 8 | font[5];
    for (std::size_t t = 0; t < tables; ++t) {
        const std::uint8_t* rec = &font[12 + 16 * t];
        if (std::memcmp(rec, "cmap", 4) == 0) return &font[be32(rec + 8)];
    }
    return nullptr;
}

// Renames the (3, 10) record so FreeType settles on a format 4 map instead.
void hide_format12(std::uint8_t* cmap) {
    const std::size_t records = std::size_t{cmap[2]} << 8 | cmap[3];
    for (std::size_t r = 0; r < records; ++r) {
        // Encoding records are 8 bytes each and start at byte 4 of the table: platform, encoding,
        // then the subtable's offset. Changing the encoding in place keeps all sizes and offsets
        // valid.
        std::uint8_t* enc = cmap + 4 + 8 * r;
        if (enc[1] == 3 && enc[3] == 10) enc[3] = 99;
    }
}

// Moves the last format 12 group one glyph on: its last code point then runs past the last
// glyph, and the face no longer maps like the others.
void shift_last_group(std::uint8_t* cmap) {
    const std::size_t records = std::size_t{cmap[2]} << 8 | cmap[3];
    for (std::size_t r = 0; r < records; ++r) {
        const std::uint8_t* enc = cmap + 4 + 8 * r;
        if (enc[1] != 3 || enc[3] != 10) continue;
        // The subtable's offset counts from the start of the cmap table, not from the start of the
        // file.
        std::uint8_t* sub = cmap + be32(enc + 4);
        // A format 12 subtable has a 16-byte header with the group count at byte 12, then groups
        // of 12 bytes whose start glyph is at byte 8. With three groups the last start glyph is at
        // 16 + 12 * 2 + 8 = 48.
        std::uint8_t* glyph = sub + 16 + 12 * (be32(sub + 12) - 1) + 8;
        // The increment works on the whole number so that a carry reaches the higher bytes: 00 00
        // 00 FF becomes 00 00 01 00.
        const std::uint32_t g = be32(glyph) + 1;
        for (int k = 0; k < 4; ++k) glyph[k] = static_cast<std::uint8_t>(g >> (24 - 8 * k));
    }
}

struct CmapPatch {
    const char* name;
    // Edits the table in place and cannot change its size.
    void (*patch)(std::uint8_t* cmap);
    FontStyle face;
    int format;  // of the charmap FreeType chooses after the patch
};

class PatchedCmap : public testing::TestWithParam<CmapPatch> {};

TEST_P(PatchedCmap, LookupStaysFreeTypes) {
    const CmapPatch& c = GetParam();
    const auto slot = static_cast<std::size_t>(c.face);
    auto faces = builtin_bytes();
    // The patch needs writable bytes, so the face is copied first. The span stored in `faces` then
    // refers to this vector, which has to stay alive and unresized until the comparison is done.
    std::vector<std::uint8_t> patched(faces[slot].begin(), faces[slot].end());
    c.patch(cmap_table(patched));
    faces[slot] = patched;
    {
        // Confirms that the patch had its effect on FreeType's choice of map. Without this check,
        // a patch that changed nothing would leave the test passing on the ordinary font.
        FreeTypeFace ft(patched);
        ASSERT_NE(ft.face->charmap, nullptr);
        ASSERT_EQ(FT_Get_CMap_Format(ft.face->charmap), c.format);
    }
    auto r = FontSystem::from_memory(faces);
    ASSERT_TRUE(std::holds_alternative<FontSystem>(r));
    // Only one face is patched and the other three keep their maps, so a lookup that took its
    // glyphs from another face's table would show up here.
    expect_same_as_freetype(std::get<FontSystem>(r), c.face, patched);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, PatchedCmap,
    testing::Values(CmapPatch{"format4_only", hide_format12, FontStyle::Regular, 4},
                    CmapPatch{"format12_unlike_regular", shift_last_group, FontStyle::Bold, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Loading -------------------------------------------------------------------------------

struct LoadFailure {
    // Index of the first slot that is filled with bad data, in FontStyle order.
    std::size_t face;
    const char* message;
};

class LoadFailures : public testing::TestWithParam<LoadFailure> {};

// Every slot from the chosen one onwards is bad, so several faces could be named. The message has
// to name the first, which shows that faces are loaded in order and that loading stops at the
// first failure.
TEST_P(LoadFailures, NameTheFirstFaceThatFails) {
    const LoadFailure& c = GetParam();
    // The slots hold spans of this vector, so it has to outlive the call to from_memory.
    static const std::vector<std::uint8_t> garbage(4096, 'x');
    auto faces = builtin_bytes();
    for (std::size_t i = c.face; i < 4; ++i) faces[i] = garbage;  // later faces never load
    auto r = FontSystem::from_memory(faces);
    ASSERT_TRUE(std::holds_alternative<FontLoadError>(r));
    EXPECT_EQ(std::get<FontLoadError>(r).message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, LoadFailures,
    testing::Values(LoadFailure{0, "Failed to load regular font: unknown file format"},
                    LoadFailure{1, "Failed to load bold font: unknown file format"},
                    LoadFailure{2, "Failed to load italic font: unknown file format"},
                    LoadFailure{3, "Failed to load bold italic font: unknown file format"}),
    [](const auto& info) { return style_name(static_cast<FontStyle>(info.param.face)); });

TEST(Loading, EmptyDataFails) {
    auto faces = builtin_bytes();
    // An empty span in a single slot, with valid faces around it, so the error can only come from
    // the bold face.
    faces[1] = {};
    auto r = FontSystem::from_memory(faces);
    ASSERT_TRUE(std::holds_alternative<FontLoadError>(r));
    // rfind with position 0 tries only the start of the string, so this tests for a prefix. The
    // reason after the colon is left open.
    EXPECT_EQ(std::get<FontLoadError>(r).message.rfind("Failed to load bold font: ", 0), 0u);
}

// Moves one instance out of its variant and then destroys both the emptied original and the whole
// second instance. The moved one has to own all it needs to keep drawing.
TEST(Loading, InstancesAreIndependent) {
    auto a = FontSystem::create();
    auto b = FontSystem::create();
    ASSERT_TRUE(std::holds_alternative<FontSystem>(a));
    ASSERT_TRUE(std::holds_alternative<FontSystem>(b));
    FontSystem moved = std::move(std::get<FontSystem>(a));
    a = FontLoadError{};  // destroys the moved-from shell
    { auto drop = std::move(std::get<FontSystem>(b)); }
    // "A" at 12 px is 5 by 7 pixels, so 35 bytes show that the face still works after the other
    // objects are gone.
    EXPECT_EQ(moved.rasterize(U'A', FontStyle::Regular, 12).coverage.size(), 35u);
}

}  // namespace
}  // namespace vorlet
