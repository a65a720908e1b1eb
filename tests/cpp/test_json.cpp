/*
 * Holds the JSON parser, the two component readers and the JSON writer to tables of inputs with
 * exact results: decoded values, spans, bytes, or an error message with its line and column.
 * Malformed inputs go through both json::parse and read_json_component, which have to report the
 * same message and position. Component texts go through the tree walk and the one-pass reader, and
 * both are compared with a text built by make_text. The writer is checked byte by byte, by reading
 * its output back, and by writing into units of three widths. The last part parses with
 * json::game, which keeps numbers of any size, replaces lone surrogates and counts columns in
 * characters.
 */
#include "read/json_component.h"
#include "read/json_component_testing.h"
#include "scan/utf8.h"
#include "tree/json.h"
#include "writers_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlet {
namespace {

using namespace std::string_literals;

// A parse error is recorded with its input and message, and the std::get that follows then throws,
// so a test does not go on without a document. Plain strings in the result are views of `text`, so
// the caller's buffer has to outlive the document.
json::Document parse_ok(std::string_view text) {
    auto parsed = json::parse(text);
    if (auto* e = std::get_if<ParseError>(&parsed)) ADD_FAILURE() << text << ": " << e->message;
    return std::get<json::Document>(std::move(parsed));
}

// Acceptance comes back as a marker string rather than an empty one, so a single string comparison
// covers both outcomes and a failure report shows which one occurred.
std::string parse_error(std::string_view text) {
    auto parsed = json::parse(text);
    if (auto* e = std::get_if<ParseError>(&parsed)) return e->message;
    return "<accepted>";
}

// All openers come first, then all closers: depth 2 with "[" and "]" gives "[[]]". Without `close`
// the result is "[[", an unterminated prefix, which the depth and end-of-input rows use on
// purpose.
std::string nested(std::size_t depth, std::string_view open, std::string_view close = "") {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += open;
    for (std::size_t i = 0; i < depth; ++i) s += close;
    return s;
}

// ---- The value tree ----

TEST(JsonTree, KindsOrderAndLastDuplicateWins) {
    // Kept in a named string because the document's plain strings point into it; a temporary would
    // be gone before the checks below run.
    const std::string text = R"( {"a":[1,-2.5e3,"x",true,false,null],"b":{},"a":"last"} )";
    const json::Document doc = parse_ok(text);
    const json::Value root = doc.root();
    ASSERT_TRUE(root.is(json::Kind::object));
    // The size of an object counts keys and values separately, and a repeated key is counted
    // again, so code that wants the number of members has to halve it.
    EXPECT_EQ(root.size(), 6u);  // three keys, three values
    // Lookup by name returns the last of the repeated members, here "last" and not the array.
    // Names are compared with case, so "A" finds nothing although "a" is present twice.
    EXPECT_EQ(root.find("a")->as_string(), "last");
    EXPECT_TRUE(root.find("b")->is(json::Kind::object));
    EXPECT_EQ(root.find("b")->size(), 0u);
    EXPECT_FALSE(root.find("A").has_value());
    EXPECT_FALSE(root.find("c").has_value());

    // The first "a" is still in the tree, in document order.
    auto it = root.begin();
    // Iterating an object visits a key and then its value as separate children, so one step from
    // the first key "a" lands on its array.
    ++it;
    const json::Value array = *it;
    ASSERT_TRUE(array.is(json::Kind::array));
    std::vector<json::Kind> kinds;
    for (const json::Value v : array) kinds.push_back(v.kind());
    EXPECT_EQ(kinds, (std::vector<json::Kind>{json::Kind::number, json::Kind::number,
                                              json::Kind::string, json::Kind::boolean,
                                              json::Kind::boolean, json::Kind::null}));
    // Numbers are read through as_string, which returns the digits as they were written: "-2.5e3"
    // stays that way and is not turned into -2500.
    auto e = array.begin();
    EXPECT_EQ((*e).as_string(), "1");
    ++e;
    EXPECT_EQ((*e).as_string(), "-2.5e3");
    // Two steps in a row pass over "x", whose kind was checked above, and stop at `true`.
    ++e;
    ++e;
    EXPECT_TRUE((*e).as_bool());
    ++e;
    EXPECT_FALSE((*e).as_bool());
}

// The root has three children, though two of them hold further containers. An iterator that
// advanced by one node would step into the first array and report a number as the second kind; it
// has to jump from the start of a container to the node after its end.
TEST(JsonTree, SubtreesAreSkippedAsAWhole) {
    const json::Document doc = parse_ok(R"([[1,[2,{"k":[3]}]],{"x":{"y":[]}},"end"])");
    std::vector<json::Kind> kinds;
    for (const json::Value v : doc.root()) kinds.push_back(v.kind());
    EXPECT_EQ(kinds,
              (std::vector<json::Kind>{json::Kind::array, json::Kind::object, json::Kind::string}));
}

TEST(JsonTree, PlainStringsAreViewsOfTheInput) {
    const std::string text = R"(["plain","esc\"aped"])";
    const json::Document doc = parse_ok(text);
    auto it = doc.root().begin();
    const std::string_view plain = (*it).as_string();
    EXPECT_EQ(plain, "plain");
    // The view starts at offset 2 of the input, after the bracket and the opening quote, which
    // shows that nothing was copied. The escaped string can't be such a view, since its decoded
    // text differs from the source bytes, so only its contents are compared.
    EXPECT_EQ(plain.data(), text.data() + 2);
    ++it;
    EXPECT_EQ((*it).as_string(), "esc\"aped");
}

// `json` is a whole document, quotes included, and `decoded` holds the UTF-8 bytes expected from
// it. The game-mode string tests further down use the same type.
struct DecodeCase {
    std::string json;
    std::string decoded;
};

class JsonStringDecode : public ::testing::TestWithParam<DecodeCase> {};

