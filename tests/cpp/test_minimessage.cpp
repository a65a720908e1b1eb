/*
 * Checks MiniMessage conversion in both directions: read_minimessage turns tagged text into styled
 * spans, and to_minimessage turns spans into tagged text. Two tables pin the reader, one for tags
 * and one for gradients and rainbows, and a third pins the writer's exact output. Two randomised
 * tests then chain the functions, one starting from spans and one from tag soup, and compare
 * through canonical, which gives equal-looking texts one form.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "write/writers.h"
#include "writers_testing.h"

namespace vorlet {
namespace {

using namespace testing;  // the spans, cases and canonical form of writers_testing.h

// Indices that named() takes. A named colour stays distinct from the RGB value it shows as: the
// gradient cases turn 12 into (255, 85, 85) and 9 into (85, 85, 255).
constexpr std::uint8_t kRed = 12, kBlue = 9, kGold = 6, kGray = 7;

TextColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TextColor::rgb(r, g, b);
}

struct ReadCase {
    std::string name;
    std::string input;
    std::vector<Span> expected;
    // GoogleTest finds this through argument-dependent lookup, so a failing case shows its name
    // instead of raw bytes. The suites pass no name generator, which lets the names contain spaces
    // and punctuation.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class MiniMessageReader : public ::testing::TestWithParam<ReadCase> {};

// Expected spans are listed as the reader should return them, with neighbours of equal style
// joined: "cd" in the closing case is one span although a dropped tag stood between its letters.
TEST_P(MiniMessageReader, Reads) {
    EXPECT_EQ(read_minimessage(GetParam().input), Vorlet{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Tags, MiniMessageReader,
    ::testing::Values(
        ReadCase{"empty", "", {}}, ReadCase{"plain", "plain", {span("plain")}},
        ReadCase{"named colour", "<red>Hi", {span("Hi", named(kRed))}},
        ReadCase{"names fold capitals", "<RED>Hi</Red>x", {span("Hi", named(kRed)), span("x")}},
        ReadCase{"colour spellings nest",
                 "<color:#ff8800>a<c:gold>b<colour:RED>c",
                 {span("a", rgb(255, 136, 0)), span("b", named(kGold)), span("c", named(kRed))}},
        ReadCase{
            "hex shorthand", "<#FF8800>a</#ff8800>b", {span("a", rgb(255, 136, 0)), span("b")}},
        ReadCase{"grey", "<grey>x", {span("x", named(kGray))}},
        ReadCase{"short decoration", "<b>a</b>b", {span("a", {}, deco("l")), span("b")}},
        ReadCase{"closing pops the tags above",
                 "<red><bold>a</red>b<italic>c</bold>d",
                 {span("a", named(kRed), deco("l")), span("b"), span("cd", {}, deco("o"))}},
        ReadCase{"negation with !",
                 "<bold>a<!bold>b</!bold>c",
                 {span("a", {}, deco("l")), span("b"), span("c", {}, deco("l"))}},
        ReadCase{"negation with false",
                 "<bold>a<bold:false>b</bold>c",
                 {span("a", {}, deco("l")), span("b"), span("c", {}, deco("l"))}},
        ReadCase{"every short form",
                 "<i>a<em>b<u>c<st>d<obf>e",
                 {span("ab", {}, deco("o")), span("c", {}, deco("on")), span("d", {}, deco("onm")),
                  span("e", {}, deco("onmk"))}},
        ReadCase{"reset", "<red><bold>a<reset>b", {span("a", named(kRed), deco("l")), span("b")}},
        ReadCase{
            "known closing tag without opening is dropped", "a</bold>b</foo>", {span("ab</foo>")}},
        ReadCase{"unknown tag is text", "<foo>a</foo>", {span("<foo>a</foo>")}},
        ReadCase{"bad arguments make a tag unknown",
                 "<color:nonsense>a<color>b<color:red:blue>c<!red>d<bold:maybe>e<>f</>",
                 {span("<color:nonsense>a<color>b<color:red:blue>c<!red>d<bold:maybe>e<>f</>")}},
        ReadCase{"escapes", R"(\<red>a\\b\c)", {span(R"(<red>a\b\c)")}},
        ReadCase{
            "unquoted < starts over", "a <b c <red>x", {span("a <b c "), span("x", named(kRed))}},
        ReadCase{"unterminated tag is text", "<red>a<b", {span("a<b", named(kRed))}},
        ReadCase{
            "quoted arguments hold tags", "<hover:show_text:'<red>hi'>x</hover>y", {span("xy")}},
        ReadCase{"escaped quote", R"(<click:run_command:'/say \'hi\''>x)", {span("x")}},
        ReadCase{"unterminated quote makes the rest text",
                 "a<hover:show_text:'oops>x",
                 {span("a<hover:show_text:'oops>x")}},
        ReadCase{"tags without effect", "<font:uniform>x</font><insert:y>z", {span("xz")}},
        ReadCase{"newlines", "a<newline>b<br/>c", {span("a\nb\nc")}},
        ReadCase{"self-closing decoration has no content", "<bold/>x", {span("x")}}));

// Gradient character i of n sits at i/(n-1): the b of "abc" is at 0.5, and 127.5 rounds to 128.
// Past the last stop the blend runs back to the first, so with phase 0.5 on "ab", b at 1.5 is 128
// too. Characters under an inner colour still use up a position. A rainbow divides by n instead:
// four characters take hues 0, 90, 180 and 270 degrees. Its phase counts tenths, so 5 starts half
// a turn on, at cyan.
INSTANTIATE_TEST_SUITE_P(
    Gradients, MiniMessageReader,
    ::testing::Values(
        ReadCase{"two stops",
                 "<gradient:#ff0000:#0000ff>abc</gradient>d",
                 {span("a", rgb(255, 0, 0)), span("b", rgb(128, 0, 128)), span("c", rgb(0, 0, 255)),
                  span("d")}},
        ReadCase{"three stops",
                 "<gradient:#ff0000:#00ff00:#0000ff>abcde",
                 {span("a", rgb(255, 0, 0)), span("b", rgb(128, 128, 0)), span("c", rgb(0, 255, 0)),
                  span("d", rgb(0, 128, 128)), span("e", rgb(0, 0, 255))}},
        ReadCase{"named stops give RGB",
                 "<gradient:red:blue>ab",
                 {span("a", rgb(255, 85, 85)), span("b", rgb(85, 85, 255))}},
        ReadCase{"default stops",
                 "<gradient>ab",
                 {span("a", rgb(255, 255, 255)), span("b", rgb(0, 0, 0))}},
        ReadCase{"phase wraps to the first stop",
                 "<gradient:#000000:#ffffff:0.5>ab",
                 {span("ab", rgb(128, 128, 128))}},
        ReadCase{"negative phase reverses",
                 "<gradient:#000000:#ffffff:-0.25>ab",
                 {span("a", rgb(64, 64, 64)), span("b", rgb(191, 191, 191))}},
        ReadCase{"one stop or a bad phase is text",
                 "<gradient:red>a<gradient:red:blue:2>b",
                 {span("<gradient:red>a<gradient:red:blue:2>b")}},
        ReadCase{"inner colours count toward the length",
                 "<gradient:#000000:#ffffff>a<red>b</red>c",
                 {span("a", rgb(0, 0, 0)), span("b", named(kRed)), span("c", rgb(255, 255, 255))}},
        ReadCase{"code points, not bytes",
                 "<gradient:#000000:#ffffff>😀é",
                 {span("😀", rgb(0, 0, 0)), span("é", rgb(255, 255, 255))}},
        ReadCase{"reset ends it",
                 "<gradient:#000000:#ffffff>a<bold>b<reset>c",
                 {span("a", rgb(0, 0, 0)), span("b", rgb(255, 255, 255), deco("l")), span("c")}},
        ReadCase{"rainbow",
                 "<rainbow>abcd",
                 {span("a", rgb(255, 0, 0)), span("b", rgb(128, 255, 0)),
                  span("c", rgb(0, 255, 255)), span("d", rgb(128, 0, 255))}},
        ReadCase{"reversed rainbow",
                 "<rainbow:!>abcd",
                 {span("a", rgb(255, 0, 0)), span("b", rgb(128, 0, 255)),
                  span("c", rgb(0, 255, 255)), span("d", rgb(128, 255, 0))}},
        ReadCase{"rainbow phase",
                 "<rainbow:5>ab",
                 {span("a", rgb(0, 255, 255)), span("b", rgb(255, 0, 0))}}));

class MiniMessageWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MiniMessageWriter, Writes) {
    EXPECT_EQ(to_minimessage(Vorlet{GetParam().spans}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiniMessageWriter,
    ::testing::Values(
        WriteCase{"empty", {span(""), span("", named(kRed))}, ""},
        WriteCase{"tags stay open while they hold",
                  {span("Hello ", named(kRed)), span("World", named(kRed), deco("l"))},
                  "<red>Hello <bold>World"},
        WriteCase{"closing", {span("a", {}, deco("l")), span("b")}, "<bold>a</bold>b"},
        WriteCase{"reset when shorter",
                  {span("a", named(kRed), deco("l")), span("b")},
                  "<red><bold>a<reset>b"},
        WriteCase{"reset and reopen when shorter",
                  {span("a", {}, deco("lon")), span("b", {}, deco("l"))},
                  "<bold><italic><underlined>a<reset><bold>b"},
        WriteCase{"colour opens inside kept decorations",
                  {span("a", {}, deco("l")), span("b", named(kRed), deco("l"))},
                  "<bold>a<red>b"},
        WriteCase{"colour change",
                  {span("a", named(kRed)), span("b", named(kBlue))},
                  "<red>a</red><blue>b"},
        WriteCase{"RGB colour", {span("x", rgb(255, 136, 0))}, "<#ff8800>x"},
        WriteCase{"RGB equal to a named colour stays RGB",
                  {span("x", named(kRed)), span("y", rgb(255, 85, 85))},
                  "<red>x</red><#ff5555>y"},
        WriteCase{"escapes", {span(R"(a<b\c>)")}, R"(a\<b\\c>)"},
        WriteCase{"all decorations",
                  {span("x", {}, deco("lonmk"))},
                  "<bold><italic><underlined><strikethrough><obfuscated>x"}));

// Whatever the spans, reading the written text gives them back.
TEST(MiniMessage, RoundTripsEveryText) {
    // Whole tags, cut tags, quotes and escapes are used here as plain text, so the writer must
    // escape them. Neighbouring pieces can also join into a tag, as "<b" and ">" do.
    testing::RandomTexts texts(21, {"a", " ", "<", "\\", "<red>", "</bold>", "<reset>", "\\<", ":",
                                    "'", "\"", ">", "é", "😀", "\n", "<b", "<gradient:red:blue>"});
    for (int round = 0; round < 3000; ++round) {
        const Vorlet v = texts.next();
        const std::string written = to_minimessage(v);
        // The comparison is with canonical(v) because text cannot show how a run was split: red
        // "a" then red "b" reads back as one span.
        ASSERT_EQ(read_minimessage(written), canonical(v)) << written;
    }
}

// What the reader makes of any tag soup, the writer writes so that it reads the same.
TEST(MiniMessage, ReadingIsStableThroughTheWriter) {
    // Single characters sit beside whole tags so that they interact: a "\\" before "<red>" escapes
    // it, and a "<" can start a tag that never ends.
    const std::vector<std::string> pieces = {
        "a",
        "é",
        " ",
        "<",
        ">",
        "\\",
        "'",
        ":",
        "<red>",
        "</red>",
        "<#00ff00>",
        "<b>",
        "</b>",
        "<!italic>",
        "<u:false>",
        "</u>",
        "<reset>",
        "<gradient:red:blue>",
        "</gradient>",
        "<rainbow:!3>",
        "</rainbow>",
        "<hover:show_text:'<red>x'>",
        "</hover>",
        "<newline>",
        "<color:gold>",
        "</color>",
        "<obf>",
        "<st>",
        "<foo>",
    };
    // A constant seed repeats the same inputs on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(5);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        for (int k = 0; k < 12; ++k) input += pieces[pick(rng)];
        const Vorlet read = read_minimessage(input);
        // Checked before the round trip, because the next line compares with read itself and so
        // relies on it being canonical already.
        ASSERT_EQ(read, canonical(read)) << input;
        // Only the spans have to survive. The written text may differ from input, since hover tags
        // and stray closing tags leave no trace in the spans.
        ASSERT_EQ(read_minimessage(to_minimessage(read)), read) << input;
    }
}

}  // namespace
}  // namespace vorlet
