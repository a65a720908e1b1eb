/*
 * Checks how text with "§" or "&" codes turns into coloured and decorated spans, on three routes.
 * Tables of text and expected rows run through read_legacy, and each text is then read again as
 * code points in the unit widths that can hold it, which must give an equal result. Direct
 * append_legacy calls show how a base look and spans already in the output take part. Finally
 * append_legacy is run beside component::append_legacy on fixed and random strings, where the two
 * outputs must be equal.
 */
#include "read/dialect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "describe.h"
#include "read/json_component_testing.h"
#include "scan/utf8.h"

namespace vorlet {
namespace {

using testing::describe;
using testing::Row;
using Rows = std::vector<Row>;

// Each row is text, colour and decoration letters. An empty colour means none is set, and hex
// colours are expected in upper case, so "00aAfF" gives "#00AAFF". In the letters "i" comes from
// §o and "o" from §k. Empty rows mean that no span is left, as for a text made of codes alone.
struct LegacyCase {
    std::string text;
    Rows rows;
};

// The fixture, not the case, picks the code character, so a case listed under the wrong fixture is
// read by the other rules.
class SectionCodes : public ::testing::TestWithParam<LegacyCase> {};
class AmpersandCodes : public ::testing::TestWithParam<LegacyCase> {};

// The reader of code points gives what the reader of UTF-8 gives, in every width that holds
// the text.
void expect_units_read_alike(const std::string& text, CodeChar code_char) {
    std::u32string wide;
    utf8::for_each(text, [&wide](char32_t c) { wide.push_back(c); });
    // The results below are compared with a plain Vorlet, so a reader that returns nullopt fails
    // the comparison too.
    const Vorlet utf8 = read_legacy(text, code_char);
    EXPECT_EQ(read_legacy(wide.data(), wide.size(), code_char), utf8) << text;
    // The copy makes one unit of each code point, which loses nothing only under this limit. A
    // text with U+1F600 is therefore compared in 32-bit units alone.
    if (std::all_of(wide.begin(), wide.end(), [](char32_t c) { return c <= 0xFFFF; })) {
        const std::u16string units(wide.begin(), wide.end());
        EXPECT_EQ(read_legacy(units.data(), units.size(), code_char), utf8) << text;
    }
    // These bytes are code points, not UTF-8: "§" is the single byte A7 here. KELVIN SIGN, U+212A,
    // does not fit, so its case stops at 16 bits.
    if (std::all_of(wide.begin(), wide.end(), [](char32_t c) { return c <= 0xFF; })) {
        const std::vector<std::uint8_t> units(wide.begin(), wide.end());
        EXPECT_EQ(read_legacy(units.data(), units.size(), code_char), utf8) << text;
    }
}

TEST_P(SectionCodes, Read) {
    EXPECT_EQ(describe(read_legacy(GetParam().text, CodeChar::section)), GetParam().rows)
        << GetParam().text;
    expect_units_read_alike(GetParam().text, CodeChar::section);
}

TEST_P(AmpersandCodes, Read) {
    EXPECT_EQ(describe(read_legacy(GetParam().text, CodeChar::ampersand)), GetParam().rows)
        << GetParam().text;
    expect_units_read_alike(GetParam().text, CodeChar::ampersand);
}

// The surrogates stand in plain text, in the place of a code, and after a "§x" that could begin a
// hex colour. One of them must make the whole read give nullopt, even with good text before it.
TEST(LegacyUnits, ALoneSurrogateIsRefusedWhereverItStands) {
    for (const std::u16string text :
         {u"a\xD800", u"\u00A7\xDC00x", u"&\xD800", u"\u00A7x\u00A7\xD800"}) {
        // Under section the "&" is plain text and the surrogate after it is too; under ampersand
        // the same surrogate stands where a code would.
        for (const CodeChar code_char : {CodeChar::section, CodeChar::ampersand}) {
            EXPECT_EQ(read_legacy(text.data(), text.size(), code_char), std::nullopt);
        }
    }
}

// An unknown code takes its character along: in "§§ab" the second "§" is the code of the first,
// both vanish, and "ab" stays as text. In "a§zb§l§r§6§6c" the bold is reset before any text uses
// it, so "a" and "b" join and only "c" is gold.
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

// A hex colour needs all six digits. "§#00aAfFb" stops after six, so the last "b" is text although
// it is a hex digit; "§#FFEFDK" has five, so "§#" vanishes as an unknown code and the digits stay.
// In a broken "§x" run each pair counts by itself and the last colour wins: "§x§f§f§eK" ends on
// §e, yellow. A whole hex colour clears decorations as a named one does.
INSTANTIATE_TEST_SUITE_P(
    Hex, SectionCodes,
    ::testing::Values(
        LegacyCase{"§x§f§f§e§f§d§5Kittens!", {{"Kittens!", "#FFEFD5", ""}}},
        LegacyCase{"§X§F§F§E§F§D§5K", {{"K", "#FFEFD5", ""}}},
        LegacyCase{"§l§x§f§f§e§f§d§5K§oi", {{"K", "#FFEFD5", ""}, {"i", "#FFEFD5", "i"}}},
        LegacyCase{"§#FFEFD5Kittens", {{"Kittens", "#FFEFD5", ""}}},
        LegacyCase{"a§#00aAfFb", {{"a", "", ""}, {"b", "#00AAFF", ""}}},
        // Cut off or malformed: the plain codes they hold.
        LegacyCase{"§x§f§f§eK", {{"K", "yellow", ""}}},
        LegacyCase{"§x§f§f§e§f§dK", {{"K", "light_purple", ""}}},
        LegacyCase{"§x§f§f§g§f§d§5K", {{"K", "dark_purple", ""}}}, LegacyCase{"§x§f§f§e§f§d§5", {}},
        LegacyCase{"§x§f§f§e§f§d§", {}},
        LegacyCase{"§xf§f§e§f§d§5§cK", {{"f", "", ""}, {"K", "red", ""}}},
        LegacyCase{"§x&f&f&e&f&d&5K", {{"&f&f&e&f&d&5K", "", ""}}},
        LegacyCase{"§#FFEFDKittens", {{"FFEFDKittens", "", ""}}},
        LegacyCase{"§#ffe", {{"ffe", "", ""}}},
        // No colour, RGB black and named black are three looks.
        LegacyCase{"a§#000000b§0c§rd",
                   {{"a", "", ""}, {"b", "#000000", ""}, {"c", "black", ""}, {"d", "", ""}}}));

// An "&" that starts no code stays, where "§" would vanish: "&&cred" keeps the first "&" and reads
// "&c" as red, and "&#FFEFDx" stays whole. A cut-off "&x" is still dropped, so "&x&f&fK" is just a
// white "K". The two code characters may mix within one hex run.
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
    // NamedColor{6} is the gold of §6. In the first call §c drops the base's bold, and §r brings
    // back gold and bold rather than an empty look.
    const Look base(TextColor::named(NamedColor{6}), Style{.bold = true});
    Vorlet out;
    append_legacy(out, "a§cb§rc", base, LegacyRules{});
    // The look equals that of the "c" already in the output, so the two calls leave one span,
    // "cd".
    append_legacy(out, "d", base, LegacyRules{});
    // The renderer knows no hex forms: the last colour code wins.
    append_legacy(out, "§x§f§f§e§f§d§5K", Look(), LegacyRules{});
    EXPECT_EQ(
        describe(out),
        (Rows{
            {"a", "gold", "b"}, {"b", "red", ""}, {"cd", "gold", "b"}, {"K", "dark_purple", ""}}));
}

// The JSON readers' rules, against the reader they used before (component::append_legacy, in
// json_component.cpp) while both exist: every string, in every look, after a span that a
// joining reader would extend, must give the same records and text.
struct JsonRulesCase {
    // The two members must name the same behaviour, one for each reader; a crossed pair would
    // compare different rules.
    LegacyRules rules;
    component::CodePolicy policy;
};

class JsonRules : public ::testing::TestWithParam<JsonRulesCase> {
  protected:
    // No colour, named colour 0 and RGB 0, 0, 0 are all here, so a reader that mixes up zero and
    // absent gives a different result.
    static std::vector<Look> looks() {
        return {Look(),
                Look(TextColor::named(NamedColor{6}), Style{.bold = true}),
                Look(TextColor::rgb(1, 2, 3), Style{.italic = true, .underlined = true}),
                Look(std::nullopt, Style{.strikethrough = true}),
                Look(TextColor::rgb(0, 0, 0), Style{}),
                Look(TextColor::named(NamedColor{0}), Style{.obfuscated = true})};
    }

