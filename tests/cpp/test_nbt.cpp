/*
 * Checks the binary NBT reader, nbt::read, by building byte strings with Bytes, reading them into
 * a tree::Document and comparing either the printed tree or the exact error message. Tables cover
 * whole tags, numbers as text, numbers as booleans, modified UTF-8, errors and named roots, while
 * single tests cover tree access, nesting depth and truncation. Successful reads go through
 * read_ok and expected failures through read_error. A last suite parses SNBT, encodes it to NBT
 * and reads that back. Documents can point into the bytes they were read from, so tests keep those
 * bytes alive while they use the tree.
 */
#include "tree/nbt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "nbt_testing.h"
#include "tree/snbt.h"

namespace vorlet {
namespace {

using namespace std::string_literals;
using nbt::Tag;
using nbt_testing::Bytes;
using nbt_testing::print;

// Formats bytes for failure messages, two digits and a space each, so 0x0A gives "0a ". The loop
// variable is unsigned char because a plain char may be signed, and 0xFF would then shift to a
// negative index into digits.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15], ' '};
    return out;
}

// Reads bytes that must be valid. ADD_FAILURE records the bytes and the message but does not stop,
// so on an error the std::get below throws std::bad_variant_access and ends the test. The document
// may refer to the caller's string: a temporary argument is fine within one full expression, but a
// document kept in a variable needs a named string beside it.
tree::Document read_ok(const std::string& bytes) {
    auto read = nbt::read(bytes);
    if (auto* e = std::get_if<nbt::Error>(&read)) ADD_FAILURE() << hex(bytes) << ": " << e->message;
    return std::get<tree::Document>(std::move(read));
}

// Gives the error message, or "<accepted>" when the bytes read without error, so a test expecting
// a failure gets a plain mismatch instead of an exception.
std::string read_error(const std::string& bytes) {
    return nbt_testing::message_of(nbt::read(bytes));
}

// Compounds nested `depth` deep (the root counts), each the single unnamed member of the one
// outside it.
std::string nested_compounds(std::size_t depth) {
    Bytes b;
    b.tag(Tag::compound);
    // A member takes three bytes here, its tag and a two-byte zero name length. Compound 513
    // therefore starts at 1 + 3 * 511 = 1534, the offset the depth error reports.
    for (std::size_t k = 1; k < depth; ++k) b.member(Tag::compound, "");
    // Starts from 0, unlike the loop above, because the root needs its end tag too.
    for (std::size_t k = 0; k < depth; ++k) b.tag(Tag::end);
    return b.str();
}

// Lists nested `depth` deep, each the single element of the one outside it.
std::string nested_lists(std::size_t depth) {
    Bytes b;
    b.tag(Tag::list);
    // A level adds five bytes, the element type and a four-byte count of 1. The payload of list
    // 513 therefore starts at 1 + 5 * 512 = 2561, where its depth error points.
    for (std::size_t k = 1; k < depth; ++k) b.tag(Tag::list).i32(1);
    // The innermost list is empty, and an empty list may have the end tag as its element type.
    b.tag(Tag::end).i32(0);
    return b.str();
}

// Byte layouts below are indented by nesting; clang-format would put one call per line.
// clang-format off

// The "with" list mixes a compound and a string, so the server wraps the string.
const std::string chat_line = Bytes()
    .tag(Tag::compound)
        .member(Tag::string, "translate").string("chat.type.text")
        .member(Tag::list, "with").tag(Tag::compound).i32(2)
            .member(Tag::string, "text").string("Steve")
            .member(Tag::string, "insertion").string("Steve")
            .member(Tag::compound, "click_event")
                .member(Tag::string, "action").string("suggest_command")
                .member(Tag::string, "command").string("/tell Steve ")
            .tag(Tag::end)
        .tag(Tag::end)
            .member(Tag::string, "").string("hello")
        .tag(Tag::end)
    .tag(Tag::end)
    .str();

// Holds the twelve tag types that carry a value, once each as a member. Bytes are signed in NBT,
// so 0x80 prints as -128b and the 0xFF in the byte array as -1b.
const std::string every_type = Bytes()
    .tag(Tag::compound)
        .member(Tag::byte, "b").u8(0x80)
        .member(Tag::short_, "s").i16(-2)
        .member(Tag::int_, "i").i32(3)
        .member(Tag::long_, "l").i64(std::numeric_limits<std::int64_t>::min())
        .member(Tag::float_, "f").f32(1.5f)
        .member(Tag::double_, "d").f64(-0.25)
        .member(Tag::byte_array, "ba").i32(3).u8(1).u8(0xFF).u8(0)
        .member(Tag::string, "str").string("x")
        .member(Tag::list, "li").tag(Tag::short_).i32(2).i16(1).i16(2)
        .member(Tag::compound, "c").tag(Tag::end)
        .member(Tag::int_array, "ia").i32(2).i32(-1).i32(0x7FFFFFFF)
        .member(Tag::long_array, "la").i32(1).i64(-1)
    .tag(Tag::end)
    .str();

// Something of every kind, for cutting short at every byte.
const std::string truncation_sample = Bytes()
    .tag(Tag::compound)
        .member(Tag::string, "text").string("caf\xC3\xA9 \0"s + "\xF0\x9F\x98\x80")
        .member(Tag::byte, "bold").u8(1)
        .member(Tag::short_, "s").i16(300)
        .member(Tag::float_, "f").f32(0.5f)
        .member(Tag::double_, "d").f64(2.0)
        .member(Tag::long_, "l").i64(-5)
        .member(Tag::list, "extra").tag(Tag::compound).i32(2)
            .member(Tag::string, "").string("x").tag(Tag::end)
            .member(Tag::int_array, "id").i32(2).i32(1).i32(2).tag(Tag::end)
        .member(Tag::list, "e").tag(Tag::end).i32(0)
        .member(Tag::byte_array, "ba").i32(2).u8(1).u8(2)
        .member(Tag::long_array, "la").i32(1).i64(9)
    .tag(Tag::end)
    .str();

// clang-format on

// ---- Whole tags ----

struct ReadCase {
    // Becomes part of the test's name through the lambda given to the suite, so it must be unique
    // there and use only letters, digits and underscores.
    std::string name;
    std::string bytes;
    // The tree as print() writes it: SNBT with type suffixes and with members in input order, or
    // "<end>" for a lone end tag.
    std::string printed;
};

class NbtRead : public ::testing::TestWithParam<ReadCase> {};

// The temporary document lives until the end of the full expression, and the parameter owns the
// bytes, so print can follow views into either.
TEST_P(NbtRead, Prints) {
    EXPECT_EQ(print(read_ok(GetParam().bytes).root()), GetParam().printed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Components, NbtRead,
    ::testing::Values(
        ReadCase{"plain_text", Bytes().tag(Tag::string).string("Hello").str(), R"("Hello")"},
        ReadCase{"styled",
                 Bytes().tag(Tag::compound)
                     .member(Tag::string, "text").string("Hi")
                     .member(Tag::string, "color").string("gold")
                     .member(Tag::byte, "bold").u8(1)
                 .tag(Tag::end).str(),
                 R"({text:"Hi",color:"gold",bold:1b})"},
        ReadCase{"chat_line", chat_line,
                 R"({translate:"chat.type.text",with:[{text:"Steve",insertion:"Steve",)"
                 R"(click_event:{action:"suggest_command",command:"/tell Steve "}},{"":"hello"}]})"},
        ReadCase{"numeric_members",
                 Bytes().tag(Tag::compound)
                     .member(Tag::int_, "shadow_color").i32(-16777216)
                     .member(Tag::list, "with").tag(Tag::double_).i32(2).f64(2.5).f64(-0.0)
                 .tag(Tag::end).str(),
                 R"({shadow_color:-16777216,with:[2.5d,-0.0d]})"}),
    [](const auto& info) { return info.param.name; });

// List elements carry no tag byte of their own; the type is given once, before the count. In
// lists_of_containers the outer list names list as its type, so its first element begins directly
// with "compound, 1", and the single end byte after that is the whole empty compound. The odd_keys
// case shows that both members named "a" stay in the tree, and that an empty key or one with a
// space is printed in quotes.
INSTANTIATE_TEST_SUITE_P(
    Tags, NbtRead,
    ::testing::Values(
        ReadCase{"every_type", every_type,
                 R"({b:-128b,s:-2s,i:3,l:-9223372036854775808L,f:1.5f,d:-0.25d,ba:[B;1b,-1b,0b],)"
                 R"(str:"x",li:[1s,2s],c:{},ia:[I;-1,2147483647],la:[L;-1L]})"},
        ReadCase{"bare_end", Bytes().tag(Tag::end).str(), "<end>"},
        ReadCase{"bare_int", Bytes().tag(Tag::int_).i32(7).str(), "7"},
        ReadCase{"empty_list", Bytes().tag(Tag::list).tag(Tag::end).i32(0).str(), "[]"},
        // An empty list may name any type; only a list with elements needs one.
        ReadCase{"empty_typed_list", Bytes().tag(Tag::list).tag(Tag::compound).i32(0).str(), "[]"},
        ReadCase{"empty_arrays",
                 Bytes().tag(Tag::compound)
                     .member(Tag::byte_array, "a").i32(0)
                     .member(Tag::int_array, "b").i32(0)
                     .member(Tag::long_array, "c").i32(0)
                 .tag(Tag::end).str(),
                 "{a:[B;],b:[I;],c:[L;]}"},
        ReadCase{"lists_of_containers",
                 Bytes().tag(Tag::list).tag(Tag::list).i32(2)
                     .tag(Tag::compound).i32(1).tag(Tag::end)
                     .tag(Tag::byte_array).i32(1).i32(1).u8(9)
                 .str(),
                 "[[{}],[[B;9b]]]"},
        ReadCase{"odd_keys",
                 Bytes().tag(Tag::compound)
                     .member(Tag::byte, "").u8(1)
                     .member(Tag::byte, "a b").u8(2)
                     .member(Tag::byte, "a").u8(3)
                     .member(Tag::byte, "a").u8(4)
                 .tag(Tag::end).str(),
                 R"({"":1b,"a b":2b,a:3b,a:4b})"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// ---- Numbers as text ----

struct NumberCase {
    std::string bytes;  // one root tag
    std::string text;
};

class NbtNumberText : public ::testing::TestWithParam<NumberCase> {};

// Numbers keep their own kind in the tree, yet as_string gives them as text in the form Java uses,
// which is what a number used as text has to look like.
TEST_P(NbtNumberText, IsJavaStringValueOf) {
    const tree::Document doc = read_ok(GetParam().bytes);
    EXPECT_TRUE(doc.root().is(tree::Kind::number));
    EXPECT_EQ(doc.root().as_string(), GetParam().text);
}

NumberCase f32(float v, std::string text) {
    return {Bytes().tag(Tag::float_).f32(v).str(), std::move(text)};
}
NumberCase f64(double v, std::string text) {
    return {Bytes().tag(Tag::double_).f64(v).str(), std::move(text)};
}

// Covers the signed limits of several widths. The least int is written as -2147483647 - 1 because
// 2147483648 does not fit an int, and the minus sign is applied only after the literal has its
// type.
INSTANTIATE_TEST_SUITE_P(
    Integers, NbtNumberText,
    ::testing::Values(NumberCase{Bytes().tag(Tag::byte).u8(0x7F).str(), "127"},
                      NumberCase{Bytes().tag(Tag::byte).u8(0xFF).str(), "-1"},
                      NumberCase{Bytes().tag(Tag::short_).i16(-32768).str(), "-32768"},
                      NumberCase{Bytes().tag(Tag::int_).i32(0).str(), "0"},
                      NumberCase{Bytes().tag(Tag::int_).i32(-2147483647 - 1).str(), "-2147483648"},
                      NumberCase{Bytes().tag(Tag::long_).i64(9223372036854775807).str(),
                                 "9223372036854775807"}));

// Java writes plain decimals from 0.001 up to, but not including, 10000000, and an exponent
// outside that range; at least one digit follows the point. So 9999999 gives "9999999.0" while
// 1.0e7 gives "1.0E7". The digits are the fewest that identify the float: 123456789 is stored as
// 123456792, and "1.2345679E8" is enough to name it.
INSTANTIATE_TEST_SUITE_P(
    Floats, NbtNumberText,
    ::testing::Values(f32(1.0f, "1.0"), f32(0.1f, "0.1"), f32(-2.5f, "-2.5"), f32(100.0f, "100.0"),
                      f32(0.001f, "0.001"), f32(1.0e-4f, "1.0E-4"), f32(9999999.0f, "9999999.0"),
                      f32(1.0e7f, "1.0E7"), f32(123456789.0f, "1.2345679E8"),
                      f32(3.14159f, "3.14159"),
                      f32(std::numeric_limits<float>::max(), "3.4028235E38"),
                      // The least subnormals: one significant digit would do, but Java takes two.
                      f32(std::numeric_limits<float>::denorm_min(), "1.4E-45"),
                      f32(2 * std::numeric_limits<float>::denorm_min(), "2.8E-45"),
                      f32(0.0f, "0.0"), f32(-0.0f, "-0.0"),
                      f32(std::numeric_limits<float>::quiet_NaN(), "NaN"),
                      f32(std::numeric_limits<float>::infinity(), "Infinity"),
                      f32(-std::numeric_limits<float>::infinity(), "-Infinity")));

// Same rules at double width, with cases on both sides of the two exponent limits. Twice the least
// subnormal is about 9.88E-324; one digit would identify it, but two are written, and they round
// to "9.9E-324".
INSTANTIATE_TEST_SUITE_P(
    Doubles, NbtNumberText,
    ::testing::Values(f64(1.0, "1.0"), f64(0.1, "0.1"), f64(-123.456, "-123.456"),
                      f64(1234567.0, "1234567.0"), f64(12345678.0, "1.2345678E7"),
                      f64(1e7, "1.0E7"), f64(0.001, "0.001"), f64(0.002, "0.002"),
                      f64(9.99e-4, "9.99E-4"), f64(1e-5, "1.0E-5"), f64(-1.5e-10, "-1.5E-10"),
                      f64(1e23, "1.0E23"), f64(1e21, "1.0E21"),
                      f64(std::numeric_limits<double>::max(), "1.7976931348623157E308"),
                      f64(std::numeric_limits<double>::denorm_min(), "4.9E-324"),
                      f64(2 * std::numeric_limits<double>::denorm_min(), "9.9E-324"),
                      f64(-0.0, "-0.0"), f64(std::nan(""), "NaN"),
                      f64(-std::numeric_limits<double>::infinity(), "-Infinity")));

// Pairs one root tag with the result expected from as_bool.
struct TruthCase {
    std::string bytes;
    bool truthy;
};

class NbtBoolean : public ::testing::TestWithParam<TruthCase> {};

// A number counts as true when its low byte, after conversion to an integer, is not zero. Size
// does not matter: 256 is 0x100, whose low byte is 00, so it is false, while 257 is 0x101 and
// true.
TEST_P(NbtBoolean, IsJavaByteValueNonZero) {
    EXPECT_EQ(read_ok(GetParam().bytes).root().as_bool(), GetParam().truthy);
}

// A fraction is lost before the byte is taken, so 0.5 is false, and NaN converts to 0. The
// rounding direction is not pinned here, since -1.5 is true whether it becomes -1 or -2. At the
// low end -1e10 saturates to the least int, 0x80000000, whose low byte is 00. A string is false
// even when it says "true".
INSTANTIATE_TEST_SUITE_P(
    Table, NbtBoolean,
    ::testing::Values(TruthCase{Bytes().tag(Tag::byte).u8(1).str(), true},
                      TruthCase{Bytes().tag(Tag::byte).u8(0).str(), false},
                      TruthCase{Bytes().tag(Tag::byte).u8(0x80).str(), true},
                      TruthCase{Bytes().tag(Tag::short_).i16(256).str(), false},
                      TruthCase{Bytes().tag(Tag::int_).i32(257).str(), true},
                      TruthCase{Bytes().tag(Tag::long_).i64(int64_t{1} << 40).str(), false},
                      TruthCase{Bytes().tag(Tag::float_).f32(0.5f).str(), false},
                      TruthCase{Bytes().tag(Tag::float_).f32(-1.5f).str(), true},
                      TruthCase{Bytes().tag(Tag::double_).f64(512.0).str(), false},
                      TruthCase{Bytes().tag(Tag::double_).f64(std::nan("")).str(), false},
                      // Saturates to Integer.MAX_VALUE, whose low byte is FF.
                      TruthCase{Bytes().tag(Tag::double_).f64(1e10).str(), true},
                      TruthCase{Bytes().tag(Tag::double_).f64(-1e10).str(), false},
                      TruthCase{Bytes().tag(Tag::string).string("true").str(), false}));

// ---- Modified UTF-8 ----

struct TextCase {
    std::string name;
    std::string modified;  // payload bytes of the string
    // Expected text in standard UTF-8, where a supplementary character takes four bytes instead of
    // two three-byte surrogates.
    std::string utf8;
};

class NbtStrings : public ::testing::TestWithParam<TextCase> {};

// Uses raw_string, which puts the payload in unchanged, so that malformed and overlong sequences
// reach the decoder; string() would encode its argument first.
TEST_P(NbtStrings, DecodeToUtf8) {
    const std::string bytes = Bytes().tag(Tag::string).raw_string(GetParam().modified).str();
    EXPECT_EQ(read_ok(bytes).root().as_string(), GetParam().utf8);
}

// U+FFFD, the replacement character. One of these stands for each surrogate without a partner.
const std::string fffd = "\xEF\xBF\xBD";
const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
// The same character as modified UTF-8 writes it: the surrogates D83D and DE00 in three bytes
// each. Decoding joins them as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
const std::string grin_surrogates = "\xED\xA0\xBD\xED\xB8\x80";

// Overlong forms decode by their bits: C1 81 is (1 << 6) | 1 = 65, the letter A. In leading_twice
// the first leading surrogate has no partner and becomes U+FFFD, while the second still pairs with
// the trailing one after it. Some literals are split because a hex escape takes in every hex digit
// that follows, so "\xA7" and "c" have to be separate pieces. The s suffix keeps embedded NUL
// bytes, which would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Table, NbtStrings,
    ::testing::Values(
        TextCase{"empty", "", ""}, TextCase{"ascii", "chat.type.text", "chat.type.text"},
        TextCase{"two_and_three_bytes",
                 "\xC2\xA7"
                 "c\xC3\xA9\xE4\xB8\xAD",
                 "\xC2\xA7"
                 "c\xC3\xA9\xE4\xB8\xAD"},
        TextCase{"encoded_nul",
                 "a\xC0\x80"
                 "b",
                 "a\0b"s},
        TextCase{"raw_nul", "a\0b"s, "a\0b"s},
        TextCase{"supplementary_pair", "x" + grin_surrogates + "y", "x" + grin + "y"},
        TextCase{"two_pairs", grin_surrogates + grin_surrogates, grin + grin},
        TextCase{"lone_leading",
                 "\xED\xA0\xBD"
                 "a",
                 fffd + "a"},
        TextCase{"lone_leading_at_end", "a\xED\xA0\xBD", "a" + fffd},
        TextCase{"lone_trailing", "\xED\xB8\x80", fffd},
        TextCase{"leading_twice", "\xED\xA0\xBD" + grin_surrogates, fffd + grin},
        TextCase{"reversed_pair", "\xED\xB8\x80\xED\xA0\xBD", fffd + fffd},
        // DataInput.readUTF accepts overlong forms and so does the game.
        TextCase{"overlong_two", "\xC1\x81", "A"}, TextCase{"overlong_three", "\xE0\x81\x81", "A"},
        // Long ASCII runs take the word-at-a-time path; the odd byte sits in the tail.
        TextCase{"long_run", std::string(37, 'a') + "\xC0\x80", std::string(37, 'a') + "\0"s}),
    [](const auto& info) { return info.param.name; });

TEST(NbtStrings, UndecodedTextPointsIntoTheInput) {
    // The accented letter has the same two bytes in standard and modified UTF-8, so this text
    // needs no rewriting although it is not pure ASCII.
    const std::string bytes = Bytes().tag(Tag::string).string("caf\xC3\xA9").str();
    const tree::Document doc = read_ok(bytes);
    // Compares addresses, not contents: the payload starts after one tag byte and two length
    // bytes. The document thus borrows from bytes, which must outlive it and stay unchanged.
    EXPECT_EQ(doc.root().as_string().data(), bytes.data() + 3);
}

// Guards the test helper itself, since other cases trust string() to produce valid modified UTF-8.
TEST(NbtStrings, EncoderAgreesWithDecoder) {
    // Contains a NUL and a supplementary character, the two places where modified UTF-8 differs
    // from the standard form, along with ordinary two- and three-byte characters.
    const std::string text = "a\0\xC2\xA7\xE4\xB8\xAD"s + grin;
    EXPECT_EQ(read_ok(Bytes().tag(Tag::string).string(text).str()).root().as_string(), text);
}

// ---- The tree ----

TEST(NbtTree, KindsTagsAndLastDuplicateWins) {
    // clang-format off
    const std::string bytes = Bytes().tag(Tag::compound)
        .member(Tag::string, "text").string("first")
        .member(Tag::int_array, "uuid").i32(4).i32(1).i32(2).i32(3).i32(4)
        .member(Tag::list, "extra").tag(Tag::end).i32(0)
        .member(Tag::string, "text").string("last")
        .tag(Tag::end).str();
    // clang-format on
    const tree::Document doc = read_ok(bytes);
    const tree::Value root = doc.root();
    EXPECT_TRUE(root.is(tree::Kind::object));
    EXPECT_EQ(root.tag(), Tag::compound);
    // Keys count as nodes of their own: four members give eight. Both "text" members are included,
    // since the duplicate is hidden from find but not removed.
    EXPECT_EQ(root.size(), 8u);
    EXPECT_EQ(root.find("text")->as_string(), "last");
    // Key lookup is case-sensitive, and a missing key gives an empty optional.
    EXPECT_FALSE(root.find("Text").has_value());
    const tree::Value uuid = *root.find("uuid");
    EXPECT_TRUE(uuid.is(tree::Kind::array));
    // Lists and typed arrays share Kind::array, so the tag is what tells them apart.
    EXPECT_EQ(uuid.tag(), Tag::int_array);
    EXPECT_EQ(uuid.size(), 4u);
    std::string elements;
    for (const tree::Value e : uuid) elements += std::string(e.as_string()) + ",";
    EXPECT_EQ(elements, "1,2,3,4,");
    EXPECT_EQ(root.find("extra")->size(), 0u);
    // Calling find on something other than an object is allowed and gives an empty optional.
    EXPECT_FALSE(uuid.find("text").has_value());
    EXPECT_EQ((*root.begin()).kind(), tree::Kind::string);  // a key
    // A lone end tag is a valid root and reads as null, not as an error.
    EXPECT_EQ(read_ok(Bytes().tag(Tag::end).str()).root().kind(), tree::Kind::null);
}

// Four compounds show the rule. {"":"a"} gives "a"; {"":{"":1b}} loses one layer and stays
// {"":1b}; {"":1b,x:2b} has a second member and is left alone; {x:1b} has no empty key.
TEST(NbtTree, UnwrapTakesTheValueOfASoleEmptyKeyOnce) {
    // clang-format off
    const std::string bytes = Bytes().tag(Tag::list).tag(Tag::compound).i32(4)
        .member(Tag::string, "").string("a").tag(Tag::end)
        .member(Tag::compound, "").member(Tag::byte, "").u8(1).tag(Tag::end).tag(Tag::end)
        .member(Tag::byte, "").u8(1).member(Tag::byte, "x").u8(2).tag(Tag::end)
        .member(Tag::byte, "x").u8(1).tag(Tag::end)
        .str();
    // clang-format on
    const tree::Document doc = read_ok(bytes);
    std::string unwrapped;
    for (const tree::Value e : doc.root()) unwrapped += print(e.unwrapped()) + " ";
    EXPECT_EQ(unwrapped, R"("a" {"":1b} {"":1b,x:2b} {x:1b} )");
    // A value that is not an object unwraps to itself, so callers need no check beforehand.
    EXPECT_EQ(print(read_ok(Bytes().tag(Tag::string).string("s").str()).root().unwrapped()),
              R"("s")");
}

// The one wrapper rule, by how each source writes lists: a list of a string and {"": "b"} (mixed
// in NBT's tags), and a list of {"": "c"} alone.
struct WrapperCase {
    // Says how the source treats wrappers, which decides whether {"": value} stands for its value.
    tree::Wrappers wrappers;
    // Elements printed after unwrapping, a space after each: mixed for the list holding "a" and
    // {"":"b"}, same for the list holding {"":"c"} alone.
    std::string mixed, same;
};

class TreeWrappers : public ::testing::TestWithParam<WrapperCase> {};

// Builds [["a",{"":"b"}],[{"":"c"}]] by hand, without a parser, so that the wrapper mode is the
// one thing that varies between cases.
TEST_P(TreeWrappers, StandForTheirValueAsTheSourceWritesThem) {
    tree::Document doc;
    tree::Builder build(doc, GetParam().wrappers, 16);
    // open returns a handle that the matching close needs, and containers are closed from the
    // inside out. An object's keys and values are added in turn, as plain nodes.
    const std::size_t outer = build.open(tree::Kind::array, Tag::list);
    const std::size_t mixed = build.open(tree::Kind::array, Tag::list);
    build.string("a");
    // Declared without const because the second list reuses it once this wrapper has been closed.
    std::size_t wrapper = build.open(tree::Kind::object, Tag::compound);
    build.string("");
    build.string("b");
    build.close(wrapper);
    build.close(mixed);
    const std::size_t same = build.open(tree::Kind::array, Tag::list);
    wrapper = build.open(tree::Kind::object, Tag::compound);
    build.string("");
    build.string("c");
    build.close(wrapper);
    build.close(same);
    build.close(outer);

    auto elements = [](tree::Value list) {
        std::string out;
        for (const tree::Value e : list) out += print(e.unwrapped()) + " ";
        return out;
    };
    auto it = doc.root().begin();
    EXPECT_EQ(elements(*it), GetParam().mixed);
    // Moves the iterator on to the second inner list, so this check has to come after the one for
    // the first.
    EXPECT_EQ(elements(*++it), GetParam().same);
}

// The game mode differs between the two lists. In a mixed list the game's writer would wrap
// {"":"b"} once more, so a bare {"":"b"} there is real content and stays. A list of compounds
// alone is written without wrapping, so its {"":"c"} reads as a wrapper and gives "c". The kept
// mode unwraps neither list, and the unwrapped mode both.
INSTANTIATE_TEST_SUITE_P(
    Sources, TreeWrappers,
    ::testing::Values(WrapperCase{tree::Wrappers::kept, R"("a" {"":"b"} )", R"({"":"c"} )"},
                      WrapperCase{tree::Wrappers::game, R"("a" {"":"b"} )", R"("c" )"},
                      WrapperCase{tree::Wrappers::unwrapped, R"("a" "b" )", R"("c" )"}));

// ---- Hostile input ----

struct ErrorCase {
    std::string name;
    std::string bytes;
    // Compared in full, offset and hint included, so rewording a message means changing this
    // table. The zlib hint depends on the two header bytes: read as one big-endian number they
    // must be a multiple of 31. 0x789C is 30876 = 31 * 996 and gets the hint; 0x789D does not.
    std::string message;
};

class NbtErrors : public ::testing::TestWithParam<ErrorCase> {};

// Offsets name the start of the item that failed, not the place where bytes ran out. A string
// whose length is too large reports its length field at byte 1; a list reports byte 2, after its
// element type. In named_root_cut the tag is byte 0, the empty root name 1 to 2, the member tag 3,
// its name length 4 to 5 and "text" 6 to 9, so the bad length is at byte 10.
TEST_P(NbtErrors, ExactMessage) {
    EXPECT_EQ(read_error(GetParam().bytes), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, NbtErrors,
    ::testing::Values(
        ErrorCase{"empty", "", "unexpected end of input at byte 0"},
        ErrorCase{"root_type_13", "\x0D", "invalid tag type 13 at byte 0"},
        ErrorCase{"root_type_255", "\xFF", "invalid tag type 255 at byte 0"},
        ErrorCase{"short_cut", Bytes().tag(Tag::short_).u8(1).str(),
                  "unexpected end of input at byte 1"},
        ErrorCase{"trailing", Bytes().tag(Tag::byte).u8(5).u8(0).str(), "trailing bytes at byte 2"},
        ErrorCase{"trailing_after_end", "\0\0"s, "trailing bytes at byte 1"},
        ErrorCase{"string_length_cut", Bytes().tag(Tag::string).u8(0).str(),
                  "unexpected end of input at byte 1"},
        ErrorCase{"string_past_end", Bytes().tag(Tag::string).i16(5).append("abc").str(),
                  "length 5 runs past the end at byte 1"},
        ErrorCase{"string_longest_length", Bytes().tag(Tag::string).i16(-1).str(),
                  "length 65535 runs past the end at byte 1"},
        ErrorCase{"byte_array_negative", Bytes().tag(Tag::byte_array).i32(-1).str(),
                  "negative length -1 at byte 1"},
        ErrorCase{"int_array_past_end",
                  Bytes().tag(Tag::int_array).i32(2).i32(1).append("\0\0"s).str(),
                  "length 2 runs past the end at byte 1"},
        ErrorCase{"long_array_huge", Bytes().tag(Tag::long_array).i32(0x7FFFFFFF).i64(1).str(),
                  "length 2147483647 runs past the end at byte 1"},
        ErrorCase{"list_negative", Bytes().tag(Tag::list).tag(Tag::byte).i32(-2).str(),
                  "negative length -2 at byte 2"},
        ErrorCase{"list_most_negative",
                  Bytes().tag(Tag::list).tag(Tag::byte).i32(-2147483647 - 1).str(),
                  "negative length -2147483648 at byte 2"},
        // Two ints need eight bytes; an empty compound needs one each.
        ErrorCase{"list_past_end", Bytes().tag(Tag::list).tag(Tag::int_).i32(2).i32(1).str(),
                  "length 2 runs past the end at byte 2"},
        ErrorCase{"list_of_compounds_past_end",
                  Bytes().tag(Tag::list).tag(Tag::compound).i32(0x7FFFFFFF).tag(Tag::end).str(),
                  "length 2147483647 runs past the end at byte 2"},
        ErrorCase{"list_without_type", Bytes().tag(Tag::list).tag(Tag::end).i32(3).str(),
                  "list of 3 elements without a type at byte 1"},
        ErrorCase{"list_bad_type", Bytes().tag(Tag::list).u8(13).i32(0).str(),
                  "invalid tag type 13 at byte 1"},
        ErrorCase{"list_length_cut", Bytes().tag(Tag::list).tag(Tag::byte).i16(0).str(),
                  "unexpected end of input at byte 2"},
        ErrorCase{"list_element_cut",
                  Bytes().tag(Tag::list).tag(Tag::string).i32(2).string("a").u8(0).str(),
                  "unexpected end of input at byte 9"},
        ErrorCase{"compound_unclosed", Bytes().tag(Tag::compound).str(),
                  "unexpected end of input at byte 1"},
        ErrorCase{"compound_bad_member", Bytes().tag(Tag::compound).u8(14).str(),
                  "invalid tag type 14 at byte 1"},
        ErrorCase{"compound_name_cut", Bytes().tag(Tag::compound).tag(Tag::byte).u8(0).str(),
                  "unexpected end of input at byte 2"},
        ErrorCase{"compound_value_cut",
                  Bytes().tag(Tag::compound).member(Tag::double_, "d").u8(0).str(),
                  "unexpected end of input at byte 5"},
        ErrorCase{"stray_continuation", Bytes().tag(Tag::string).raw_string("ab\x80").str(),
                  "invalid modified UTF-8 at byte 5"},
        ErrorCase{"four_byte_utf8", Bytes().tag(Tag::string).raw_string("a" + grin).str(),
                  "invalid modified UTF-8 at byte 4"},
        ErrorCase{"sequence_cut_by_length", Bytes().tag(Tag::string).raw_string("\xE4\xB8").str(),
                  "invalid modified UTF-8 at byte 3"},
        ErrorCase{"bad_continuation", Bytes().tag(Tag::string).raw_string("\xC3" "A").str(),
                  "invalid modified UTF-8 at byte 3"},
        ErrorCase{"bad_key",
                  Bytes().tag(Tag::compound).tag(Tag::byte).raw_string("\xFF").u8(1)
                      .tag(Tag::end).str(),
                  "invalid modified UTF-8 at byte 4"},
        // Bytes that are no tag at all, with the likely cause; a named root cut short reports
        // its named reading, which got further.
        ErrorCase{"gzip", "\x1F\x8B\x08\x00"s, "invalid tag type 31 at byte 0; gzip-compressed? "
                  "decompress it first"},
        ErrorCase{"zlib", "\x78\x9C\xE3\x62"s, "invalid tag type 120 at byte 0; zlib-compressed? "
                  "decompress it first"},
        ErrorCase{"zlib_fastest", "\x78\x01\x01"s, "invalid tag type 120 at byte 0; "
                  "zlib-compressed? decompress it first"},
        ErrorCase{"no_zlib_check", "\x78\x9D"s, "invalid tag type 120 at byte 0"},
        ErrorCase{"named_root_cut",
                  Bytes().tag(Tag::compound).string("").member(Tag::string, "text").i16(5)
                      .append("ab").str(),
                  "length 5 runs past the end at byte 10 (reading a root name, as files write "
                  "one)"},
        // Otherwise the nameless reading's error stands.
        ErrorCase{"bad_name_or_string",
                  Bytes().tag(Tag::string).raw_string("\xFF").string("x").str(),
                  "invalid modified UTF-8 at byte 3"},
        ErrorCase{"compounds_513", nested_compounds(513), "nesting deeper than 512 at byte 1534"},
        ErrorCase{"lists_513", nested_lists(513), "nesting deeper than 512 at byte 2561"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// A root with a name, as files and NBT libraries write it, reads as its payload when the bytes
// are no nameless tag; a nameless tag never reads as named.
struct NamedRootCase {
    std::string name;
    std::string bytes;
    // The payload alone; the root's name does not appear in the tree.
    std::string printed;
};

class NbtNamedRoot : public ::testing::TestWithParam<NamedRootCase> {};

// Reads the same bytes three ways: with no root mode given, as named, and as nameless. The last
// must fail, which proves that the first reached its result through the named reading.
TEST_P(NbtNamedRoot, ReadsAsItsPayload) {
    EXPECT_EQ(print(read_ok(GetParam().bytes).root()), GetParam().printed);
    auto named = nbt::read(GetParam().bytes, nbt::Root::named);
    // Must be fatal, because the std::get on the next line would throw if the variant held an
    // error.
    ASSERT_TRUE(std::holds_alternative<tree::Document>(named));
    EXPECT_EQ(print(std::get<tree::Document>(named).root()), GetParam().printed);
    EXPECT_TRUE(
        std::holds_alternative<nbt::Error>(nbt::read(GetParam().bytes, nbt::Root::nameless)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Roots, NbtNamedRoot,
    ::testing::Values(
        NamedRootCase{"compound",
                      Bytes().tag(Tag::compound).string("").member(Tag::string, "text")
                          .string("hi").tag(Tag::end).str(),
                      R"({text:"hi"})"},
        NamedRootCase{"named_compound",
                      Bytes().tag(Tag::compound).string("root").member(Tag::byte, "bold").u8(1)
                          .tag(Tag::end).str(),
                      "{bold:1b}"},
        NamedRootCase{"empty_compound", Bytes().tag(Tag::compound).string("").tag(Tag::end).str(),
                      "{}"},
        NamedRootCase{"string", Bytes().tag(Tag::string).string("").string("x").str(), R"("x")"},
        NamedRootCase{"int", Bytes().tag(Tag::int_).string("n").i32(7).str(), "7"},
        NamedRootCase{"list",
                      Bytes().tag(Tag::list).string("").tag(Tag::string).i32(1).string("a").str(),
                      R"(["a"])"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST(NbtNamedRoot, NamelessTagsStayNameless) {
    // "0a 00" is an empty compound, not the start of a named one.
    EXPECT_EQ(print(read_ok(Bytes().tag(Tag::compound).tag(Tag::end).str()).root()), "{}");
    // Read as named, these bytes spend "ab" on the root's name and leave nothing for the string
    // itself, so the named reading at the end of the test fails.
    const std::string nameless = Bytes().tag(Tag::string).string("ab").str();
    EXPECT_EQ(print(read_ok(nameless).root()), R"("ab")");
    EXPECT_EQ(print(std::get<tree::Document>(nbt::read(nameless, nbt::Root::nameless)).root()),
              R"("ab")");
    EXPECT_TRUE(std::holds_alternative<nbt::Error>(nbt::read(nameless, nbt::Root::named)));
}

TEST(NbtDepth, FiveHundredTwelveLevelsRead) {
    // The root holds one member, counted as a key and a value, hence 2; the list on the next line
    // has no keys and counts 1.
    EXPECT_EQ(read_ok(nested_compounds(512)).root().size(), 2u);
    EXPECT_EQ(read_ok(nested_lists(512)).root().size(), 1u);
    // Arrays hold numbers only and do not count as a level.
    std::string deepest = nested_compounds(512);
    // The last 512 bytes are the end tags, so inserting before them puts the array inside the
    // innermost compound, at level 512. If arrays counted as a level, this would be the 513th and
    // the read would fail.
    deepest.insert(deepest.size() - 512, Bytes().member(Tag::byte_array, "").i32(1).u8(7).str());
    EXPECT_NE(print(read_ok(deepest).root()).find(R"({"":[B;7b]})"), std::string::npos);
}

// Cuts the sample at every length from 0 to one byte short of the whole, so each kind of value in
// it is broken at each of its bytes.
TEST(NbtTruncation, EveryCutIsAnErrorInsideTheInput) {
    // The whole sample must read first; otherwise the cuts could fail for some other reason and
    // prove nothing.
    ASSERT_EQ(read_error(truncation_sample), "<accepted>");
    for (std::size_t cut = 0; cut < truncation_sample.size(); ++cut) {
        const std::string message = read_error(truncation_sample.substr(0, cut));
        const std::size_t at = message.rfind(" at byte ");
        ASSERT_NE(at, std::string::npos) << "cut " << cut << ": " << message;
        const std::string what = message.substr(0, at);
        // Cutting may cause just these two errors. Another message, such as a bad tag type or bad
        // UTF-8, would mean the reader had interpreted bytes before checking that they were there.
        EXPECT_TRUE(what == "unexpected end of input" || what.ends_with("runs past the end"))
            << "cut " << cut << ": " << message;
        // Skips the nine characters of " at byte " to reach the number. An offset equal to cut is
        // allowed, since it marks the end of the shortened input.
        EXPECT_LE(std::stoul(message.substr(at + 9)), cut) << message;
    }
}

// ---- Against the SNBT reader ----

struct SnbtCase {
    // Source text for snbt::parse, which may use forms that binary NBT cannot hold directly, such
    // as lists of mixed types.
    std::string snbt;
    std::string printed;  // after the game's binary form and back
};

class NbtFromSnbt : public ::testing::TestWithParam<SnbtCase> {};

// Goes from SNBT to a tree, through the test encoder to bytes, and through nbt::read to a second
// tree. What is printed therefore shows the changes made by the binary form, not the spelling of
// the source.
TEST_P(NbtFromSnbt, ReadsWhatTheGameWrites) {
    auto parsed = snbt::parse(GetParam().snbt);
    ASSERT_TRUE(std::holds_alternative<tree::Document>(parsed));
    Bytes bytes;
    // Fatal on failure, since the bytes would then be incomplete and the comparison below would
    // mean nothing.
    ASSERT_TRUE(nbt_testing::Encoder::encode(std::get<tree::Document>(parsed).root(), bytes));
    EXPECT_EQ(print(read_ok(bytes.str()).root()), GetParam().printed);
}

// The binary form has no boolean, so true comes back as 1b, and 2f is printed as 2.0f. In the
// mixed list {text:"b"} stays as it is, but {"":2b} gets a second layer, so that unwrapping once
// gives back the original compound. The escaped NUL travels as C0 80 and is printed as \x00.
INSTANTIATE_TEST_SUITE_P(
    Table, NbtFromSnbt,
    ::testing::Values(
        SnbtCase{R"({text:"[Font]",color:"dark_red",bold:true})",
                 R"({text:"[Font]",color:"dark_red",bold:1b})"},
        SnbtCase{R"({translate:"chat.type.text",with:["a",'b']})",
                 R"({translate:"chat.type.text",with:["a","b"]})"},
        // Mixed lists come back as compounds wrapping what is not one already.
        SnbtCase{R"(["a",{text:"b"},1b,{"":2b}])", R"([{"":"a"},{text:"b"},{"":1b},{"":{"":2b}}])"},
        SnbtCase{"{id:[I;1,-2,3,4],f:[1.5f,2f],nested:[[1,2],[3s]],empty:[],n:\"\\u0000\"}",
                 "{id:[I;1,-2,3,4],f:[1.5f,2.0f],nested:[[1,2],[3s]],empty:[],n:\"\\x00\"}"}));

}  // namespace
}  // namespace vorlet
