/*
 * Feeds SNBT text to snbt::parse and checks the outcome in one of three forms: the tree printed
 * back, the decoded text of a string, or the exact error message with its position. Accepted input
 * goes through parse_ok and refused input through parse_error, and value-parameterised suites
 * supply the cases for both. A parsed document may point into the text it was read from, so the
 * input has to stay alive as long as the document is used. The tests with fixed pointers and
 * depths cover what the case tables cannot express.
 */
#include "tree/snbt.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "nbt_testing.h"
#include "text_testing.h"

namespace vorlet {
namespace {

using namespace std::string_literals;
using nbt::Tag;
using nbt_testing::print;
using testing::repeat;
using testing::show_input;

// A refused input is reported first with its text and message. std::get then throws
// std::bad_variant_access, because the variant holds the Error, and the test ends there instead of
// going on with no tree. The returned document can hold views into `text`, so pass a string that
// outlives it, not a temporary.
tree::Document parse_ok(std::string_view text) {
    auto parsed = snbt::parse(text);
    if (auto* e = std::get_if<snbt::Error>(&parsed)) ADD_FAILURE() << text << ": " << e->message;
    return std::get<tree::Document>(std::move(parsed));
}

// An accepted input yields "<accepted>" here, so an error case that unexpectedly parses fails as a
// plain text mismatch and does not throw.
std::string parse_error(std::string_view text) {
    return nbt_testing::message_of(snbt::parse(text));
}

// `printed` is the canonical form of the tree, which often differs from the input: `true` comes
// back as `1b`, quoted keys lose quotes they do not need, and `7i` becomes `7`.
struct Case {
    std::string snbt;
    std::string printed;
    // GoogleTest finds this friend by argument-dependent lookup and uses it to name the case in
    // its output.
    friend void PrintTo(const Case& c, std::ostream* os) { show_input(c.snbt, os); }
};

class SnbtRead : public ::testing::TestWithParam<Case> {};

// The document is a temporary that lives until the end of the full expression, so print still
// walks a live tree. GetParam() returns a reference to the stored case, which keeps the input text
// valid as well.
TEST_P(SnbtRead, Prints) {
    EXPECT_EQ(print(parse_ok(GetParam().snbt).root()), GetParam().printed);
}

// Components as data packs and commands write them.
INSTANTIATE_TEST_SUITE_P(
    DataPacks, SnbtRead,
    ::testing::Values(
        Case{R"([{text:"[Font]",color:"dark_red"},{translate:"chat.type.text",with:["a",'b']}])",
             R"([{text:"[Font]",color:"dark_red"},{translate:"chat.type.text",with:["a","b"]}])"},
        Case{
            R"({text:"Click me",color:gold,bold:true,click_event:{action:"run_command",)"
            R"(command:"/trigger menu set 1"},hover_event:{action:"show_text",value:"Opens the menu"}})",
            R"({text:"Click me",color:"gold",bold:1b,click_event:{action:"run_command",)"
            R"(command:"/trigger menu set 1"},hover_event:{action:"show_text",value:"Opens the menu"}})"},
        Case{R"({"text":"Quoted keys","italic":false})", R"({text:"Quoted keys",italic:0b})"},
        Case{R"('It\'s a "plain" string')", R"("It's a \"plain\" string")"},
        Case{R"({translate:"death.attack.player",with:[{selector:"@s"},)"
             R"({score:{name:"@p",objective:"kills"}}],fallback:"%s was slain by %s"})",
             R"({translate:"death.attack.player",with:[{selector:"@s"},)"
             R"({score:{name:"@p",objective:"kills"}}],fallback:"%s was slain by %s"})"},
        Case{R"({translate:"commands.xp.query",with:[{text:"Alex"},12,2.5f,true]})",
             R"({translate:"commands.xp.query",with:[{text:"Alex"},12,2.5f,1b]})"},
        Case{R"({text:"",extra:["a",{text:"b",italic:0b},[{text:"c"}]]})",
             R"({text:"",extra:["a",{text:"b",italic:0b},[{text:"c"}]]})"},
        Case{R"({text:"x",shadow_color:[1.0f,0.25f,0.0f,1.0f],font:"minecraft:uniform"})",
             R"({text:"x",shadow_color:[1.0f,0.25f,0.0f,1.0f],font:"minecraft:uniform"})"},
        Case{R"({text:"y",shadow_color:-16777216,insertion:'/home'})",
             R"({text:"y",shadow_color:-16777216,insertion:"/home"})"},
        Case{R"({hover_event:{action:"show_entity",id:"minecraft:pig",)"
             R"(uuid:[I;-1227379452,-1094958594,-1658862624,1316302548]},text:"Pig"})",
             R"({hover_event:{action:"show_entity",id:"minecraft:pig",)"
             R"(uuid:[I;-1227379452,-1094958594,-1658862624,1316302548]},text:"Pig"})"},
        Case{R"({keybind:"key.jump"})", R"({keybind:"key.jump"})"},
        Case{R"({nbt:"Inventory[0].id",entity:"@s",interpret:true})",
             R"({nbt:"Inventory[0].id",entity:"@s",interpret:1b})"},
        Case{R"({"":"wrapped",text:'a\nb'})", R"({"":"wrapped",text:"a\nb"})"},
        Case{"{\n  text: \"Welcome\",\n  color: \"#55FFFF\",\n  extra: [\n    \"!\",\n  ],\n}\n",
             R"({text:"Welcome",color:"#55FFFF",extra:["!"]})"}));

// Duplicate keys survive in order and a single trailing comma is accepted. 0xFFFFFFFFFF is 2^40 -
// 1, or 1099511627775. An unsigned byte is wrapped before it is widened: 255ub becomes 255 - 256 =
// -1 and stays -1 in an int array, not 255. The whitespace literal is cut into pieces because a
// C++ hex escape swallows every hex digit after it, so `\x80a` would not be the byte 0x80 and the
// letter a.
INSTANTIATE_TEST_SUITE_P(
    Structure, SnbtRead,
    ::testing::Values(
        Case{"{}", "{}"}, Case{"[]", "[]"}, Case{" [ ] ", "[]"}, Case{"{ }", "{}"},
        Case{"[[],[[]],{}]", "[[],[[]],{}]"}, Case{"[1,2,]", "[1,2]"}, Case{"{a:1,}", "{a:1}"},
        Case{"{a:1,a:2}", "{a:1,a:2}"},
        // Unquoted keys may start with anything they may hold; values may not start with a
        // digit, a sign or a point.
        Case{"{0:a,-x:b,+.:_c,minecraft.a-b_c:d}",
             "{0:\"a\",-x:\"b\",+.:\"_c\",minecraft.a-b_c:\"d\"}"},
        Case{"{'a b':1,\"\":2}", R"({"a b":1,"":2})"},
        // Booleans in any case; other words are strings.
        Case{"True", "1b"}, Case{"[TRUE,False,fAlSe]", "[1b,0b,0b]"}, Case{"truex", R"("truex")"},
        Case{"[true,false]", "[1b,0b]"}, Case{"'TRUE'", R"("TRUE")"},
        // Whitespace is Java's: some ASCII controls and the Unicode spaces but the no-break ones.
        Case{"\t\x0B\x0C\r\n\x1C{\xE3\x80\x80"
             "a\xE2\x80\x83:\xE2\x80\xA8"
             "1}\xE1\x9A\x80",
             "{a:1}"},
        Case{"[B;]", "[B;]"}, Case{"[B;1b,-2,127B,]", "[B;1b,-2b,127b]"},
        Case{"[I; 1 , 0x10 ,-3i ]", "[I;1,16,-3]"},
        Case{"[L;1,2l,3L,0xFFFFFFFFFF]", "[L;1L,2L,3L,1099511627775L]"},
        Case{"[B;255ub]", "[B;-1b]"},
        // Narrower integers widen in int and long arrays.
        Case{"[I;1b,2s,3]", "[I;1,2,3]"}, Case{"[L;1b,2s,3,4L]", "[L;1L,2L,3L,4L]"},
        Case{"[I;-1b,255ub,0x7fs]", "[I;-1,-1,127]"}));

// The operations of the game's grammar since 1.21.5.
INSTANTIATE_TEST_SUITE_P(
    Operations, SnbtRead,
    ::testing::Values(
        // bool(): a byte, 1 when the number's byteValue() is not 0.
        Case{"bool(1)", "1b"}, Case{"bool(0)", "0b"}, Case{"bool(256)", "0b"},
        Case{"bool(257s)", "1b"}, Case{"bool(0.5)", "0b"}, Case{"bool(1.5f)", "1b"},
        Case{"bool(true)", "1b"}, Case{"bool(FALSE)", "0b"}, Case{"bool( 2s ,)", "1b"},
        Case{"bool(bool(3))", "1b"}, Case{"{text:\"x\",bold:bool(1)}", R"({text:"x",bold:1b})"},
        // uuid(): the four ints of Java's UUID.fromString.
        Case{R"(uuid("f81d4fae-7dec-11d0-a765-00a0c91e6bf6"))",
             "[I;-132296786,2112623056,-1486552928,-920753162]"},
        Case{"uuid(f81d4fae-7dec-11d0-a765-00a0c91e6bf6)",
             "[I;-132296786,2112623056,-1486552928,-920753162]"},
        Case{"uuid('00000000-0000-0000-0000-000000000000')", "[I;0,0,0,0]"},
        // Parts of any length (cut to their field), signs and Java's digits.
        Case{R"(uuid("1-2-3-4-5"))", "[I;1,131075,262144,5]"},
        Case{"uuid(\"\xEF\xBC\x91-+2-3-4-5\")", "[I;1,131075,262144,5]"},
        Case{R"(uuid("123456789-12345-0-0-0"))", "[I;591751049,591724544,0,0]"},
        Case{R"([uuid("1-2-3-4-5"),bool(1)])", "[[I;1,131075,262144,5],1b]"}));

// A trailing letter can be a digit or a suffix. In `0x1b` the b is a hex digit, giving 27; `0b101`
// is binary 5; `0b1b` is binary 1 with a byte suffix; a bare `0b` is the byte 0. Unsigned literals
// wrap to the signed type: 200UB is 200 - 256 = -56. Underscores drop out, so `1_0.2_5e1_0` is
// 10.25e10, printed as 1.025E11. Leading zeros pass in floating-point numbers only, and values too
// small to represent become zero with their sign kept, as `-1e-400` does.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SnbtRead,
    ::testing::Values(
        Case{"1b", "1b"}, Case{"1B", "1b"}, Case{"-128b", "-128b"}, Case{"127b", "127b"},
        Case{"32767s", "32767s"}, Case{"-1S", "-1s"}, Case{"7", "7"}, Case{"+7", "7"},
        Case{"-0", "0"}, Case{"7i", "7"}, Case{"-2147483648", "-2147483648"},
        Case{"2147483647I", "2147483647"}, Case{"1l", "1L"},
        Case{"9223372036854775807L", "9223372036854775807L"},
        Case{"-9223372036854775808L", "-9223372036854775808L"}, Case{"1.5f", "1.5f"},
        Case{"1.5F", "1.5f"}, Case{"1f", "1.0f"}, Case{"0.1f", "0.1f"}, Case{"1.5", "1.5d"},
        Case{"1.5d", "1.5d"}, Case{"2D", "2.0d"}, Case{"1.", "1.0d"}, Case{".5", "0.5d"},
        Case{"-.5f", "-0.5f"}, Case{"1e3", "1000.0d"}, Case{"1E-3", "0.001d"},
        Case{"1.5e+10", "1.5E10d"}, Case{"2e1f", "20.0f"}, Case{"01.5", "1.5d"},
        Case{"007f", "7.0f"}, Case{"3.4028235e38f", "3.4028235E38f"}, Case{"1e-50f", "0.0f"},
        Case{"-1e-400", "-0.0d"}, Case{"4.9e-324", "4.9E-324d"}, Case{"0x1F", "31"},
        Case{"0XfF", "255"}, Case{"-0x10", "-16"}, Case{"0x1b", "27"}, Case{"0x7Fs", "127s"},
        Case{"0xFFub", "-1b"}, Case{"0x7FFF_FFFF", "2147483647"}, Case{"0b101", "5"},
        Case{"0b1b", "1b"}, Case{"0b", "0b"}, Case{"0B", "0b"}, Case{"0b1111_1111ub", "-1b"},
        Case{"1_000", "1000"}, Case{"1__0", "10"}, Case{"1_0.2_5e1_0", "1.025E11d"},
        Case{"255ub", "-1b"}, Case{"200UB", "-56b"}, Case{"-128sb", "-128b"}, Case{"1ss", "1s"},
        Case{"65535us", "-1s"}, Case{"1si", "1"}, Case{"4294967295ui", "-1"},
        Case{"18446744073709551615ul", "-1L"}, Case{"0ub", "0b"}, Case{"-0ub", "0b"},
        Case{"[1b,2s,3,4L,5f,6d]", "[1b,2s,3,4L,5.0f,6.0d]"}));

// 12, 1.5f and -3b are already spelled in their canonical form, so their text can be a view of the
// input. `+4` and `0x5` read as 4 and 5, and that text has to be held elsewhere. `text` is a named
// variable because the pointers are compared with its buffer after parsing.
TEST(SnbtNumbers, TextOfCanonicalLiteralsPointsIntoTheInput) {
    const std::string text = "[12,1.5f,-3b,+4,0x5]";
    const tree::Document doc = parse_ok(text);
    std::vector<bool> in_input;
    for (const tree::Value v : doc.root()) {
        // The range is half-open: a view that starts at the end of the buffer counts as outside.
        in_input.push_back(v.as_string().data() >= text.data() &&
                           v.as_string().data() < text.data() + text.size());
    }
    EXPECT_EQ(in_input, (std::vector<bool>{true, true, true, false, false}));
}

// ---- Strings ----

struct StringCase {
    // Both fields are std::string so that a case can contain a NUL. `"\0"s` has length one, while
    // a plain "\0" literal would convert to an empty string.
    std::string snbt;
    std::string decoded;
};

class SnbtStrings : public ::testing::TestWithParam<StringCase> {};

// The tag is checked first because as_string() also answers for numbers, as it does for the byte
// in BooleansAreBytes. Without the check, a word read as a number could pass on its text alone.
TEST_P(SnbtStrings, Decode) {
    const tree::Document doc = parse_ok(GetParam().snbt);
    ASSERT_EQ(doc.root().tag(), Tag::string);
    EXPECT_EQ(doc.root().as_string(), GetParam().decoded);
}

// UTF-8 for U+FFFD, the replacement character, which is expected wherever a surrogate escape has
// no partner. It is a std::string so that the cases can join it with `+`.
const std::string fffd = "\xEF\xBF\xBD";
// U+1F600, four bytes in UTF-8 and a surrogate pair in UTF-16: 0x1F600 - 0x10000 = 0xF600, whose
// top ten bits give D83D and low ten bits DE00. It also serves the error cases as one character
// beyond the basic plane.
const std::string grin = "\xF0\x9F\x98\x80";

INSTANTIATE_TEST_SUITE_P(
    Escapes, SnbtStrings,
    ::testing::Values(
        StringCase{R"("")", ""}, StringCase{R"('')", ""}, StringCase{R"("it's")", "it's"},
        StringCase{R"('say "hi"')", "say \"hi\""}, StringCase{R"("a\"b\'c\\d")", "a\"b'c\\d"},
        StringCase{R"('a\"b\'c')", "a\"b'c"}, StringCase{R"("\b\s\t\n\f\r")", "\b \t\n\f\r"},
        StringCase{R"("\x41\xe9")", "A\xC3\xA9"},
        StringCase{R"("\u00a7cRed")",
                   "\xC2\xA7"
                   "cRed"},
        StringCase{R"("\U0001F600")", grin}, StringCase{R"("\ud83d\ude00")", grin},
        StringCase{R"("\uD83D\U0000DE00")", grin}, StringCase{R"("\ud83d")", fffd},
        StringCase{R"("\ud83dx")", fffd + "x"}, StringCase{R"("\ude00\ud83d")", fffd + fffd},
        StringCase{R"("\x00")", "\0"s}, StringCase{R"("\U0010FFFF")", "\xF4\x8F\xBF\xBF"},
        // Raw characters, newlines and the other quote stand for themselves.
        StringCase{"\"\xE6\x97\xA5\xE6\x9C\xAC\n'\"", "\xE6\x97\xA5\xE6\x9C\xAC\n'"},
        StringCase{R"("0123456789abcdefghij\n0123456789abcdefghij")",
                   "0123456789abcdefghij\n0123456789abcdefghij"},
        StringCase{"dark_red", "dark_red"}, StringCase{"_a.b-c+d", "_a.b-c+d"}));

// A string with no escapes equals a run of the input, so the document can refer to it without a
// copy. This plain TEST shares its name with the SnbtStrings fixture without clashing, since the
// parameterised suite is registered with its prefix, as Escapes/SnbtStrings.
TEST(SnbtStrings, TextWithoutEscapesPointsIntoTheInput) {
    const std::string text = R"(["plain",'single',bare,"esc\n"])";
    const tree::Document doc = parse_ok(text);
    auto it = doc.root().begin();
    // Offset 0 is `[` and offset 1 the opening quote, so `plain` starts at 2. `single` starts at
    // 10, after its own quote at 9, and `bare` has no quote and starts at 18.
    EXPECT_EQ((*it).as_string().data(), text.data() + 2);
    ++it;
    EXPECT_EQ((*it).as_string().data(), text.data() + 10);
    ++it;
    EXPECT_EQ((*it).as_string().data(), text.data() + 18);
    ++it;
    // Only the content is compared here. The input spells the newline as a backslash and an n, so
    // no run of its bytes equals the decoded text.
    EXPECT_EQ((*it).as_string(), "esc\n");
}

// A list may mix types, and each element has to keep its own tag instead of taking one common to
// the list. The second compound has another key beside the empty one.
TEST(SnbtTree, MixedListsKeepEachElementsTag) {
    const tree::Document doc = parse_ok(R"([{"":1b},{"":"a",b:1},"c",[I;1],{text:"d"}])");
    std::vector<Tag> tags;
    std::string unwrapped;
    for (const tree::Value v : doc.root()) {
        tags.push_back(v.tag());
        // unwrapped() has to leave all five elements as they were written, so the joined text
        // repeats the input elements in order, each followed by a space.
        unwrapped += print(v.unwrapped()) + " ";
    }
    EXPECT_EQ(tags, (std::vector<Tag>{Tag::compound, Tag::compound, Tag::string, Tag::int_array,
                                      Tag::compound}));
    // {"":1b} is an element of its own: in a mixed list the game wraps it once more.
    EXPECT_EQ(unwrapped, R"({"":1b} {"":"a",b:1} "c" [I;1] {text:"d"} )");
    EXPECT_EQ(doc.root().size(), 5u);
    // A list of mixed tags is still a single array of five elements, with `[I;1]` counting as one
    // of them.
    EXPECT_EQ(doc.root().kind(), tree::Kind::array);
}

// SNBT has no boolean type of its own: `true` and `false` are stored as the bytes 1 and 0. The
// tree answers as_bool() for them, while a byte written as `2b` still counts as a number.
TEST(SnbtTree, BooleansAreBytes) {
    const tree::Document doc = parse_ok("{bold:true,italic:false,n:2b}");
    EXPECT_EQ(doc.root().find("bold")->tag(), Tag::byte);
    EXPECT_TRUE(doc.root().find("bold")->as_bool());
    EXPECT_FALSE(doc.root().find("italic")->as_bool());
    // The text is that of the byte, not the word `true` from the input.
    EXPECT_EQ(doc.root().find("bold")->as_string(), "1");
    EXPECT_TRUE(doc.root().find("n")->is(tree::Kind::number));
}

// ---- Errors ----

struct ErrorCase {
    // `message` includes the position but not the `invalid SNBT: ` prefix, which is added by
    // display().
    std::string snbt;
    std::string message;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { show_input(c.snbt, os); }
};

class SnbtErrors : public ::testing::TestWithParam<ErrorCase> {};

// Comparing the whole message pins the wording, the line and the column together, so a change to
// any of them has to be made in the tables below too.
TEST_P(SnbtErrors, ExactMessage) {
    EXPECT_EQ(parse_error(GetParam().snbt), GetParam().message);
}

std::string at(std::string_view what, int line, std::size_t column) {
    return std::string(what) + " at line " + std::to_string(line) + " column " +
           std::to_string(column);
}

// The position is that of the first character that does not fit. In `{a:1,,}` the second comma is
// character 6; in `{text:hello world}` the bare word ends at the blank, and `w` at column 13
// stands where a comma or brace is due. In the case with two CJK characters, `x` is at column 7
// counted in characters, where a count of bytes would give 11.
INSTANTIATE_TEST_SUITE_P(
    Structure, SnbtErrors,
    ::testing::Values(
        ErrorCase{"", at("expected a value", 1, 1)},
        ErrorCase{" \n ", at("expected a value", 2, 2)}, ErrorCase{"{", at("expected a key", 1, 2)},
        ErrorCase{"{,}", at("expected a key", 1, 2)},
        ErrorCase{"{a:1,,}", at("expected a key", 1, 6)},
        ErrorCase{"{a}", at("expected `:`", 1, 3)}, ErrorCase{"{a b:1}", at("expected `:`", 1, 4)},
        ErrorCase{"{a:}", at("expected a value", 1, 4)},
        ErrorCase{"{a:1 b:2}", at("expected `,` or `}`", 1, 6)},
        ErrorCase{"{a:1", at("expected `,` or `}`", 1, 5)},
        ErrorCase{"{a:1]", at("expected `,` or `}`", 1, 5)},
        ErrorCase{"[1 2]", at("expected `,` or `]`", 1, 4)},
        ErrorCase{"[1", at("expected `,` or `]`", 1, 3)},
        ErrorCase{"[,]", at("expected a value", 1, 2)},
        ErrorCase{"[1,,2]", at("expected a value", 1, 4)},
        ErrorCase{"{a:1}}", at("trailing characters", 1, 6)},
        ErrorCase{"a b", at("trailing characters", 1, 3)},
        ErrorCase{"{text:@s}", at("expected a value", 1, 7)},
        ErrorCase{"{text:hello world}", at("expected `,` or `}`", 1, 13)},
        // No-break spaces are not whitespace.
        ErrorCase{"\xC2\xA0{}", at("expected a value", 1, 1)},
        ErrorCase{"{\n  text: \"a\"\n  color: \"red\"\n}", at("expected `,` or `}`", 3, 3)},
        // Columns count characters, not bytes.
        ErrorCase{"[\"\xE6\x97\xA5\xE6\x9C\xAC\" x]", at("expected `,` or `]`", 1, 7)},
        ErrorCase{"[" + grin + "]", at("expected a value", 1, 2)}));

// An unterminated string is reported at its opening quote, since the end of the input would not
// show which string is open. A bad escape is reported at its backslash. An escaped quote or a
// quote of the other kind does not close the string. `\U00110000` has all its eight digits and
// fails only for lying one past U+10FFFF, hence the different message.
INSTANTIATE_TEST_SUITE_P(
    Strings, SnbtErrors,
    ::testing::Values(ErrorCase{R"("abc)", at("unterminated string", 1, 1)},
                      ErrorCase{R"({a:'abc"})", at("unterminated string", 1, 4)},
                      ErrorCase{R"("a\)", at("unterminated string", 1, 1)},
                      ErrorCase{R"("a\"bc)", at("unterminated string", 1, 1)},
                      ErrorCase{R"("\q")", at("invalid escape", 1, 2)},
                      ErrorCase{R"("ab\/")", at("invalid escape", 1, 4)},
                      ErrorCase{R"("\x4")", at("invalid escape", 1, 2)},
                      ErrorCase{R"("\u12G4")", at("invalid escape", 1, 2)},
                      ErrorCase{R"("\U0001F60")", at("invalid escape", 1, 2)},
                      ErrorCase{R"("\U00110000")", at("invalid code point", 1, 2)},
                      ErrorCase{R"("\N{SNOWMAN}")",
                                at("escapes by character name are not supported", 1, 2)}));

// Each kind of error has its own anchor. Range errors point at the start of the literal, sign
// included; a leading zero is reported at the zero, so at column 2 in `-00b`; a stray `_` at
// itself; anything else at the first character that cannot continue the number, as the second
// point in `1.21.5` at column 5. Hex digits without an unsigned suffix are a value and not a bit
// pattern: 0xFFFFFFFF is 4294967295 and too large for an int. Floating-point overflow is an error,
// although underflow to zero is accepted.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SnbtErrors,
    ::testing::Values(
        ErrorCase{"01", at("leading zero in an integer", 1, 1)},
        ErrorCase{"-00b", at("leading zero in an integer", 1, 2)},
        ErrorCase{"1_", at("`_` only stands between digits", 1, 2)},
        ErrorCase{"0x_1", at("`_` only stands between digits", 1, 3)},
        ErrorCase{"1._5", at("`_` only stands between digits", 1, 3)},
        ErrorCase{"1e_5", at("`_` only stands between digits", 1, 3)},
        ErrorCase{"128b", at("number out of range", 1, 1)},
        ErrorCase{"[-129b]", at("number out of range", 1, 2)},
        ErrorCase{"32768s", at("number out of range", 1, 1)},
        ErrorCase{"2147483648", at("number out of range", 1, 1)},
        ErrorCase{"0xFFFFFFFF", at("number out of range", 1, 1)},
        ErrorCase{"256ub", at("number out of range", 1, 1)},
        ErrorCase{"-1ub", at("number out of range", 1, 1)},
        ErrorCase{"9223372036854775808L", at("number out of range", 1, 1)},
        ErrorCase{"18446744073709551616ul", at("number out of range", 1, 1)},
        ErrorCase{"1e39f", at("number out of range", 1, 1)},
        ErrorCase{"-1e309", at("number out of range", 1, 1)},
        ErrorCase{"[L;9223372036854775808]", at("number out of range", 1, 4)},
        ErrorCase{"1.5b", at("invalid number", 1, 4)},
        ErrorCase{"1abc", at("invalid number", 1, 2)},
        ErrorCase{"1.2.3", at("invalid number", 1, 4)}, ErrorCase{"1u", at("invalid number", 1, 3)},
        ErrorCase{"1uf", at("invalid number", 1, 3)}, ErrorCase{"0x", at("invalid number", 1, 3)},
        ErrorCase{"0xg", at("invalid number", 1, 3)}, ErrorCase{"0b2", at("invalid number", 1, 3)},
        ErrorCase{"0b1f", at("invalid number", 1, 4)}, ErrorCase{"-", at("invalid number", 1, 2)},
        ErrorCase{"+a", at("invalid number", 1, 2)}, ErrorCase{".", at("invalid number", 1, 2)},
        ErrorCase{"1e", at("invalid number", 1, 3)}, ErrorCase{"1e+", at("invalid number", 1, 4)},
        ErrorCase{"1.21.5", at("invalid number", 1, 5)}));

// A suffix wider than the element type is refused even when the value would fit, as with `2L` in
// an int array. A number without a suffix takes the type of the array, so `300` in a byte array is
// out of range and not an invalid element. `[X;1]` is read as an ordinary list whose first element
// is the word X, which makes the `;` at column 3 the error.
INSTANTIATE_TEST_SUITE_P(
    Arrays, SnbtErrors,
    ::testing::Values(ErrorCase{"[B;1.5]", at("invalid array element", 1, 4)},
                      ErrorCase{"[B;1s]", at("invalid array element", 1, 4)},
                      ErrorCase{"[I;1,2L]", at("invalid array element", 1, 6)},
                      ErrorCase{"[L;1,2f]", at("invalid array element", 1, 6)},
                      ErrorCase{"[B;true]", at("invalid array element", 1, 4)},
                      ErrorCase{"[I;\"1\"]", at("invalid array element", 1, 4)},
                      ErrorCase{"[B;1b 2b]", at("expected `,` or `]`", 1, 7)},
                      ErrorCase{"[B;300]", at("number out of range", 1, 4)},
                      ErrorCase{"[I;", at("expected a value", 1, 4)},
                      ErrorCase{"[I;1,", at("expected a value", 1, 6)},
                      ErrorCase{"[X;1]", at("expected `,` or `]`", 1, 3)},
                      // The prefix is three characters with nothing between them.
                      ErrorCase{"[ B;1b]", at("expected `,` or `]`", 1, 4)}));

// Names match by exact case, and the parenthesis has to follow at once: in `bool (1)` the word is
// a complete string and the `(` at column 6 is left over. A wrong operation or argument type is
// reported at the name, a syntax error inside the parentheses at its own place. The UUID with nine
// leading zeros is 37 characters long, one more than the full form. Nested operations count as
// levels: the 513th `bool(` starts at 512 * 5 + 1 = 2561.
INSTANTIATE_TEST_SUITE_P(
    Operations, SnbtErrors,
    ::testing::Values(
        ErrorCase{"bool()", at("unknown operation (there are bool(value) and uuid(text))", 1, 1)},
        ErrorCase{"[bool(1,2)]",
                  at("unknown operation (there are bool(value) and uuid(text))", 1, 2)},
        ErrorCase{"{a:Bool(1)}",
                  at("unknown operation (there are bool(value) and uuid(text))", 1, 4)},
        ErrorCase{"bool(\"1\")", at("bool() takes a number or a boolean", 1, 1)},
        ErrorCase{"bool(uuid(\"1-2-3-4-5\"))", at("bool() takes a number or a boolean", 1, 1)},
        ErrorCase{"bool([1])", at("expected a value", 1, 6)},
        ErrorCase{"bool(1", at("expected `,` or `)`", 1, 7)},
        ErrorCase{"bool(1 2)", at("expected `,` or `)`", 1, 8)},
        ErrorCase{"bool (1)", at("trailing characters", 1, 6)},
        ErrorCase{"uuid(1)", at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{"uuid(\"1-2-3-4\")", at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{"uuid(\"1-2-3-4-5-6\")", at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{"uuid(\"1--3-4-5\")", at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{"uuid(\"g-2-3-4-5\")", at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{"uuid(\"10000000000000000-2-3-4-5\")",
                  at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{"uuid(\"000000000-0000-0000-0000-000000000000\")",
                  at("uuid() takes a UUID as a string", 1, 1)},
        ErrorCase{repeat("bool(", 513) + "1", at("nesting deeper than 512", 1, 2561)}));

// Lists and compounds share one depth count. Each `{a:[` opens two levels in four characters, so
// 256 of them reach level 512 and the next brace stands at column 1025. A million brackets give
// the same error as 513, because parsing stops at the first one too deep and the recursion stays
// bounded.
INSTANTIATE_TEST_SUITE_P(
    Depth, SnbtErrors,
    ::testing::Values(ErrorCase{repeat("[", 513), at("nesting deeper than 512", 1, 513)},
                      ErrorCase{repeat("{a:[", 256) + "{", at("nesting deeper than 512", 1, 1025)},
                      ErrorCase{repeat("[", 1'000'000), at("nesting deeper than 512", 1, 513)},
                      ErrorCase{repeat("[", 512), at("expected a value", 1, 513)}));

// 512 is the last depth accepted, whether it is reached by lists alone or by 256 pairs of compound
// and list.
TEST(SnbtDepth, FiveHundredTwelveLevelsRead) {
    EXPECT_EQ(parse_error(repeat("[", 512) + repeat("]", 512)), "<accepted>");
    EXPECT_EQ(parse_error(repeat("{a:[", 256) + repeat("]}", 256)), "<accepted>");
    // Arrays hold numbers only and do not count as a level.
    EXPECT_EQ(parse_error(repeat("[", 512) + "[B;1b]" + repeat("]", 512)), "<accepted>");
}

// parse_error returns only the message, so this test keeps the variant to reach the Error itself.
// The ASSERT stops the test before std::get could throw on the wrong alternative.
TEST(SnbtErrors, CarryTheDisplayForm) {
    auto parsed = snbt::parse("{a:1 b:2}");
    ASSERT_TRUE(std::holds_alternative<snbt::Error>(parsed));
    EXPECT_EQ(std::get<snbt::Error>(parsed).display(),
              "invalid SNBT: expected `,` or `}` at line 1 column 6");
}

}  // namespace
}  // namespace vorlet
