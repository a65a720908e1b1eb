/*
 * Checks the three writers that turn a Vorlet into legacy codes, HTML or terminal escapes. Tables
 * of named cases pass spans to a writer and compare its whole output, so a longer text with the
 * same meaning fails too. Where a table cannot reach far enough, seeded random texts are used:
 * legacy text is read back by an oracle written here and by the module's own reader, and HTML is
 * stripped of its known tags to see what remains. The palette functions are held to a plain search
 * over the colours. Expected strings thus fix the exact choice of codes, and changing a writer's
 * choice means changing its rows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "read/dialect.h"
#include "scan/utf8.h"
#include "text_testing.h"
#include "write/writers.h"
#include "writers_testing.h"

namespace vorlet {
namespace {

using namespace testing;  // the spans, cases and canonical form of writers_testing.h

// Indices into the named colours, which are also their legacy codes read as hex digits: 12 is
// written "§c", 6 "§6" and 9 "§9".
constexpr std::uint8_t kRed = 12, kGold = 6, kBlue = 9;

// ---- Lossless legacy text ----

class LegacyWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(LegacyWriter, WritesTheShortestCodes) {
    EXPECT_EQ(to_legacy(Vorlet{GetParam().spans}, U'§'), GetParam().expected);
}

// A colour code also clears decorations, and that decides most rows. Going from red bold to red
// plain, "§c" alone is enough, so "§c§la§cb" has no "§r". Going from red bold to blue bold must
// write "§l" again after "§9". Only when the next span has no colour is "§r" needed to lose
// something.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyWriter,
    ::testing::Values(
        WriteCase{"empty", {}, ""},
        WriteCase{"only empty spans", {span(""), span("", named(kRed))}, ""},
        WriteCase{"plain needs no code", {span("a")}, "a"},
        WriteCase{"decoration added to the colour",
                  {span("Hello ", named(kRed)), span("World", named(kRed), deco("l"))},
                  "§cHello §lWorld"},
        WriteCase{"lost decoration without colour resets",
                  {span("a", {}, deco("l")), span("b")},
                  "§la§rb"},
        WriteCase{"lost colour resets", {span("a", named(kRed)), span("b")}, "§ca§rb"},
        WriteCase{"lost decoration with colour rewrites the colour",
                  {span("a", named(kRed), deco("l")), span("b", named(kRed))},
                  "§c§la§cb"},
        WriteCase{"equal neighbours write nothing between",
                  {span("a", named(kGold), deco("o")), span("b", named(kGold), deco("o"))},
                  "§6§oab"},
        WriteCase{"empty span in between changes nothing",
                  {span("a"), span("", named(kRed), deco("k")), span("b")},
                  "ab"},
        WriteCase{"hex colour in lower case",
                  {span("Kittens!", TextColor::rgb(0xFF, 0xEF, 0xD5))},
                  "§x§f§f§e§f§d§5Kittens!"},
        WriteCase{"RGB equal to a named colour stays RGB",
                  {span("a", named(kRed)), span("b", TextColor::rgb(255, 85, 85))},
                  "§ca§x§f§f§5§5§5§5b"},
        WriteCase{"hex with decoration and leading zeros",
                  {span("x", TextColor::rgb(1, 2, 3), deco("o"))},
                  "§x§0§1§0§2§0§3§ox"},
        WriteCase{"all decorations in table order", {span("x", {}, deco("lonmk"))}, "§l§o§n§m§kx"},
        WriteCase{"partly lost decorations reset and rewrite",
                  {span("a", {}, deco("lo")), span("b", {}, deco("o"))},
                  "§l§oa§r§ob"},
        WriteCase{"colour changes clear decorations",
                  {span("a", named(kRed), deco("l")), span("b", named(kBlue), deco("l"))},
                  "§c§la§9§lb"},
        WriteCase{
            "non-BMP and controls are text", {span("😀\n\t\x01", named(kGold))}, "§6😀\n\t\x01"},
        WriteCase{"the code character in the text is copied", {span("a§b")}, "a§b"}));

// The leading "::" matters in these fixtures: inside vorlet the plain name testing finds
// vorlet::testing, the helpers' namespace, before googletest's.
class LegacyWriterAmpersand : public ::testing::TestWithParam<WriteCase> {};

// Traced on "&&c&x": the first "&" is followed by "&" and stays text. The second stands before
// "c", so the piece ends after it and "&r" comes before the "c", giving "&&&rc". The "&" before
// "x" is treated the same way, and the whole is "&&&rc&&rx".
TEST_P(LegacyWriterAmpersand, CarriesEveryAmpersand) {
    EXPECT_EQ(to_legacy(Vorlet{GetParam().spans}, U'&'), GetParam().expected);
}

// An "&" that would read as a code with what follows it ends a piece of text; the span's look
// is then written again, and its first code begins with the "&" that keeps this one text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyWriterAmpersand,
    ::testing::Values(
        WriteCase{"plain ampersands need nothing", {span("Tom & Jerry &z&&")}, "Tom & Jerry &z&&"},
        WriteCase{"before a code letter", {span("Tom &cJerry")}, "Tom &&rcJerry"},
        WriteCase{"capitals are codes too", {span("A&K")}, "A&&rK"},
        WriteCase{"in a colour", {span("a&lb", named(kRed), deco("o"))}, "&c&oa&&c&olb"},
        WriteCase{"each one", {span("&&c&x")}, "&&&rc&&rx"},
        WriteCase{"a hash form only when whole", {span("&#12345 &#123456")}, "&#12345 &&r#123456"},
        WriteCase{"at a span's end before text that would join it",
                  {span("a&", named(kRed)), span("b", named(kRed))},
                  "&ca&&cb"},
        WriteCase{"at a span's end before codes", {span("a&"), span("z", named(kRed))}, "a&&cz"},
        WriteCase{"at a span's end before only decorations",
                  {span("a&"), span("l", {}, deco("l"))},
                  "a&&ll"},
        WriteCase{"last", {span("x&")}, "x&"},
        WriteCase{"section signs are copied", {span("a§cb")}, "a§cb"}));

TEST(LegacyWriter, FirstUncarriedSpanHoldsASectionSign) {
    // An "&" before a code letter does not count as uncarried, since the writer can split the text
    // there.
    EXPECT_EQ(first_uncarried_span(Vorlet{{span("a&c"), span("b")}}), std::nullopt);
    EXPECT_EQ(first_uncarried_span(Vorlet{}), std::nullopt);
    // The result is a zero-based span index, and the later span that also holds "§" does not
    // change it.
    EXPECT_EQ(first_uncarried_span(Vorlet{{span("a"), span("b§", named(kRed)), span("§")}}),
              std::optional<std::size_t>(1));
}

TEST(LegacyWriter, CodeCharacterIsChosen) {
    // The RGB code drops red and bold by itself, so no reset precedes "&x". The last span has no
    // colour and needs "&r", after which its "§" is copied as text.
    const Vorlet v{
        {span("Hi", named(kRed), deco("l")), span("x", TextColor::rgb(0, 0, 255)), span("§")}};
    EXPECT_EQ(to_legacy(v, U'&'), "&c&lHi&x&0&0&0&0&f&fx&r§");
}

TEST(LegacyWriter, EveryNamedColourHasItsCode) {
    for (std::uint8_t k = 0; k < NamedColor::count; ++k) {
        const std::string expected = std::string("&") + NamedColor{k}.code() + "x";
        EXPECT_EQ(to_legacy(Vorlet{{span("x", named(k))}}, U'&'), expected);
    }
}

// Test oracle: a reader of legacy text by exactly the rules legacy_writer.cpp writes for
// (independent of the module's own reader): "§" and the next character are a code in either
// mode; with "&", "&" is one only before a letter of a code or "#" and six hex digits.
Vorlet read_legacy_oracle(std::string_view s, char32_t code_char) {
    // Decoded to code points first, so that the index arithmetic below counts characters; "§"
    // alone takes two bytes in UTF-8.
    std::vector<char32_t> cps;
    utf8::for_each(s, [&](char32_t c) { cps.push_back(c); });
    auto fold = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    // The value of a hex digit in either case, or -1 for any other character.
    auto hex = [&](char32_t c) -> int {
        c = fold(c);
        if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
        return -1;
    };
    Vorlet out;
    std::string pending;
    std::optional<TextColor> color;
    Style style;
    // Ends the current span with the look in force so far. It has to run before color or style
    // changes, or the text already gathered would take the new look. Empty text adds no span, so
    // codes in a row leave nothing between them.
    auto push = [&] {
        if (!pending.empty()) out.append(pending, color, style);
        pending.clear();
    };
    auto hash_form = [&](std::size_t i) {  // "#" and six hex digits at i
        // The length test comes first and keeps the loop inside cps; a form that ends exactly at
        // the end of the text still passes.
        if (i + 7 > cps.size() || cps[i] != '#') return false;
        for (std::size_t k = i + 1; k < i + 7; ++k) {
            if (hex(cps[k]) < 0) return false;
        }
        return true;
    };
    auto is_code = [&](std::size_t i) {  // cps[i] starts a code
        // Holds even for a last "§", whereas a last "&" fails the next test and stays text.
        if (cps[i] == U'§') return true;
        if (cps[i] != code_char || i + 1 == cps.size()) return false;
        if (code_char != U'&') return true;
        const char32_t next = fold(cps[i + 1]);
        // "x" is in the list even without the six digits after it: "&x" alone is taken as a code
        // and then changes nothing.
        return std::u32string_view(U"0123456789abcdefklmnorx").find(next) !=
                   std::u32string_view::npos ||
               hash_form(i + 1);
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (!is_code(i)) {
            utf8::append(pending, cps[i]);
            continue;
        }
        // The text before the code belongs to the old look, so it is stored before the code is
        // read.
        push();
        if (i + 1 == cps.size()) break;  // a last "§" vanishes
        if (code_char == U'&' && cps[i] == U'&' && hash_form(i + 1)) {
            std::uint32_t rgb = 0;
            // Builds a 24-bit value digit by digit, then cuts it into bytes: "&#00000A" gives 10,
            // so red and green are 0 and blue is 10.
            for (std::size_t k = i + 2; k < i + 8; ++k) rgb = rgb * 16 + hex(cps[k]);
            color = TextColor::rgb(rgb >> 16, rgb >> 8 & 255, rgb & 255), style = {};
            // Seven here and one from the loop pass the eight characters of "&#rrggbb".
            i += 7;
            continue;
        }
        // Moves on to the code character, so it is consumed whatever it is; an unknown one after
        // "§" vanishes together with the sign.
        const char32_t code = fold(cps[++i]);
        // i now stands on the "x", and the six pairs of code character and digit take i + 1 to i +
        // 12, so the last of these must exist.
        bool hex_form = code == 'x' && i + 12 < cps.size();
        std::uint8_t rgb[3] = {};
        // Two digits go into each byte: "F" and "f" give 15, then 15 * 16 + 15 = 255. The first
        // bad pair ends the loop, and the partly filled rgb is then not used.
        for (std::size_t k = 0; hex_form && k < 6; ++k) {
            const int digit = hex(cps[i + 2 + 2 * k]);
            hex_form =
                (cps[i + 1 + 2 * k] == code_char || cps[i + 1 + 2 * k] == U'§') && digit >= 0;
            rgb[k / 2] = static_cast<std::uint8_t>(rgb[k / 2] * 16 + std::max(digit, 0));
        }
        if (hex_form) {
            color = TextColor::rgb(rgb[0], rgb[1], rgb[2]), style = {};
            // Passes the six pairs; the loop's own step leaves the last digit. When the form is
            // broken, i stays on the "x" and the pairs after it are read as ordinary codes.
            i += 12;
        } else if (auto c = testing::named_color_of_code(code)) {
            color = TextColor::named(*c), style = {};
        } else if (code == 'r') {
            color.reset(), style = {};
        } else {
            // Decorations add to the style, unlike colours and "r", which clear it.
            for (const Decoration& d : decorations) {
                if (code == static_cast<char32_t>(d.code)) style.*d.flag = true;
            }
        }
    }
    // Text after the last code has no further code to store it.
    push();
    return out;
}

TEST(LegacyWriter, OracleReadsTheHexAndPlainForms) {
    // The text mixes what is easily misread: a hex form in both cases (255, 0, 136), "&x" with too
    // few digits, which vanishes and leaves "&1" to set the colour, "&z" and a doubled "&" that
    // stay text, and a "§l" that works in "&" mode.
    const Vorlet v = read_legacy_oracle("&x&F&f&0&0&8&8&la&x&1b&r&zc&&#00000Ad§le", U'&');
    const Vorlet expected{{span("a", TextColor::rgb(255, 0, 136), deco("l")), span("b", named(1)),
                           span("&zc&"), span("d", TextColor::rgb(0, 0, 10)),
                           span("e", TextColor::rgb(0, 0, 10), deco("l"))}};
    EXPECT_EQ(v, expected);
    // Compared in canonical form, so the module's reader may cut equal neighbours differently from
    // the oracle.
    EXPECT_EQ(
        canonical(read_legacy("&x&F&f&0&0&8&8&la&x&1b&r&zc&&#00000Ad§le", CodeChar::ampersand)),
        canonical(expected));
    // With "§" as the code character, "&c" is plain text and the last "§" disappears.
    EXPECT_EQ(read_legacy_oracle("a&cb§", U'§'), (Vorlet{{span("a&cb")}}));
}

// Whatever the spans, reading the written text gives them back, by the oracle and by the
// module's reader alike (texts free of "§", which the format cannot carry).
TEST(LegacyWriter, RoundTripsEveryText) {
    for (const char32_t code_char : {U'§', U'&'}) {
        const CodeChar c = code_char == U'&' ? CodeChar::ampersand : CodeChar::section;
        // The pieces are chosen to form codes where they meet: "&#" before "123abc" makes a whole
        // hash form, and "&" before "r" or "l" makes a code, within a span or across two. The
        // generator is built anew in each mode, so both get the same texts.
        testing::RandomTexts texts(15, {"a", "B", " ", "\n", "&", "&c", "&K", "&#", "123abc", "x",
                                        "é", "😀", "\x01", "r", "l"});
        for (int round = 0; round < 3000; ++round) {
            const Vorlet v = texts.next();
            const std::string written = to_legacy(v, code_char);
            // The format has no trace of empty spans or of borders between equal looks, so both
            // sides are merged before they are compared.
            ASSERT_EQ(canonical(read_legacy_oracle(written, code_char)), canonical(v)) << written;
            ASSERT_EQ(canonical(read_legacy(written, c)), canonical(v)) << written;
        }
    }
}

// ---- HTML ----

class HtmlInline : public ::testing::TestWithParam<WriteCase> {};
class HtmlClasses : public ::testing::TestWithParam<WriteCase> {};

// With false, colours and decorations go into a style attribute.
TEST_P(HtmlInline, Writes) {
    EXPECT_EQ(to_html(Vorlet{GetParam().spans}, false), GetParam().expected);
}
// With true, named colours and decorations become class names, while an RGB colour stays in a
// style attribute.
TEST_P(HtmlClasses, Writes) {
    EXPECT_EQ(to_html(Vorlet{GetParam().spans}, true), GetParam().expected);
}

// The row of controls passes its length, 14, because the literal holds a zero byte that would
// otherwise end it after "a". Of the escape sequence only the ESC byte goes, and "[31m" stays as
// harmless text. Malformed input gives one replacement character per byte here: one for FF and two
// for the cut-off E2 82.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlInline,
    ::testing::Values(
        WriteCase{"empty", {}, ""},
        WriteCase{"empty spans vanish", {span(""), span("a")}, "<span>a</span>"},
        WriteCase{"colour and decorations",
                  {span("Hi", named(kGold), deco("lo"))},
                  R"(<span style="color:#ffaa00;font-weight:bold;font-style:italic">Hi</span>)"},
        WriteCase{"two lines of one property",
                  {span("x", TextColor::rgb(1, 2, 3), deco("nm"))},
                  R"(<span style="color:#010203;text-decoration:underline line-through">x</span>)"},
        WriteCase{"obfuscated is marked",
                  {span("?", {}, deco("k"))},
                  R"(<span class="vorlet-obfuscated" data-obfuscated>?</span>)"},
        WriteCase{
            "obfuscated and bold",
            {span("?", named(kRed), deco("lk"))},
            R"(<span class="vorlet-obfuscated" data-obfuscated style="color:#ff5555;font-weight:bold">?</span>)"},
        WriteCase{"markup is escaped",
                  {span(R"(<a href="x">'&'</a>)")},
                  "<span>&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;</span>"},
        WriteCase{"newlines", {span("a\nb\r\nc")}, "<span>a<br>b<br>c</span>"},
        WriteCase{"controls dropped, tab kept",
                  {span(std::string("a\0\x1b[31m\tb\x7f\xC2\x9B\xC2\x85", 14))},
                  "<span>a[31m\tb</span>"},
        WriteCase{"bidi embeddings, overrides and isolates dropped, marks kept",
                  {span("admin\u202E\u2066gnp.exe\u2069 \u202A\u202B\u202C\u202D\u2067\u2068"
                        "\u200F")},
                  "<span>admingnp.exe \u200F</span>"},
        WriteCase{"non-BMP kept, malformed replaced",
                  {span("😀\xFF\xE2\x82")},
                  "<span>😀\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</span>"}));

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlClasses,
    ::testing::Values(
        WriteCase{"plain", {span("a")}, "<span>a</span>"},
        WriteCase{"named colour and decorations",
                  {span("a", named(4), deco("ln"))},
                  R"(<span class="vorlet-dark_red vorlet-bold vorlet-underlined">a</span>)"},
        WriteCase{"RGB colour stays inline",
                  {span("a", TextColor::rgb(255, 136, 0), deco("o"))},
                  R"(<span class="vorlet-italic" style="color:#ff8800">a</span>)"},
        WriteCase{"obfuscated",
                  {span("a", {}, deco("k"))},
                  R"(<span class="vorlet-obfuscated" data-obfuscated>a</span>)"}));

// Every class to_html writes has its rule; underline with strikethrough shows both.
TEST(HtmlClasses, StylesheetCoversEveryClass) {
    const std::string_view css = html_stylesheet();
    Style all = deco("lonm");
    for (std::uint8_t k = 0; k < NamedColor::count; ++k) {
        const std::string html = to_html(Vorlet{{span("x", named(k), all)}}, true);
        // The iterators below refer to html and to this pattern, so both must be named objects
        // that outlive the loop.
        const std::regex class_name("vorlet-[a-z_]+");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), class_name);
             it != std::sregex_iterator(); ++it) {
            // The "{" makes the match cover the whole class name; otherwise a rule for a longer
            // name with the same beginning would satisfy it.
            const std::string rule_start = '.' + it->str().append("{");
            EXPECT_NE(css.find(rule_start), std::string_view::npos) << rule_start;
        }
    }
    EXPECT_NE(css.find(".vorlet-gold{color:#ffaa00}"), std::string_view::npos);
    // In CSS a second text-decoration replaces the first instead of adding to it, so the two
    // single rules cannot show both lines and a combined one is needed.
    EXPECT_NE(css.find(".vorlet-underlined.vorlet-strikethrough{text-decoration:underline "
                       "line-through}"),
              std::string_view::npos);
}

// Whatever the text, the output is our own elements around text without markup.
TEST(HtmlSafety, OnlyOwnMarkupWhateverTheText) {
    // Fixes the order of the attributes and the characters allowed in their values. A quote or
    // angle bracket that got into a value would stop the tag from matching, and its remains would
    // be found below. A new attribute in to_html has to be added here.
    const std::regex own_tag(
        R"(<span( class="[a-z_ -]+")?( data-obfuscated)?( style="[a-z0-9#:; -]+")?>|</span>|<br>)");
    const std::regex entity("&(amp|lt|gt|quot|#39);");
    testing::RandomTexts texts(
        7, {"<script>alert(1)</script>", "\" onmouseover=\"x", "'", "javascript:", "<!--", "]]>",
            "&amp;", "&", ">", "\n", std::string("\0", 1), "\x1b", "\xC2\x9B", "\xFF", "é",
            "\u202E", "\u2068"});
    for (int round = 0; round < 500; ++round) {
        const Vorlet v = texts.next();
        for (bool classes : {false, true}) {
            const std::string html = to_html(v, classes);
            // Once the writer's own tags and entities are gone, any markup character left over
            // must come from the text unescaped.
            const std::string text =
                std::regex_replace(std::regex_replace(html, own_tag, ""), entity, "");
            ASSERT_EQ(text.find_first_of("<>\"'&"), std::string::npos) << html;
            // Walks code points, not bytes, because controls such as U+009B and the bidi
            // characters take several bytes in UTF-8.
            utf8::for_each(text, [&](char32_t c) {
                EXPECT_FALSE(c != '\n' && c != '\t' && utf8::is_control(c)) << html;
                EXPECT_FALSE((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) << html;
            });
        }
    }
}

// ---- Terminal escapes ----

struct AnsiCase {
    std::string name;
    AnsiColors colors;
    std::vector<Span> spans;
    std::string expected;
    // Lets googletest name a failing case by its name; without it the struct would be printed as
    // raw bytes.
    friend void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }
};

class Ansi : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(Ansi, Writes) {
    EXPECT_EQ(to_ansi(Vorlet{GetParam().spans}, GetParam().colors), GetParam().expected);
}

// Short names for the colour depths; kNone drops colours but still writes decorations.
constexpr auto kTrue = AnsiColors::truecolor, k256 = AnsiColors::palette256,
               k16 = AnsiColors::named16, kNone = AnsiColors::none;

// The shorter of two ways is expected. Losing red while bold stays takes "39", shorter than "0;1";
// losing red while gaining underline takes "0;4", shorter than "39;4". A closing reset appears
// only if something is still on. In palette mode 255,85,85 and 255,90,90 both become entry 203, so
// nothing is written between them. The last row splits its literal after \x9B because the digits
// "31" would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ansi,
    ::testing::Values(
        AnsiCase{"empty", kTrue, {}, ""}, AnsiCase{"plain has no escapes", kTrue, {span("a")}, "a"},
        AnsiCase{"truecolor", kTrue, {span("a", named(kRed))}, "\x1b[38;2;255;85;85ma\x1b[0m"},
        AnsiCase{"256", k256, {span("a", named(kRed))}, "\x1b[38;5;203ma\x1b[0m"},
        AnsiCase{"16 named", k16, {span("a", named(kRed))}, "\x1b[91ma\x1b[0m"},
        AnsiCase{"16 nearest", k16, {span("a", TextColor::rgb(250, 80, 80))}, "\x1b[91ma\x1b[0m"},
        AnsiCase{"none keeps decorations",
                 kNone,
                 {span("a", named(kRed), deco("l"))},
                 "\x1b[1ma\x1b[0m"},
        AnsiCase{"only the change",
                 kTrue,
                 {span("a", named(kRed), deco("l")), span("b", named(kRed))},
                 "\x1b[38;2;255;85;85;1ma\x1b[22mb\x1b[0m"},
        AnsiCase{"reset when shorter",
                 kTrue,
                 {span("a", named(kRed), deco("lonm")), span("b")},
                 "\x1b[38;2;255;85;85;1;3;4;9ma\x1b[0mb"},
        AnsiCase{"colour back to default",
                 k16,
                 {span("a", named(kRed), deco("l")), span("b", {}, deco("l"))},
                 "\x1b[91;1ma\x1b[39mb\x1b[0m"},
        AnsiCase{"reset and set when shorter",
                 k16,
                 {span("a", named(kRed)), span("b", {}, deco("n"))},
                 "\x1b[91ma\x1b[0;4mb\x1b[0m"},
        AnsiCase{"same palette entry needs no escape",
                 k256,
                 {span("a", TextColor::rgb(255, 85, 85)), span("b", TextColor::rgb(255, 90, 90))},
                 "\x1b[38;5;203mab\x1b[0m"},
        AnsiCase{"obfuscated has no attribute", kTrue, {span("a", {}, deco("k"))}, "a"},
        AnsiCase{"the text reorders nothing",
                 kNone,
                 {span("admin\u202E\u2066gnp.exe\u2069"), span("\u202Dx", {}, deco("l"))},
                 "admingnp.exe\x1b[1mx\x1b[0m"},
        AnsiCase{"the text sends no escapes",
                 kTrue,
                 {span("a\x1b[2J\xC2\x9B"
                       "31mb\r\n\tc")},
                 "a[2J31mb\n\tc"}));

// Reference: the 240 palette entries and a search over all of them.
Rgb palette_entry(int index) {
    // The six steps of the colour cube are unevenly spaced, so a nearest level cannot be found by
    // simple division.
    static constexpr std::uint8_t levels[] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        // Greys run from 8 at index 232 to 238 at index 255.
        const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    const int c = index - 16;
    // The offset is a three-digit number in base 6: 203 - 16 = 187 = 5 * 36 + 1 * 6 + 1, which is
    // 255, 95, 95.
    return {levels[c / 36], levels[c / 6 % 6], levels[c % 6]};
}

int nearest_by_search(Rgb c) {
    int best = 16;
    long best_d = -1;
    // Starts at 16 because the first sixteen entries depend on the terminal's own settings.
    for (int k = 16; k < 256; ++k) {
        const Rgb p = palette_entry(k);
        // The channels are promoted to int before subtracting, so a negative difference does not
        // wrap.
        const long d =
            (c.r - p.r) * (c.r - p.r) + (c.g - p.g) * (c.g - p.g) + (c.b - p.b) * (c.b - p.b);
        // The strict comparison keeps the lower index on a tie, and nearest_palette256 must do the
        // same, since indices are compared and not distances. A best_d of -1 means that nothing
        // has been measured yet.
        if (best_d < 0 || d < best_d) best = k, best_d = d;
    }
    return best;
}

TEST(AnsiPalette, NearestOf256MatchesFullSearch) {
    // The steps 3, 5 and 7 leave about 165,000 colours to search instead of 16.7 million. The
    // counters are int because a std::uint8_t could never reach 256.
    for (int r = 0; r < 256; r += 3) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 7) {
                const Rgb c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b)};
                ASSERT_EQ(nearest_palette256(c), nearest_by_search(c)) << r << "," << g << "," << b;
            }
        }
    }
    // Ties: 115 lies midway between cube levels 95 and 135, and grey 128 is farther.
    EXPECT_EQ(nearest_palette256({115, 0, 0}), 16 + 36 * 1);
}

TEST(AnsiPalette, NearestNamed) {
    for (std::uint8_t k = 0; k < NamedColor::count; ++k) {
        // Each named colour is at distance 0 from itself, so any other answer is wrong.
        EXPECT_EQ(nearest_named(NamedColor{k}.rgb()), NamedColor{k});
    }
    EXPECT_EQ(nearest_named({0, 0, 85}).index, 0);  // midway black / dark_blue: the lower index
    // Gold is 255, 170, 0, so this colour is off by 5, 10 and 10: near it, but equal to no entry.
    EXPECT_EQ(nearest_named({250, 160, 10}).index, kGold);
}

}  // namespace
}  // namespace vorlet