// The kind is asserted first because the decoded text means little if the root is not a string.
TEST_P(JsonStringDecode, Decodes) {
    const json::Document doc = parse_ok(GetParam().json);
    ASSERT_TRUE(doc.root().is(json::Kind::string));
    EXPECT_EQ(doc.root().as_string(), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringDecode,
    ::testing::Values(DecodeCase{R"("")", ""},
                      DecodeCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
                      DecodeCase{R"("a\u00e9b\u20AC")",
                                 "a\xC3\xA9"
                                 "b\xE2\x82\xAC"},
                      DecodeCase{R"("\ud83d\ude00!")", "\xF0\x9F\x98\x80!"},
                      DecodeCase{R"("\u0000")", "\0"s},
                      DecodeCase{R"("\u00a7cX")",
                                 "\xC2\xA7"
                                 "cX"},
                      // Raw non-ASCII, U+007F and bytes >= 0x80 pass through untouched.
                      DecodeCase{"\"\xC2\xA7\x7F\xE2\x82\xAC\"", "\xC2\xA7\x7F\xE2\x82\xAC"},
                      // Escapes on both sides of long plain runs (the vector scan's tail).
                      DecodeCase{R"("\n0123456789abcdefghij\t0123456789abcdefghij\\")",
                                 "\n0123456789abcdefghij\t0123456789abcdefghij\\"}));

// Parameters here are bare documents; the tests check that they parse, not what they hold.
class JsonAccepts : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonAccepts, Accepts) {
    EXPECT_EQ(parse_error(GetParam()), "<accepted>");
}

// The number rows sit at the edges of a double. Values too small for one are accepted, as 1e-400
// is, and so is zero with any exponent. The range is judged on the whole number and not on its
// parts: 1 with 300 zeros and e-200 is 1e100 and passes. The nesting rows stop at 127 levels, the
// deepest that parses; the 63 objects with an "extra" array each use 126.
INSTANTIATE_TEST_SUITE_P(
    Valid, JsonAccepts,
    ::testing::Values(" \t\r\n{} \t\r\n", "0", "-0", "-0.0e-0", "1E+2", "123.456e-7", "0e999999",
                      "1e-400", "-1e-99999999999", "0e99999999999", "0.0e99999999999999", "5e-324",
                      "1.7976931348623157e308", "1" + std::string(308, '0'),
                      "0." + std::string(10000, '7'), "-0." + std::string(10000, '0') + "1e999",
                      "0.000000000000000000001e329", "1" + std::string(300, '0') + "e-200",
                      nested(127, "[", "]"), nested(63, R"({"extra":[)", "]}"), "true", "false",
                      "null", R"({"a":1,"a":2})"));

// `message` is the full text with its position, as `at` builds it. GoogleTest finds PrintTo by
// argument-dependent lookup, so it has to stay a friend or move to this type's namespace;
// otherwise reports fall back to the default printing.
struct ErrorCase {
    std::string json;
    std::string message;
    // Some inputs run to a million bytes; a failure report only needs their start.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) {
        *os << '"' << c.json.substr(0, 40) << (c.json.size() > 40 ? "...\"" : "\"");
    }
};

// Two groups of rows use this fixture: the syntax errors below, and the failures placed after
// spans that a reader may already have emitted.
class JsonErrors : public ::testing::TestWithParam<ErrorCase> {};

// Both component readers fail as the value reader does, with the same message and position.
std::string component_error(const std::variant<Vorlet, ParseError>& result) {
    // Returns the same marker as parse_error on success, so results of the value reader and the
    // component readers can be compared directly.
    if (const auto* e = std::get_if<ParseError>(&result)) return e->message;
    return "<accepted>";
}

// One row checks two parsers, so a change to the wording or the position of an error in one of
// them has to be made in the other as well.
TEST_P(JsonErrors, ExactMessage) {
    EXPECT_EQ(parse_error(GetParam().json), GetParam().message);
    EXPECT_EQ(component_error(read_json_component(GetParam().json)), GetParam().message);
}

std::string at(std::string_view what, int line, std::size_t column) {
    return std::string(what) + " at line " + std::to_string(line) + " column " +
           std::to_string(column);
}

constexpr std::string_view control =
    "control character (\\u0000-\\u001F) found while parsing a string";

// Inputs that fail with one message, each at its own line and column.
struct Where {
    // Inputs with an embedded zero byte need the `s` suffix in the tables, or the string would be
    // cut short before the parser sees it.
    std::string json;
    // Starts at 1 and goes up with each "\n"; a "\r" before it is an ordinary byte of the old
    // line.
    int line;
    // The number of bytes read on the line up to and including the one that failed. In "[1 2]" the
    // "2" is byte 4. It is 0 for empty input, and also when the failing byte is a newline, because
    // that newline has already started the next line.
    std::size_t column;
};

std::vector<ErrorCase> failing_with(std::string_view what, const std::vector<Where>& inputs) {
    std::vector<ErrorCase> cases;
    for (const Where& w : inputs) cases.push_back({w.json, at(what, w.line, w.column)});
    return cases;
}

