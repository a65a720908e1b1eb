/*
 * Checks the HTML and ANSI writers that work on component trees and therefore can carry events
 * such as links, tooltips and insertions. JSON is read into a tree, written, and compared with
 * exact markup, or with the span writers' output where no event is involved. That comparison ties
 * the two ways of writing together: a tree without events must give the same bytes as its resolved
 * spans. Language options and the expansion budget are tested through the writers too, since they
 * have to behave as resolving does.
 */
#include "component/write/html.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "component/read/read_component.h"
#include "component/read/resolve.h"
#include "component/write/ansi.h"
#include "read/language.h"

namespace vorlet::component {
namespace {

// The expectation prints the JSON of a failed read, and std::get then throws, which ends the test
// there.
Ptr read(std::string_view json) {
    auto r = from_json(json);
    EXPECT_TRUE(std::holds_alternative<Ptr>(r)) << json;
    return std::get<Ptr>(r);
}

// Resolves the tree to spans, the form the plain writers take; an error from resolve throws here.
Vorlet shown(const Component& c, const ReadOptions& options = {}) {
    return std::get<Vorlet>(resolve(c, options));
}

std::string html(std::string_view json, bool classes = false, const ReadOptions& options = {}) {
    // The temporary tree lives until this statement ends, which covers the call that borrows it.
    // The returned string owns its text.
    auto r = to_html(*read(json), classes, options);
    EXPECT_TRUE(std::holds_alternative<std::string>(r)) << json;
    return std::get<std::string>(r);
}

// links has no default, so each call says whether open_url events become terminal links.
std::string ansi(std::string_view json, bool links, AnsiColors colors = AnsiColors::truecolor) {
    auto r = to_ansi(*read(json), colors, links);
    EXPECT_TRUE(std::holds_alternative<std::string>(r)) << json;
    return std::get<std::string>(r);
}

// Without events, both are the writers of the resolved spans, byte for byte.
TEST(ComponentHtml, WithoutEventsIsTheSpansHtml) {
    for (std::string_view json : {
             R"({"text":"a","color":"red","extra":[{"text":"b<&>\n","bold":true},"§cc"]})",
             R"({"translate":"%2$s %1$s","with":[{"text":"x","italic":true},"y"]})",
             R"(["",{"text":"\u0007drop","obfuscated":true}])",
             R"({"text":"","font":"ns:f","shadow_color":-1})",
         }) {
        // Each input runs through both class modes, and through links on and off with two colour
        // sets. Without a link in the tree the links switch must not change a byte.
        const Ptr c = read(json);
        for (const bool classes : {false, true}) {
            EXPECT_EQ(html(json, classes), vorlet::to_html(shown(*c), classes)) << json;
        }
        for (const bool links : {false, true}) {
            for (const AnsiColors colors : {AnsiColors::truecolor, AnsiColors::named16}) {
                EXPECT_EQ(ansi(json, links, colors), vorlet::to_ansi(shown(*c), colors)) << json;
            }
        }
    }
}

// An input and its exact output, so attribute order, escaping and the joining of spans are all
// fixed by these rows.
struct HtmlRow {
    const char* json;
    const char* html;
};

class Html : public ::testing::TestWithParam<HtmlRow> {};

TEST_P(Html, WritesTheEvents) {
    EXPECT_EQ(html(GetParam().json), GetParam().html) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Events, Html,
    ::testing::Values(
        // Links only for what the game opens, escaped; other elements only where an event
        // leaves something to carry.
        HtmlRow{
            R"({"text":"go","click_event":{"action":"open_url","url":"https://x.y/?a=1&b='2'"}})",
            R"(<a href="https://x.y/?a=1&amp;b=&#39;2&#39;" rel="nofollow noopener noreferrer"><span>go</span></a>)"},
        HtmlRow{R"({"text":"go","clickEvent":{"action":"open_url","value":"HTTP://x.y"}})",
                R"(<a href="HTTP://x.y" rel="nofollow noopener noreferrer"><span>go</span></a>)"},
        HtmlRow{
            R"j({"text":"no","clickEvent":{"action":"open_url","value":"javascript:alert(1)"}})j",
            "<span>no</span>"},
        HtmlRow{R"({"text":"no","clickEvent":{"action":"open_url","value":" https://x.y"}})",
                "<span>no</span>"},
        HtmlRow{R"({"text":"no","clickEvent":{"action":"run_command","value":"/x"}})",
                "<span>no</span>"},
        // Tooltips are the hover's plain text, codes read, controls dropped, markup escaped.
        HtmlRow{
            R"({"text":"a","hoverEvent":{"action":"show_text","contents":["§cred\u0001 <b>",{"text":"'&'\n2","bold":true}]}})",
            R"(<span title="red &lt;b&gt;&#39;&amp;&#39;&#10;2"><span>a</span></span>)"},
        HtmlRow{R"({"text":"a","hover_event":{"action":"show_item","id":"minecraft:stone"}})",
                "<span>a</span>"},
        HtmlRow{
            R"({"text":"a","insertion":"/tp \"x\"","click_event":{"action":"copy_to_clipboard","value":"<c>"}})",
            R"(<span data-insertion="/tp &quot;x&quot;" data-copy-to-clipboard="&lt;c&gt;"><span>a</span></span>)"},
        // Events inherit down the tree and into arguments; a child's own event wins.
        HtmlRow{R"({"text":"a","insertion":"i","extra":["b",{"text":"c","insertion":"j"},"d"]})",
                R"(<span data-insertion="i"><span>ab</span></span>)"
                R"(<span data-insertion="j"><span>c</span></span>)"
                R"(<span data-insertion="i"><span>d</span></span>)"},
        HtmlRow{
            R"({"text":"","extra":["x",{"translate":"%1$s-%1$s","with":[{"text":"y","insertion":"i"}],"color":"red"},"z"]})",
            R"(<span>x</span><span data-insertion="i"><span style="color:#ff5555">y</span></span>)"
            R"(<span style="color:#ff5555">-</span>)"
            R"(<span data-insertion="i"><span style="color:#ff5555">y</span></span><span>z</span>)"},
        HtmlRow{
            R"({"translate":"%2$s<%1$s","with":["a",{"text":"b","insertion":"i"}],"insertion":"t"})",
            R"(<span data-insertion="i"><span>b</span></span><span data-insertion="t"><span>&lt;a</span></span>)"},
        // Text holding the noncharacters that mark components is written without events.
        HtmlRow{"{\"text\":\"\xef\xb7\x90\",\"insertion\":\"i\"}", "<span>\xef\xb7\x90</span>"}));

TEST(ComponentHtml, TooltipsAndArgumentsResolveWithTheOptions) {
    // "chat.type.text" has two slots and "tip" is used inside a hover. The tooltip shows "Tip!"
    // only if the options reach the hover's text as well as the main text.
    const std::vector<StringTable::Entry> entries{{"chat.type.text", "<%s> %s"}, {"tip", "Tip!"}};
    const Language english(entries);
    const ReadOptions options{&english, nullptr};
    EXPECT_EQ(
        html(
            R"({"translate":"chat.type.text","with":[{"text":"Al","hoverEvent":{"action":"show_text","contents":{"translate":"tip"}}},"hi"]})",
            false, options),
        R"(<span>&lt;</span><span title="Tip!"><span>Al</span></span><span>&gt; hi</span>)");
}

TEST(ComponentHtml, RepeatsPastTheBudgetFailAsResolve) {
    // Each round wraps the last one and repeats it four times, so 40 rounds ask for 4^40 copies of
    // "x" from a short input. Only a budget on the expansion can end this.
    std::string bomb = "\"x\"";
    for (int i = 0; i < 40; ++i) {
        bomb = R"({"translate":"%1$s%1$s%1$s%1$s","insertion":"i","with":[)" + bomb + "]}";
    }
    const Ptr c = read(bomb);
    // The writers must return the very error that resolve gives, so callers see one behaviour
    // whichever they use.
    const auto error = std::get<ReadError>(resolve(*c));
    EXPECT_EQ(std::get<ReadError>(to_html(*c, false)), error);
    EXPECT_EQ(std::get<ReadError>(to_ansi(*c, AnsiColors::truecolor, true)), error);
}

TEST(ComponentAnsi, LinksAreOsc8WhenAsked) {
    const std::string_view json =
        R"(["a",{"text":"b","color":"red","click_event":{"action":"open_url","url":"https://x.y/\u001b]8;;evil\u0007\n\u009bz"}},{"text":"c","color":"red","clickEvent":{"action":"open_url","value":"https://x.y/\u001b]8;;evil\u0007\n\u009bz"}},"d"])";
    // The escape, bell, newline and U+009B are dropped from the address, so it cannot close the
    // link sequence early. The printable "]8;;evil" stays as plain address text.
    const std::string link = "\x1b]8;;https://x.y/]8;;evilz\x1b\\";
    const std::string end = "\x1b]8;;\x1b\\";
    // "b" and "c" spell the same event in the two key styles. They end up in one link, opened and
    // closed once around "bc".
    EXPECT_EQ(ansi(json, true, AnsiColors::none), "a" + link + "bc" + end + "d");
    // The link goes outside the colour: it opens before the colour is set and closes after the
    // reset.
    EXPECT_EQ(ansi(json, true), "a" + link + "\x1b[38;2;255;85;85mbc\x1b[0m" + end + "d");
    EXPECT_EQ(ansi(json, false), vorlet::to_ansi(shown(*read(json)), AnsiColors::truecolor));
    // Any scheme: a terminal asks before it opens one.
    EXPECT_EQ(ansi(R"({"text":"f","clickEvent":{"action":"open_url","value":"file:///x"}})", true,
                   AnsiColors::none),
              "\x1b]8;;file:///x\x1b\\f" + end);
}

}  // namespace
}  // namespace vorlet::component