    // Both readers on `s` in every look; false (with a failure) at the first difference.
    static bool same_for(const std::string& s) {
        const JsonRulesCase& c = GetParam();
        // One scratch serves all the looks, so whatever a call leaves in it is there for the next.
        Vorlet scratch;
        for (const Look look : looks()) {
            Vorlet before, now;
            // Pointers, because a braced list of Vorlets would hold copies and leave both outputs
            // empty.
            for (Vorlet* out : {&before, &now}) out->append("pre", look);
            component::append_legacy(s, look.color(), look.style(), c.policy, before, scratch);
            append_legacy(now, s, look, c.rules);
            EXPECT_EQ(now, before) << "text \"" << s << "\" in look " << look.bits() << ": "
                                   << ::testing::PrintToString(describe(now)) << " against "
                                   << ::testing::PrintToString(describe(before));
            // EXPECT_EQ records the failure and carries on, so the result is tested again to stop
            // here.
            if (!(now == before)) return false;
        }
        return true;
    }
};

TEST_P(JsonRules, ReadAsTheJsonReadersDid) {
    // Some strings are not valid UTF-8, such as a lone C2 after "§". The literal with "\xA7" is
    // split before "c" because a hex escape would take the "c" as another digit.
    for (const std::string s : {"",
                                "plain",
                                "§",
                                "§l",
                                "§l§o",
                                "a§",
                                "ab§",
                                "§cred",
                                "§cred§r",
                                "§c§rx",
                                "x§c",
                                "§lbold",
                                "§la§lb",
                                "§lb§cred§rplain§o",
                                "a§kb§Kc§Mm§Nn§Oo",
                                "§C§Lcaps",
                                "§\u212Ax",
                                "§\U0001F600x",
                                "§ca§\U0001F600b",
                                "§r",
                                "§rtext",
                                "x§z§y",
                                "§x§f§f§f§f§f§fhex",
                                "§#123456x",
                                "&cred",
                                "§cred §",
                                "§l text §",
                                "§c§",
                                "\xff§c\xfe",
                                "§\xC2",
                                "§\xC2"
                                "\xA7"
                                "c",
                                "§§cx",
                                "§a§b§c§d",
                                "§ltext§r§cred",
                                "§0black§rplain",
                                "§lbold§cred"}) {
        if (!same_for(s)) break;
    }
}

TEST_P(JsonRules, ReadAsTheJsonReadersDidOnRandomText) {
    const std::vector<std::string> pieces{"§",  "§c",      "§l",          "§r", "§o",
                                          "§z", "§0",      "a",           "bc", "§k",
                                          "§C", "§\u212A", "§\U0001F600", " ",  "&c"};
    // The fixed seed and the plain remainders give the same strings on every run and for both rule
    // sets, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string s;
        // Joins zero to six pieces. Codes also form across the joins: "§" then "bc" is the code §b
        // followed by the text "c".
        for (std::size_t k = random() % 7; k-- > 0;) s += pieces[random() % pieces.size()];
        if (!same_for(s)) break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonRules,
    ::testing::Values(JsonRulesCase{bare_string_rules, component::CodePolicy::bare_string},
                      JsonRulesCase{component_text_rules, component::CodePolicy::component_text}));

TEST(CodeChars, OnlySectionAndAmpersand) {
    EXPECT_EQ(code_char_from(U'\u00A7'), CodeChar::section);
    EXPECT_EQ(code_char_from(U'&'), CodeChar::ampersand);
    // "$" and "%" come just before "&". U+00C2 and U+2267 each share a byte with the UTF-8 form of
    // "§", C2 A7: the first as its value, the second as the last byte of E2 89 A7.
    for (const char32_t other : {U'$', U'%', U'\u00C2', U'\0', U'\u2267'}) {
        EXPECT_EQ(code_char_from(other), std::nullopt);
    }
}

}  // namespace
}  // namespace vorlet