// Flattens the groups into the one container that ValuesIn takes. GoogleTest numbers the cases by
// their place in it, so inserting a row renames the tests after it.
std::vector<ErrorCase> rows(std::initializer_list<std::vector<ErrorCase>> groups) {
    std::vector<ErrorCase> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    EndOfInput, JsonErrors,
    ::testing::ValuesIn(
        rows({failing_with("EOF while parsing a value", {{"", 1, 0},
                                                         {" \n\t ", 2, 2},
                                                         {"[1,", 1, 3},
                                                         {R"({"a":)", 1, 5},
                                                         {R"({"a":1,)", 1, 7},
                                                         {"t", 1, 1},
                                                         {"[nul", 1, 4},
                                                         {"-", 1, 1},
                                                         {"1.", 1, 2},
                                                         {"1e", 1, 2},
                                                         {"[1E-", 1, 4}}),
              failing_with("EOF while parsing a list", {{"[", 1, 1}, {"[1", 1, 2}}),
              failing_with("EOF while parsing an object",
                           {{"{", 1, 1}, {R"({"text":"hi")", 1, 12}, {R"({"a" )", 1, 5}}),
              failing_with("EOF while parsing a string",
                           {{R"("abc)", 1, 4},
                            {R"("a\)", 1, 3},
                            {R"("\u12)", 1, 5},
                            // Too short for four digits: the end wins over the bad digit.
                            {R"("\uZ")", 1, 5},
                            {R"("\ud800)", 1, 7},
                            {R"("\ud800\)", 1, 8},
                            {R"("\ud800\u)", 1, 9}})})));

// A trailing comma is reported at the closing bracket and not at the comma. A misspelt literal
// fails at the first letter that differs, so "trux" fails at 4 and "[nUll]" at 3, but "True" is no
// value at all, since no literal starts with a capital. A zero byte is a character like others
// here: after "1" it is trailing input and not the end.
INSTANTIATE_TEST_SUITE_P(
    Structure, JsonErrors,
    ::testing::ValuesIn(rows(
        {failing_with("expected `:`", {{R"({"a" 1})", 1, 6}}),
         failing_with("expected `,` or `]`", {{"[1 2]", 1, 4}, {"[1}", 1, 3}}),
         failing_with("expected `,` or `}`",
                      {{R"({"a":1 "b":2})", 1, 8},
                       {R"({"a":1])", 1, 7},
                       {"{\n  \"text\": \"a\"\n  \"color\": \"red\"\n}", 3, 3}}),
         failing_with(
             "key must be a string",
             {{R"({1:2})", 1, 2}, {R"({,})", 1, 2}, {R"({"a":1,2})", 1, 8}, {"{'a':1}", 1, 2}}),
         failing_with("trailing comma",
                      {{"[1,]", 1, 4}, {"[1,\r\n\t]", 2, 2}, {R"({"text":"hi",})", 1, 14}}),
         failing_with("trailing characters", {{R"({"text":"a"} x)", 1, 14},
                                              {"1 2", 1, 3},
                                              {"[]]", 1, 3},
                                              {"{}\n\n/", 3, 1},
                                              {"1\0"s, 1, 2}}),
         failing_with("expected value", {{"hello", 1, 1},
                                         {"'a'", 1, 1},
                                         {"}", 1, 1},
                                         {"[,1]", 1, 2},
                                         {"[1,,2]", 1, 4},
                                         {R"({"a":})", 1, 6},
                                         {"+1", 1, 1},
                                         {".5", 1, 1},
                                         {"NaN", 1, 1},
                                         {"\xEF\xBB\xBF{}", 1, 1},
                                         {"\0"s, 1, 1},
                                         {"/*c*/1", 1, 1},
                                         {"True", 1, 1}}),
         failing_with("expected ident", {{"trux", 1, 4}, {"[nUll]", 1, 3}, {"falsy", 1, 5}})})));

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonErrors,
    ::testing::ValuesIn(rows(
        {failing_with("invalid escape", {{R"("\x")", 1, 3},
                                         {R"("\U0041")", 1, 3},
                                         {R"("\'")", 1, 3},
                                         {R"("\uZZZZ")", 1, 4},
                                         {R"("\u12G4")", 1, 6},
                                         {R"("\u12"}x)", 1, 6}}),
         failing_with(control, {{"\"a\tb\"", 1, 3},
                                {"\"a\0\""s, 1, 3},
                                {"\"\x1F\"", 1, 2},
                                {"{\"a\":\"x\ny\"}", 2, 0},
                                {"\"\\n01234567890123456789\r\"", 1, 24}}),
         failing_with("lone leading surrogate in hex escape", {{R"("\udc00")", 1, 7},
                                                               {R"("\ud800\u0041")", 1, 13},
                                                               {R"("\ud800\ud800")", 1, 13}}),
         failing_with("unexpected end of hex escape",
                      {{R"("\ud800x")", 1, 8}, {R"("\ud800")", 1, 8}, {R"("\ud800\n")", 1, 9}})})));

// An invalid number fails at the byte that can't continue it, and a number out of range mostly at
// its last byte: 1, then 300 zeros, then "e9" is 1e309 and ends at column 303. The last row fails
// earlier: 999999999 still fits in 32 bits and one more 9 does not, and that tenth digit is at 2 +
// 10 = 12.
INSTANTIATE_TEST_SUITE_P(
    Numbers, JsonErrors,
    ::testing::ValuesIn(
        rows({failing_with("invalid number", {{"01", 1, 2},
                                              {"-01", 1, 3},
                                              {"-a", 1, 2},
                                              {"[-]", 1, 3},
                                              {"1.e5", 1, 3},
                                              {"1.]", 1, 3},
                                              {"1eZ", 1, 3},
                                              {"1e+-1", 1, 4}}),
              failing_with("number out of range",
                           {{"1e400", 1, 5},
                            {"[-1e400]", 1, 7},
                            {"1.8e308", 1, 7},
                            {"1.7976931348623159e308", 1, 22},
                            {"0.00001e314", 1, 11},
                            {std::string(400, '9'), 1, 400},
                            {"-" + std::string(10000, '1') + ".5", 1, 10003},
                            {"1" + std::string(300, '0') + "e9", 1, 303},
                            // A 32-bit exponent counter overflows at the tenth digit.
                            {"1e99999999999", 1, 12}})})));

INSTANTIATE_TEST_SUITE_P(
    Depth, JsonErrors,
    ::testing::ValuesIn(
        rows({failing_with("recursion limit exceeded", {{nested(128, "["), 1, 128},
                                                        {nested(127, "[") + "{", 1, 128},
                                                        {nested(128, R"({"a":)"), 1, 636},
                                                        {nested(64, "{\"extra\":\n["), 65, 1},
                                                        {nested(1'000'000, "["), 1, 128}}),
              failing_with("EOF while parsing a list", {{nested(127, "[") + "1", 1, 128}})})));

// ---- The walk ----

struct S {
    std::string text;
    std::string color;  // "" none, a name, or "#rrggbb"
    std::string flags;  // letters of b(old) i(talic) u(nderlined) s(trikethrough) o(bfuscated)
};

// Builds the expected span from the short notation. An empty colour leaves the optional unset,
// which differs from any named colour. The order of the letters in `flags` doesn't matter, and
// letters outside the table are ignored.
Span make_span(const S& s) {
    Span span{s.text, std::nullopt, {}};
    if (!s.color.empty()) span.color = TextColor::parse(s.color);
    static constexpr std::string_view letters = "biuso";  // in the order of decorations
    // The loop indexes `letters` by the size of `decorations`, so a new decoration needs its
    // letter in the same position.
    for (std::size_t f = 0; f < decorations.size(); ++f) {
        // The subscript and the `.flag` bind tighter than `.*`, so this picks the member pointer
        // of entry f and applies it to the style.
        span.style.*decorations[f].flag = s.flags.find(letters[f]) != std::string::npos;
    }
    return span;
}

// Spans are added through append, as separate calls, and empty ones count: two empty spans are
// written by the JsonWrite table as two elements after the leading one.
Vorlet make_text(const std::vector<S>& spans) {
    Vorlet v;
    for (const S& s : spans) {
        const Span span = make_span(s);
        v.append(span.text, span.color, span.style);
    }
    return v;
}

// `spans` is the complete expected text; an empty list says that the input is valid and shows
// nothing.
struct WalkCase {
    std::string json;
    std::vector<S> spans;
};

// Used by the Empty, Worked, Rules and MembersAfterExtra tables, so each of their rows runs
// through both readers.
class JsonWalk : public ::testing::TestWithParam<WalkCase> {};

// The tree walk and the one-pass reader, each held to the expected spans.
TEST_P(JsonWalk, Spans) {
    // Both functions share one signature, which lets them be looped over as pointers; the pointer
    // also names the reader in a failure report.
    for (auto* read : {&try_parse_json_component, &read_json_component}) {
        auto result = read(GetParam().json);
        // The streamed std::get is evaluated only when the assertion fails, which is when the
        // result holds the error and not the text.
        ASSERT_TRUE(std::holds_alternative<Vorlet>(result)) << std::get<ParseError>(result).message;
        EXPECT_EQ(std::get<Vorlet>(result), make_text(GetParam().spans))
            << (read == &read_json_component ? "one pass" : "tree walk");
    }
}

// The section sign as its two UTF-8 bytes. It is a std::string so that it can be joined to the raw
// literals around it with +, which two literals or a string_view would not allow.
const std::string sect = "\xC2\xA7";

// Valid JSON that yields no span at all. Numbers, booleans and null show nothing in these readers,
// a "text" that is not a string is ignored, and member names are matched with case. An empty
// "text" gives no span either, unlike an empty "translate" in the Rules table.
INSTANTIATE_TEST_SUITE_P(Empty, JsonWalk,
                         ::testing::Values(WalkCase{R"("")", {}}, WalkCase{"{}", {}},
                                           WalkCase{"[]", {}}, WalkCase{R"({"text":""})", {}},
                                           WalkCase{"42", {}}, WalkCase{"true", {}},
                                           WalkCase{"null", {}}, WalkCase{R"({"text":5})", {}},
                                           WalkCase{R"({"bold":true})", {}},
                                           WalkCase{R"({"extra":{}})", {}},
                                           WalkCase{R"({"Text":"a","COLOR":"red"})", {}},
                                           WalkCase{nested(127, "[", "]"), {}}));

// The first row shows inheritance: "world" keeps gold and bold and adds italic, while "!" replaces
// the colour and clears bold. A reset code returns to the inherited look and not to a plain one,
// so " plain" is still gold and bold. The last row shows that output order is text, translation,
// then "extra", whatever the order of the members.
INSTANTIATE_TEST_SUITE_P(
    Worked, JsonWalk,
    ::testing::Values(
        WalkCase{
            R"({"text":"Hello ","color":"gold","bold":true,"extra":[{"text":"world","italic":true},{"text":"!","color":"#FF0000","bold":false}]})",
            {{"Hello ", "gold", "b"}, {"world", "gold", "bi"}, {"!", "#ff0000", ""}}},
        WalkCase{R"(["a",{"text":"b","color":"red"},"c"])",
                 {{"a", "", ""}, {"b", "red", ""}, {"c", "", ""}}},
        WalkCase{
            R"({"color":"gold","bold":true,"extra":[")" + sect + "lBig" + sect + R"(r plain"]})",
            {{"Big", "gold", "b"}, {" plain", "gold", "b"}}},
        WalkCase{R"({"text":")" + sect + "cRed " + sect + R"(lbold","italic":true})",
                 {{"Red ", "red", "i"}, {"bold", "red", "bi"}}},
        WalkCase{R"({"text":")" + sect + R"(lbold","italic":true})", {{sect + "lbold", "", "i"}}},
        WalkCase{R"({"translate":"menu.greeting","with":["a","b"],"color":"gray"})",
                 {{"menu.greeting", "gray", ""}}},
        WalkCase{R"({"extra":["B"],"translate":"k","text":"A"})",
                 {{"A", "", ""}, {"k", "", ""}, {"B", "", ""}}}));

// A bare string and a "text" treat codes differently: the bold code alone is decoded in the first
// and left as characters in the second, until a colour code takes effect there. With blue and bold
// set, a red code before "b" and a reset before "c" give blue, red, blue, all bold. A colour code
// with no character after it, or directly followed by a reset, leaves the whole text undecoded.
INSTANTIATE_TEST_SUITE_P(
    Rules, JsonWalk,
    ::testing::Values(
        // Bare strings decode their codes; codes alone stay as characters.
        WalkCase{R"(")" + sect + R"(a")", {{sect + "a", "", ""}}},
        WalkCase{R"(")" + sect + "l" + sect + R"(o")", {{sect + "l" + sect + "o", "", ""}}},
        WalkCase{R"("\u00a7cX")", {{"X", "red", ""}}},
        WalkCase{R"({"color":"aqua","italic":true,"extra":[")" + sect + R"(lB"]})",
                 {{"B", "aqua", "b"}}},
        // "text" without a colour code keeps its codes; with one, flags are added.
        WalkCase{R"({"text":")" + sect + R"(lHi","bold":true})", {{sect + "lHi", "", "b"}}},
        WalkCase{R"({"text":"a)" + sect + R"(c","underlined":true})",
                 {{"a" + sect + "c", "", "u"}}},
        WalkCase{R"({"text":"a)" + sect + "cb" + sect + R"(rc","color":"blue","bold":true})",
                 {{"a", "blue", "b"}, {"b", "red", "b"}, {"c", "blue", "b"}}},
        WalkCase{R"({"text":"a)" + sect + "c" + sect + R"(rb","color":"blue"})",
                 {{"a" + sect + "c" + sect + "rb", "blue", ""}}},
        WalkCase{R"({"translate":""})", {{"", "", ""}}},
        WalkCase{R"({"text":"","translate":""})", {{"", "", ""}}},
        WalkCase{R"({"translate":")" + sect + R"(ck"})", {{sect + "ck", "", ""}}},
        WalkCase{R"({"text":"a","text":"b"})", {{"b", "", ""}}},
        WalkCase{R"({"text":"a","extra":["x"],"extra":5})", {{"a", "", ""}}},
        // Colours: case-insensitive names, both hex cases, and strings that are no colour.
        WalkCase{R"([{"text":"a","color":"GOLD"},{"text":"b","color":"#ff8800"},)"
                 R"({"text":"c","color":"#FF8800"},{"text":"d","color":"dark_grey"}])",
                 {{"a", "gold", ""},
                  {"b", "#ff8800", ""},
                  {"c", "#ff8800", ""},
                  {"d", "dark_gray", ""}}},
        WalkCase{R"({"color":"red","extra":[{"color":"nonsense","text":"w"},)"
                 R"({"color":"ff8800","text":"x"},{"color":"#fff","text":"y"},)"
                 R"({"color":"reset","text":"z"},{"color":"","text":"v"},{"color":1,"text":"u"}]})",
                 {{"w", "red", ""},
                  {"x", "red", ""},
                  {"y", "red", ""},
                  {"z", "red", ""},
                  {"v", "red", ""},
                  {"u", "red", ""}}},
        // Flags only from booleans; an explicit false clears an inherited true.
        WalkCase{R"({"bold":true,"extra":[{"text":"x","bold":"false"},{"text":"y","bold":1},)"
                 R"({"text":"z","bold":null},{"text":"w","bold":false}]})",
                 {{"x", "", "b"}, {"y", "", "b"}, {"z", "", "b"}, {"w", "", ""}}},
        WalkCase{R"({"text":"all","bold":true,"italic":true,"underlined":true,)"
                 R"("strikethrough":true,"obfuscated":true})",
                 {{"all", "", "biuso"}}},
        // Array elements inherit from the array's context, not from one another.
        WalkCase{R"({"color":"green","extra":[[{"text":"a","italic":true},"b"],"c"]})",
                 {{"a", "green", "i"}, {"b", "green", ""}, {"c", "green", ""}}},
        WalkCase{R"([{"text":"x","extra":"not an array"},{"extra":[null,1,true,{"text":"y"}]}])",
                 {{"x", "", ""}, {"y", "", ""}}}));

// Member orders that make the one-pass reader emit an object's "extra" before it has seen all
// of the object: style, text, translation or another "extra" after it, repeated members, and
// objects emitted again inside objects emitted again.
INSTANTIATE_TEST_SUITE_P(
    MembersAfterExtra, JsonWalk,
    ::testing::Values(
        WalkCase{R"({"extra":["b"],"text":"a"})", {{"a", "", ""}, {"b", "", ""}}},
        WalkCase{R"({"text":"a","extra":["b"],"color":"red","bold":true})",
                 {{"a", "red", "b"}, {"b", "red", "b"}}},
        WalkCase{R"({"extra":[{"text":"b","italic":true}],"color":"gold","text":"a"})",
                 {{"a", "gold", ""}, {"b", "gold", "i"}}},
        // Nothing that follows changes what was emitted: an empty text, unread members, the
        // same style again.
        WalkCase{R"({"color":"red","extra":["b"],"text":"","with":[1],"color":"RED"})",
                 {{"b", "red", ""}}},
        // A later member takes back what an earlier one gave.
        WalkCase{R"({"text":"a","bold":true,"extra":["b"],"text":5,"bold":"x"})", {{"b", "", ""}}},
        WalkCase{R"({"color":"red","extra":["b"],"color":"nonsense"})", {{"b", "", ""}}},
        WalkCase{R"({"translate":"t","extra":["b"],"translate":null})", {{"b", "", ""}}},
        WalkCase{R"({"extra":["b"],"translate":""})", {{"", "", ""}, {"b", "", ""}}},
        // Of two "extra" members the last counts, whatever the first held.
        WalkCase{R"({"extra":["a",{"extra":["x"],"text":"y"}],"extra":["b"]})", {{"b", "", ""}}},
        WalkCase{R"({"extra":["a"],"extra":{"text":"b"}})", {}},
        WalkCase{R"({"extra":5,"extra":["b"],"bold":false})", {{"b", "", ""}}},
        // Objects emitted again inside one emitted again, at every level.
        WalkCase{R"({"extra":[{"extra":[{"extra":["c"],"text":"b","italic":true}],"text":"a"}],)"
                 R"("color":"aqua"})",
                 {{"a", "aqua", ""}, {"b", "aqua", "i"}, {"c", "aqua", "i"}}},
        WalkCase{R"([{"extra":["a",{"extra":["b"],"bold":true}],"underlined":true},)"
                 R"({"extra":[{"extra":["c"],"text":"d"}],"extra":[{"extra":["e"],"text":"f"}]}])",
                 {{"a", "", "u"}, {"b", "", "bu"}, {"f", "", ""}, {"e", "", ""}}},
        // Containers after an object emitted again, at the depth it had.
        WalkCase{R"([{"extra":["a"],"bold":true},[["b"]],"c"])",
                 {{"a", "", "b"}, {"b", "", ""}, {"c", "", ""}}},
        // An escaped key names the member as its plain form does.
        WalkCase{R"({"extra":["b"],"\u0074ext":"a","c\u006flor":"red"})",
                 {{"a", "red", ""}, {"b", "red", ""}}},
        // Codes inside a text emitted again, and inherited decorations after the fact.
        WalkCase{R"({"extra":[")" + sect + R"(lx"],"text":")" + sect + R"(cy","italic":true})",
                 {{"y", "red", "i"}, {"x", "", "b"}}}));

// A failure anywhere wins over spans emitted before it.
INSTANTIATE_TEST_SUITE_P(
    AfterEmittedSpans, JsonErrors,
    ::testing::ValuesIn(rows(
        {failing_with("trailing characters", {{R"({"text":"a"} {"text":"b"})", 1, 14}}),
         failing_with("expected `,` or `}`",
                      {{R"({"extra":["a",{"text":"b"}],"text":"c" "d"})", 1, 40}}),
         failing_with("EOF while parsing a list", {{R"(["a",{"text":"b","extra":["c")", 1, 29}}),
         failing_with("invalid escape", {{R"({"extra":["a"],"text":"b","with":["\q"]})", 1, 37}}),
         failing_with("recursion limit exceeded",
                      {{R"({"extra":["a"],"text":"b","x":)" + nested(127, "["), 1, 157}})})));

// Plain tests may share the name of the parameterized fixture, because the suites made from TEST_P
// carry the prefix of their table.
TEST(JsonWalk, DeepExtraChainReachesTheInnermostText) {
    // 63 components nested through "extra" spend 126 levels: still inside the budget.
    std::string text;
    // One round opens an object and an array, so the closing loop has to run the same number of
    // times and close them in the reverse order.
    for (int i = 0; i < 63; ++i) text += R"({"color":"red","extra":[)";
    text += R"("deep")";
    for (int i = 0; i < 63; ++i) text += "]}";
    for (auto* read : {&try_parse_json_component, &read_json_component}) {
        auto result = read(text);
        ASSERT_TRUE(std::holds_alternative<Vorlet>(result));
        EXPECT_EQ(std::get<Vorlet>(result), make_text({{"deep", "red", ""}}));
    }
}

TEST(JsonWalk, DeepChainEmittedAgainAtTheLimit) {
    // 63 components through "extra", each with its style after it: every level is emitted again,
    // each reading its inner levels from what it kept of them, and 126 levels stay accepted.
    std::string text;
    for (int i = 0; i < 63; ++i) text += R"({"extra":[)";
    text += R"("deep")";
    // Closing starts from the inside, so i == 0 is the innermost component: it alone gets bold,
    // and the 62 around it get red. "deep" has to end up with both, which needs the outer colour
    // to reach it after the inner levels were already read.
    for (int i = 0; i < 63; ++i) text += i == 0 ? R"(],"bold":true})" : R"(],"color":"red"})";
    const Vorlet expected = make_text({{"deep", "red", "b"}});
    // An error in either reader makes std::get throw, which fails the test without a separate
    // check.
    EXPECT_EQ(std::get<Vorlet>(try_parse_json_component(text)), expected);
    EXPECT_EQ(std::get<Vorlet>(read_json_component(text)), expected);
    // The extra array brings the text to 127 levels, the most that json::parse accepts. The check
    // is that both readers come to the same outcome there, not which one it is.
    EXPECT_EQ(component_error(read_json_component("[" + text + "]")),
              component_error(try_parse_json_component("[" + text + "]")));
}

TEST(JsonWalk, ReadingAgainPastItsBudgetGivesTheSameSpans) {
    // Each level emitted again reads the 256 KiB below it again: past one more reading of the
    // whole, the text goes to the tree walk instead, with the same spans or the same failure.
    const std::string payload = "[\"" + std::string(256 * 1024, 'x') + "\",{\"text\":\"y\"}]";
    // The empty tail leaves a valid document; ",]" adds characters after its end, so the readers
    // fail only once everything before has been read. Both outcomes have to survive the change of
    // method.
    for (const std::string tail : {"", ",]"}) {
        std::string text;
        // Every level has its style after its "extra", so 20 levels would mean about 20 * 256 KiB
        // = 5 MiB of reading again, against a text of little more than 256 KiB. The nesting, 42
        // levels at its deepest, stays far from the limit.
        for (int i = 0; i < 20; ++i) text += R"({"extra":[)";
        text += payload;
        for (int i = 0; i < 20; ++i) text += R"(],"underlined":true})";
        text += tail;
        // Compares the whole variants: the same spans when both succeed, the same error when both
        // fail.
        EXPECT_EQ(read_json_component(text), try_parse_json_component(text));
    }
}

// The "invalid JSON: " prefix is added by display() and is not part of `message`, which is why the
// error tables above leave it out.
TEST(JsonWalk, ErrorsCarryTheDisplayForm) {
    auto result = try_parse_json_component("[1 2]");
    ASSERT_TRUE(std::holds_alternative<ParseError>(result));
    EXPECT_EQ(std::get<ParseError>(result).display(),
              "invalid JSON: expected `,` or `]` at line 1 column 4");
}

// ---- The writer ----

struct WriteCase {
    // No spans and one empty span are different texts but are written as the same JSON, so the
    // output alone can't tell them apart.
    std::vector<S> spans;
    std::string json;
};

class JsonWrite : public ::testing::TestWithParam<WriteCase> {};

// The comparison is on bytes, so the order of the members, the case of hex digits and the absence
// of spaces are all part of what is fixed here.
TEST_P(JsonWrite, Bytes) {
    EXPECT_EQ(json_testing::to_json(make_text(GetParam().spans)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonWrite,
    ::testing::Values(
        WriteCase{{}, R"({"text":""})"}, WriteCase{{{"", "", ""}}, R"({"text":""})"},
        WriteCase{{{"Hello", "", ""}}, R"({"text":"Hello"})"},
        WriteCase{{{"Hi", "gold", "bi"}},
                  R"({"text":"Hi","color":"gold","bold":true,"italic":true})"},
        WriteCase{{{"x", "#ff8800", "uo"}},
                  R"({"text":"x","color":"#ff8800","underlined":true,"obfuscated":true})"},
        WriteCase{{{"a", "red", ""}, {"b", "", "s"}},
                  R"([{"text":""},{"text":"a","color":"red"},{"text":"b","strikethrough":true}])"},
        WriteCase{{{"", "", ""}, {"", "", ""}}, R"([{"text":""},{"text":""},{"text":""}])"},
        WriteCase{{{"say \"hi\"\\\n", "", ""}}, R"({"text":"say \"hi\"\\\n"})"},
        WriteCase{{{"a\"b", "dark_purple", "s"}},
                  R"({"text":"a\"b","color":"dark_purple","strikethrough":true})"},
        WriteCase{{{sect + "cx", "", ""}}, "{\"text\":\"" + sect + "cx\"}"},
        WriteCase{{{"all", "#010203", "biuso"}},
                  R"({"text":"all","color":"#010203","bold":true,"italic":true,)"
                  R"("underlined":true,"strikethrough":true,"obfuscated":true})"},
        // An RGB colour equal to a named one still writes as hex.
        WriteCase{{{"g", "#FFAA00", ""}, {"n", "light_purple", ""}},
                  R"([{"text":""},{"text":"g","color":"#ffaa00"},)"
                  R"({"text":"n","color":"light_purple"}])"},
        WriteCase{{{"\t\r\x01\x1F\x7F/" + "\0"s + "\xC3\xA9\xF0\x9F\x98\x80", "", ""}},
                  "{\"text\":\"\\u0009\\u000d\\u0001\\u001f\x7F/\\u0000"
                  "\xC3\xA9\xF0\x9F\x98\x80\"}"},
        // Long plain runs around escapes exercise the bulk copy's vector path and tail.
        WriteCase{{{"0123456789abcdefghij\"0123456789abcdefghij\n", "", ""}},
                  R"({"text":"0123456789abcdefghij\"0123456789abcdefghij\n"})"}));

// The empty component that leads the array gives no span when read, so the result can equal the
// original exactly. The code in the last span is a bold one on purpose: "text" keeps it as
// characters, whereas a colour code in front of a letter would be decoded and change the span.
TEST(JsonWrite, ReadsBackFlagsAndColoursPerSpan) {
    // Each element is read with no inherited context, so nothing leaks between spans.
    const Vorlet v = make_text({{"a", "gold", "bu"},
                                {"b", "", ""},
                                {"c", "#0a0b0c", "io"},
                                {"d\"\\\n\t", "", "s"},
                                {"x" + sect + "ly", "", ""}});
    auto back = try_parse_json_component(json_testing::to_json(v));
    ASSERT_TRUE(std::holds_alternative<Vorlet>(back));
    EXPECT_EQ(std::get<Vorlet>(back), v);
}

}  // namespace
}  // namespace vorlet

namespace vorlet {
namespace {

// Writing into fixed-width units gives to_json's text, at the measured length, in the
// narrowest kind; escapes, every colour form and characters of every UTF-8 length included.
template <class Unit>
void expect_units(const Vorlet& v, const std::u32string& expected) {
    // The buffer is allocated at exactly the expected length and starts as zeroes. A zero is not a
    // possible unit of the output, because the writer escapes it, so a writer that stops short is
    // caught by the comparison.
    std::vector<Unit> units(expected.size());
    write_json(v, units.data(), units.size());
    // A fatal assertion leaves this helper only; the loop in the calling test goes on with the
    // next width and the next text.
    ASSERT_EQ(std::u32string(units.begin(), units.end()), expected);
}

// The pieces cover UTF-8 lengths of one to four bytes and both sides of the 0xFF limit: U+00E9
// fits in one byte-sized unit and U+0100 does not. The quote, backslash, newline, tab and U+0001
// make the output longer than the text, which the measured length has to include.
TEST(JsonUnits, AgreeWithTheUtf8Writer) {
    testing::RandomTexts texts(11, {"a", "\"", "\\", "\n", "\t", "\x01", "\xC3\xA9", "\xC4\x80",
                                    "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\xA7", "<b>"});
    for (int i = 0; i < 3000; ++i) {
        // The first round uses a text without spans, so the smallest output is covered whatever
        // the generator returns.
        const Vorlet v = i == 0 ? Vorlet{} : texts.next();
        const std::string json = json_testing::to_json(v);
        std::u32string expected;
        // Decodes the UTF-8 output into code points, because lengths here are counted in
        // characters: "é" is two bytes there and one unit in each of the buffers.
        utf8::for_each(json, [&](char32_t c) { expected.push_back(c); });
        // Not the largest character itself but the upper end of its class: 0x7F, 0xFF, 0xFFFF or
        // 0x10FFFF. A text whose widest character is U+00E9 has to measure as 0xFF, and pure ASCII
        // as 0x7F.
        char32_t widest = 0x7F;
        for (const char32_t c : expected) {
            widest = std::max<char32_t>(widest, c > 0xFFFF ? 0x10FFFF
                                                : c > 0xFF ? 0xFFFF
                                                : c > 0x7F ? 0xFF
                                                           : 0x7F);
        }
        // Measuring gives the length and the width that a caller needs to allocate before writing,
        // so both are checked before a buffer is filled.
        const JsonExtent extent = measure_json(v);
        ASSERT_EQ(extent.units, expected.size()) << json;
        ASSERT_EQ(extent.max_char, widest) << json;
        // Each unit type that can hold the widest character is tried, not just the narrowest, so
        // ASCII output is written three times. The 16-bit buffer is skipped above 0xFFFF, where
        // one character would no longer fit in one unit.
        if (widest <= 0xFF) expect_units<std::uint8_t>(v, expected);
        if (widest <= 0xFFFF) expect_units<char16_t>(v, expected);
        expect_units<char32_t>(v, expected);
    }
}

// ---- The game's reading (json::game) ----

json::Document game_ok(std::string_view text) {
    // The game-mode counterpart of parse_ok, with the same behaviour on failure and the same need
    // for `text` to outlive the document.
    auto parsed = json::parse(text, json::game);
    if (auto* e = std::get_if<ParseError>(&parsed)) ADD_FAILURE() << text << ": " << e->message;
    return std::get<json::Document>(std::move(parsed));
}

// Mirrors parse_error, marker included, so that one input can be held against both modes side by
// side.
std::string game_error(std::string_view text) {
    auto parsed = json::parse(text, json::game);
    if (auto* e = std::get_if<ParseError>(&parsed)) return e->message;
    return "<accepted>";
}

// U+FFFD in UTF-8. Being a view, it has to be turned into a std::string before it can be joined to
// a literal in the rows below.
constexpr std::string_view fffd = "\xEF\xBF\xBD";

// A separate fixture from JsonStringDecode, because the same kind of case has to be parsed with
// json::game here.
class JsonGameStrings : public ::testing::TestWithParam<DecodeCase> {};

// A surrogate escape without its partner is U+FFFD, as the game shows the Java string Gson
// makes; pairs still join.
TEST_P(JsonGameStrings, LoneSurrogatesAreReplaced) {
    const json::Document doc = game_ok(GetParam().json);
    ASSERT_TRUE(doc.root().is(json::Kind::string));
    EXPECT_EQ(doc.root().as_string(), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Surrogates, JsonGameStrings,
    ::testing::Values(DecodeCase{R"("\ud800")", std::string(fffd)},
                      DecodeCase{R"("\udc00")", std::string(fffd)},
                      DecodeCase{R"("a\ud800\u0041")", "a" + std::string(fffd) + "A"},
                      DecodeCase{R"("\ud800x")", std::string(fffd) + "x"},
                      DecodeCase{R"("\ud800\n")", std::string(fffd) + "\n"},
                      DecodeCase{R"("\udc00\ud800")", std::string(fffd) + std::string(fffd)},
                      // A leading surrogate before a pair stands alone; the pair joins.
                      DecodeCase{R"("\ud800\ud83d\ude00")", std::string(fffd) + "\xF0\x9F\x98\x80"},
                      DecodeCase{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
                      // At the very end, and before an escape that is no surrogate.
                      DecodeCase{R"("x\udbff")", "x" + std::string(fffd)},
                      DecodeCase{R"("\ud800\u00e9")", std::string(fffd) + "\xC3\xA9"}));

// In this mode a number is kept as its source text and not limited to what a double can hold, so
// 400 nines come back unchanged. The strict check beside it shows that every one of these inputs
// is refused there.
TEST(JsonGame, NumbersOfAnySizeKeepTheirDigits) {
    for (const std::string& number : std::vector<std::string>{
             "1e999999999", "1e400", "-1e400", std::string(400, '9'), "1e99999999999",
             "1.7976931348623159e308", "1" + std::string(300, '0') + "e9"}) {
        const json::Document doc = game_ok(number);
        EXPECT_EQ(doc.root().as_string(), number);
        // "number out of range" is 19 characters long; cutting there drops the position, which
        // differs from input to input.
        EXPECT_EQ(parse_error(number).substr(0, 19), "number out of range") << number;
    }
}

// `number` is source text and not a numeric type, since several of the rows don't fit in any
// built-in one.
struct FlagCase {
    std::string number;
    bool flag;
};

class JsonGameFlags : public ::testing::TestWithParam<FlagCase> {};

// Java's Number.byteValue() of the exact value: the low byte of the integer part.
TEST_P(JsonGameFlags, NumbersAreFlagsByTheLowByteOfTheirIntegerPart) {
    // The expected value is wrapped in an optional so that a missing flag and a false one stay
    // different results.
    const json::Document doc = game_ok(GetParam().number);
    EXPECT_EQ(doc.root().flag(), std::optional<bool>(GetParam().flag)) << GetParam().number;
    // The strict reading makes no flags.
    auto strict = json::parse(GetParam().number);
    // Some rows, such as 1e999999999, are out of range for the strict reading, so the check
    // applies only where that parse succeeded.
    if (auto* d = std::get_if<json::Document>(&strict)) {
        // This tests whether the optional holds anything, not the flag inside it: an optional
        // holding false would fail here too.
        EXPECT_FALSE(d->root().flag());
    }
}

// The fraction is dropped first, then the low eight bits decide: 255.99 becomes 255 and is true,
// 0.5 becomes 0. 256 is 0x100 and false, 257 is 0x101 and true. A power of ten from 1e8 up is a
// multiple of 256, so 1e8 is false, while 1.5e8 leaves a low byte of 128 and is true. Exponents
// that overflow a counter have to give the same answer without the number being expanded.
INSTANTIATE_TEST_SUITE_P(
    Numbers, JsonGameFlags,
    ::testing::Values(FlagCase{"1", true}, FlagCase{"0", false}, FlagCase{"-0", false},
                      FlagCase{"256", false}, FlagCase{"257", true}, FlagCase{"-1", true},
                      FlagCase{"-256", false}, FlagCase{"1.5", true}, FlagCase{"0.5", false},
                      FlagCase{"255.99", true}, FlagCase{"2.56e2", false},
                      FlagCase{"2.57E+2", true}, FlagCase{"1e2", true}, FlagCase{"1e8", false},
                      FlagCase{"1.5e8", true}, FlagCase{"100e-2", true}, FlagCase{"1e-5", false},
                      FlagCase{"1e999999999", false}, FlagCase{"-1e-99999999999", false},
                      // 2^70 and 2^70 + 1, past any long.
                      FlagCase{"1180591620717411303424", false},
                      FlagCase{"1180591620717411303425", true},
                      FlagCase{"0.0000000000000000000001e22", true}));

// In the first input "é" takes two bytes, so the stray "x" is byte 6 but character 5.
TEST(JsonGame, ErrorsKeepTheirMessagesWithColumnsInCharacters) {
    // The same failures as the strict reading; only the column counts characters.
    EXPECT_EQ(parse_error("\"\xC3\xA9\" x"), at("trailing characters", 1, 6));
    EXPECT_EQ(game_error("\"\xC3\xA9\" x"), at("trailing characters", 1, 5));
    // The wide characters on the first line don't shift the second, where counting starts again:
    // space, quote, "é", quote, space, and the "1" is character 6.
    EXPECT_EQ(game_error("[\"\xF0\x9F\x98\x80\xE2\x82\xAC\",\n \"\xC3\xA9\" 1]"),
              at("expected `,` or `]`", 2, 6));
    EXPECT_EQ(game_error("\"\xC3\xA9\\q\""), at("invalid escape", 1, 4));
    EXPECT_EQ(game_error("\"\xC3\xA9"), at("EOF while parsing a string", 1, 2));
    EXPECT_EQ(game_error(R"("\ud800\uZZZZ")"), at("invalid escape", 1, 10));
    EXPECT_EQ(game_error("01"), at("invalid number", 1, 2));
    // The depth limit is the same as in the strict reading, and for ASCII input so is the column.
    EXPECT_EQ(game_error(nested(128, "[")), at("recursion limit exceeded", 1, 128));
}

}  // namespace
}  // namespace vorlet
