#include "read/dialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "describe.h"

namespace vorlet {
namespace {

using testing::describe;
using testing::Row;
using Rows = std::vector<Row>;

struct LegacyCase {
    std::string text;
    Rows rows;
};

class SectionCodes : public ::testing::TestWithParam<LegacyCase> {};
class AmpersandCodes : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(SectionCodes, Read) {
    EXPECT_EQ(describe(read_legacy(GetParam().text, CodeChar::section)), GetParam().rows)
        << GetParam().text;
}

TEST_P(AmpersandCodes, Read) {
    EXPECT_EQ(describe(read_legacy(GetParam().text, CodeChar::ampersand)), GetParam().rows)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SectionCodes,
    ::testing::Values(
        LegacyCase{"", {}}, LegacyCase{"plain", {{"plain", "", ""}}},
        LegacyCase{"§6Gold §lbold", {{"Gold ", "gold", ""}, {"bold", "gold", "b"}}},
        // A colour ends the decorations; "§r" ends everything.
        LegacyCase{"§l§nA§cB§rC", {{"A", "", "bu"}, {"B", "red", ""}, {"C", "", ""}}},
        LegacyCase{"§L§OA§Kb", {{"A", "", "bi"}, {"b", "", "bio"}}},
        // Codes that change nothing leave one span; unknown codes and a last "§" vanish.
        LegacyCase{"a§zb§l§r§6§6c", {{"ab", "", ""}, {"c", "gold", ""}}},
        LegacyCase{"end§", {{"end", "", ""}}}, LegacyCase{"§", {}},
        LegacyCase{"§§ab", {{"ab", "", ""}}},
        LegacyCase{"§\u212Ax", {{"x", "", "o"}}},  // KELVIN SIGN lower-cases to "k"
        LegacyCase{"§éx", {{"x", "", ""}}},
        // The code takes half of a character beyond the BMP; the other half draws as U+FFFD.
        LegacyCase{"§c§\U0001F600x", {{"\uFFFDx", "red", ""}}},
        LegacyCase{"&6not a code", {{"&6not a code", "", ""}}}));

INSTANTIATE_TEST_SUITE_P(
    Hex, SectionCodes,
    ::testing::Values(LegacyCase{"§x§f§f§e§f§d§5Kittens!", {{"Kittens!", "#FFEFD5", ""}}},
                      LegacyCase{"§X§F§F§E§F§D§5K", {{"K", "#FFEFD5", ""}}},
                      LegacyCase{"§l§x§f§f§e§f§d§5K§oi",
                                 {{"K", "#FFEFD5", ""}, {"i", "#FFEFD5", "i"}}},
                      LegacyCase{"§#FFEFD5Kittens", {{"Kittens", "#FFEFD5", ""}}},
                      LegacyCase{"a§#00aAfFb", {{"a", "", ""}, {"b", "#00AAFF", ""}}},
                      // Cut off or malformed: the plain codes they hold.
                      LegacyCase{"§x§f§f§eK", {{"K", "yellow", ""}}},
                      LegacyCase{"§x§f§f§e§f§dK", {{"K", "light_purple", ""}}},
                      LegacyCase{"§x§f§f§g§f§d§5K", {{"K", "dark_purple", ""}}},
                      LegacyCase{"§x§f§f§e§f§d§5", {}}, LegacyCase{"§x§f§f§e§f§d§", {}},
                      LegacyCase{"§xf§f§e§f§d§5§cK", {{"f", "", ""}, {"K", "red", ""}}},
                      LegacyCase{"§x&f&f&e&f&d&5K", {{"&f&f&e&f&d&5K", "", ""}}},
                      LegacyCase{"§#FFEFDKittens", {{"FFEFDKittens", "", ""}}},
                      LegacyCase{"§#ffe", {{"ffe", "", ""}}},
                      // No colour, RGB black and named black are three looks.
                      LegacyCase{"a§#000000b§0c§rd",
                                 {{"a", "", ""}, {"b", "#000000", ""}, {"c", "black", ""},
                                  {"d", "", ""}}}));

INSTANTIATE_TEST_SUITE_P(
    Codes, AmpersandCodes,
    ::testing::Values(
        LegacyCase{"&6Gold &lbold", {{"Gold ", "gold", ""}, {"bold", "gold", "b"}}},
        LegacyCase{"&CRed &Kx&rplain", {{"Red ", "red", ""}, {"x", "red", "o"}, {"plain", "", ""}}},
        // Only known codes are codes; every other "&" is text.
        LegacyCase{"Tom & Jerry &z &\u212A a&", {{"Tom & Jerry &z &\u212A a&", "", ""}}},
        LegacyCase{"&&cred", {{"&", "", ""}, {"red", "red", ""}}},
        // "§" codes still reach the client.
        LegacyCase{"§6gold &lbold§r!",
                   {{"gold ", "gold", ""}, {"bold", "gold", "b"}, {"!", "", ""}}},
        LegacyCase{"&x&f&f&e&f&d&5Kittens!", {{"Kittens!", "#FFEFD5", ""}}},
        LegacyCase{"&x§f&f§e&f§d&5K", {{"K", "#FFEFD5", ""}}},
        LegacyCase{"&#FFEFD5Kittens!", {{"Kittens!", "#FFEFD5", ""}}},
        LegacyCase{"§#ffefd5K", {{"K", "#FFEFD5", ""}}},
        LegacyCase{"&x&f&fK", {{"K", "white", ""}}}, LegacyCase{"&#FFEFDx", {{"&#FFEFDx", "", ""}}},
        LegacyCase{"&#", {{"&#", "", ""}}}));

TEST(AppendLegacy, ResetsToTheBaseLookAndJoinsEqualRuns) {
    const Look base{TextColor::named(NamedColor{6}), Style{.bold = true}};
    Vorlet out;
    append_legacy(out, "a§cb§rc", base, renderer_dialect);
    append_legacy(out, "d", base, renderer_dialect);
    // The renderer knows no hex forms: the last colour code wins.
    append_legacy(out, "§x§f§f§e§f§d§5K", Look{}, renderer_dialect);
    EXPECT_EQ(
        describe(out),
        (Rows{
            {"a", "gold", "b"}, {"b", "red", ""}, {"cd", "gold", "b"}, {"K", "dark_purple", ""}}));
}

TEST(CodeChars, OnlySectionAndAmpersand) {
    EXPECT_EQ(code_char_from(U'\u00A7'), CodeChar::section);
    EXPECT_EQ(code_char_from(U'&'), CodeChar::ampersand);
    for (const char32_t other : {U'$', U'%', U'\u00C2', U'\0', U'\u2267'}) {
        EXPECT_EQ(code_char_from(other), std::nullopt);
    }
}

}  // namespace
}  // namespace vorlet
