/*
 * Checks the colour model against literal expected values: string parsing, hex output, shadow
 * colours, equality, and the agreement of the named colours' codes with the table that code_action
 * reads. The helpers named and rgb build the expected colours as optionals, the type compared with
 * parse results, so a rejected string is simply a nullopt row. Named colours are given by index,
 * so the rows depend on the order of the named colour table.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "model/color.h"
#include "model/look.h"
#include "text_testing.h"

using vorlet::code_action;
using vorlet::CodeAction;
using vorlet::NamedColor;
using vorlet::Rgb;
using vorlet::TextColor;

namespace {

struct ParseCase {
    const char* input;
    std::optional<TextColor> expected;
};

std::optional<TextColor> named(std::uint8_t index) {
    return TextColor::named(NamedColor{index});
}
// Takes ints so that rows can hold plain literals; the casts wrap silently, so 256 would become 0.
std::optional<TextColor> rgb(int r, int g, int b) {
    return TextColor::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(b));
}

class ColorParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ColorParse, MatchesTheColourStringRule) {
    const ParseCase& c = GetParam();
    // The input is streamed because ParseCase has no printer of its own, and a failure would
    // otherwise not name the string.
    EXPECT_EQ(TextColor::parse(c.input), c.expected) << "input: " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColorParse,
    testing::Values(ParseCase{"gold", named(6)}, ParseCase{"GOLD", named(6)},
                    ParseCase{"Black", named(0)}, ParseCase{"DARK_GREY", named(8)},
                    ParseCase{"grey", named(7)}, ParseCase{"light_purple", named(13)},
                    ParseCase{"blac\u212A", named(0)},  // KELVIN SIGN lower-cases to 'k'
                    ParseCase{" gold", std::nullopt}, ParseCase{"gold ", std::nullopt},
                    ParseCase{"light purple", std::nullopt}, ParseCase{"dark-gray", std::nullopt},
                    ParseCase{"", std::nullopt}, ParseCase{"reset", std::nullopt},
                    ParseCase{"light_purplee", std::nullopt},
                    ParseCase{"#ffaa00", rgb(255, 170, 0)}, ParseCase{"#FFAA00", rgb(255, 170, 0)},
                    ParseCase{"#aBcDeF", rgb(171, 205, 239)}, ParseCase{"ffaa00", std::nullopt},
                    ParseCase{"#", std::nullopt}, ParseCase{"#12345", std::nullopt},
                    ParseCase{"#1234567", std::nullopt}, ParseCase{"#12345G", std::nullopt},
                    ParseCase{"#FFF", std::nullopt}, ParseCase{"#FFAA0000", std::nullopt},
                    ParseCase{"#a\u00e9aaa", std::nullopt}, ParseCase{"#+F+F+F", std::nullopt},
                    ParseCase{"#gold", std::nullopt}));

TEST(ColorFromHex, AcceptsTheFormWithoutHash) {
    EXPECT_EQ(TextColor::from_hex("FFAA00"), rgb(255, 170, 0));
    EXPECT_EQ(TextColor::from_hex("#010203"), rgb(1, 2, 3));
}

TEST(ColorHex, WritesUpperCaseWithLeadingZeros) {
    EXPECT_EQ(rgb(1, 2, 3)->to_hex(), "#010203");
    EXPECT_EQ(rgb(0, 0, 0)->to_hex(), "#000000");
    EXPECT_EQ(named(0)->to_hex(), "#000000");
    EXPECT_EQ(named(6)->to_hex(), "#FFAA00");
}

TEST(ColorShadow, QuartersEveryChannel) {
    // Division rounds down: 255 / 4 gives 63, 170 / 4 gives 42, and any channel below 4 becomes 0.
    EXPECT_EQ(named(6)->shadow_rgb(), (Rgb{63, 42, 0}));
    EXPECT_EQ(named(15)->shadow_rgb(), (Rgb{63, 63, 63}));
    EXPECT_EQ(named(8)->shadow_rgb(), (Rgb{21, 21, 21}));
    EXPECT_EQ(rgb(255, 3, 128)->shadow_rgb(), (Rgb{63, 0, 32}));
    EXPECT_EQ(rgb(3, 7, 11)->shadow_rgb(), (Rgb{0, 1, 2}));
}

TEST(ColorKinds, NamedAndRgbWithEqualTriplesDiffer) {
    // Equality includes the kind of colour, not just its channels.
    EXPECT_NE(named(6), rgb(255, 170, 0));
    EXPECT_EQ(named(6)->rgb(), rgb(255, 170, 0)->rgb());
    EXPECT_LE(sizeof(TextColor), 4u);
}

// Digits have no upper case, so their codes are checked twice; letter codes must work in both
// cases.
TEST(NamedColorTable, CodesAndNamesRoundTrip) {
    for (std::uint8_t i = 0; i < NamedColor::count; ++i) {
        const NamedColor c{i};
        EXPECT_EQ(NamedColor::from_name(c.name()), c);
        // The code the writers write is the one the readers' table reads as this colour.
        for (const char code : {c.code(), static_cast<char>(std::toupper(c.code()))}) {
            const CodeAction a = code_action(static_cast<unsigned char>(code));
            EXPECT_EQ(a.kind, CodeAction::color) << code;
            EXPECT_EQ(a.index, i) << code;
            EXPECT_EQ(vorlet::testing::named_color_of_code(static_cast<unsigned char>(code)), c);
        }
        // Every channel is 0, 85, 170 or 255.
        for (std::uint8_t ch : {c.rgb().r, c.rgb().g, c.rgb().b}) EXPECT_EQ(ch % 85, 0);
    }
}

}  // namespace
