/*
 * Checks a string table by itself, then language files read from JSON into a Language or a
 * ParseError, then the splitting of a translation pattern into text and argument pieces. The file
 * errors and the patterns are tables of cases run through one parameterised body each, so a new
 * rule there mostly needs a new row. Error messages are compared whole, line and column included.
 * Patterns go through pieces(), which drains the parser and gives nullopt when Pattern::parse
 * refuses the pattern.
 */
#include "read/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace vorlet {

// Lets GoogleTest print the pieces of a failed comparison. It stands outside the unnamed namespace
// because argument-dependent lookup from inside the library would not find it there.
std::ostream& operator<<(std::ostream& os, const PatternPiece& p) {
    if (p.argument) return os << "arg " << *p.argument;
    return os << '"' << p.text << '"';
}

namespace {

using namespace std::string_literals;

// ---- The table ----

TEST(StringTable, RepeatedKeysKeepTheirFirstPlaceAndLastValue) {
    // Four entries with three keys: the second "b" changes the value at index 0 to "3" and takes
    // no place of its own, so the empty key lands at index 2.
    const std::vector<StringTable::Entry> entries{
        {"b", "1"}, {"a", "2"}, {"b", "3"}, {"", "empty"}};
    const StringTable t(entries);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.find("b"), "3");
    EXPECT_EQ(t.find("a"), "2");
    EXPECT_EQ(t.find(""), "empty");
    EXPECT_EQ(t.find("c"), std::nullopt);
    EXPECT_EQ(t.entry(0).key, "b");
    EXPECT_EQ(t.entry(0).value, "3");
    EXPECT_EQ(t.entry(2).key, "");
}

TEST(StringTable, FindsEveryKeyOfALargeTable) {
    // Keys that share long prefixes and differ in one byte, NUL included.
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i) keys.push_back("death.attack." + std::to_string(i));
    // The s suffix keeps the bytes after the NUL. Without it both keys would be cut to "nul" and
    // become one key.
    keys.push_back("nul\0a"s);
    keys.push_back("nul\0b"s);
    std::vector<std::string> values;
    for (const std::string& k : keys) values.push_back(k + "!");
    std::vector<StringTable::Entry> entries;
    for (std::size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], values[i]});
    const StringTable t(entries);
    ASSERT_EQ(t.size(), keys.size());
    for (const std::string& k : keys) EXPECT_EQ(t.find(k), k + "!");
    // Misses that come close: 5000 is one past the last number made, and "nul" is the part of two
    // stored keys before their NUL.
    EXPECT_EQ(t.find("death.attack.5000"), std::nullopt);
    EXPECT_EQ(t.find("nul"), std::nullopt);
}

TEST(StringTable, CopiesOwnTheirTextAndCompareAsMaps) {
    std::string key = "k", value = "v";
    const std::vector<StringTable::Entry> one{{key, value}, {"x", "y"}};
    const std::vector<StringTable::Entry> other{{"x", "y"}, {"k", "v"}};
    const StringTable a(one);
    // Overwrites the strings the table was built from, before the copy is made. A table that
    // merely pointed at them would now give "?" for its first entry.
    key = "?", value = "?";
    const StringTable copy = a;
    EXPECT_EQ(copy.find("k"), "v");
    // The same pairs in the other order are equal; a different value or a missing key is not.
    EXPECT_EQ(a, StringTable(other));
    EXPECT_NE(a, StringTable(std::vector<StringTable::Entry>{{"x", "y"}, {"k", "w"}}));
    EXPECT_NE(a, StringTable(std::vector<StringTable::Entry>{{"x", "y"}}));
    EXPECT_EQ(StringTable{}.find(""), std::nullopt);
    EXPECT_EQ(StringTable{}, StringTable(std::vector<StringTable::Entry>{}));
}

// ---- Language files ----

TEST(LanguageFile, ReadsAFlatObjectOfStrings) {
    auto read = Language::from_json(R"({"chat.type.text": "<%s> %s", "a\u00e9": "\u00a7cX",)"
                                    R"( "chat.type.text": "last"})");
    // The streamed message is evaluated just when the assertion fails. That matters, as
    // std::get<ParseError> throws when the variant holds a Language.
    ASSERT_TRUE(std::holds_alternative<Language>(read)) << std::get<ParseError>(read).message;
    const Language& lang = std::get<Language>(read);
    EXPECT_EQ(lang.size(), 2u);
    EXPECT_EQ(lang.find("chat.type.text"), "last");
    // The literal is split because a hex escape takes in all hex digits that follow, and the c of
    // "cX" is one.
    EXPECT_EQ(lang.find("a\xC3\xA9"),
              "\xC2\xA7"
              "cX");
    EXPECT_TRUE(std::holds_alternative<Language>(Language::from_json("{}")));
}

TEST(LanguageFile, ReadsJsonAsTheGame) {
    // A lone surrogate escape is U+FFFD, in keys and values; a number is no pattern still.
    auto read = Language::from_json(R"({"k\udc00": "\ud800x", "n": "1e999"})");
    ASSERT_TRUE(std::holds_alternative<Language>(read)) << std::get<ParseError>(read).message;
    EXPECT_EQ(std::get<Language>(read).find("k\xEF\xBF\xBD"), "\xEF\xBF\xBDx");
}

struct FileErrorCase {
    std::string text;
    std::string message;
};

class LanguageFileErrors : public ::testing::TestWithParam<FileErrorCase> {};

TEST_P(LanguageFileErrors, NameThePlace) {
    auto read = Language::from_json(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(read));
    EXPECT_EQ(std::get<ParseError>(read).message, GetParam().message);
}

// A value of the wrong kind is reported at its first character, counting from 1. In the row with
// two accented or symbol characters as key, the number is the eighth character but the eleventh
// byte, and column 8 is expected. The row with escaped quotes and braces inside strings checks
// that these do not shift the place.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageFileErrors,
    ::testing::Values(
        // The JSON reader's own errors.
        FileErrorCase{"", "EOF while parsing a value at line 1 column 0"},
        FileErrorCase{R"({"a":"b",})", "trailing comma at line 1 column 10"},
        // Well-formed JSON that is no language file.
        FileErrorCase{"  [\"a\"]", "expected an object at line 1 column 3"},
        FileErrorCase{"\"a\"", "expected an object at line 1 column 1"},
        FileErrorCase{"{\"a\": \"x\",\n  \"b\" :  5}", "expected a string at line 2 column 10"},
        FileErrorCase{R"({"q\"}":"\"}\\","c":null})", "expected a string at line 1 column 21"},
        FileErrorCase{R"({"a":{"b":"c"}})", "expected a string at line 1 column 6"},
        FileErrorCase{R"({"a":["x"]})", "expected a string at line 1 column 6"},
        FileErrorCase{R"({"n": 1e999999999})", "expected a string at line 1 column 7"},
        // Columns count characters.
        FileErrorCase{"{\"\xC3\xA9\xE2\x82\xAC\": 1}", "expected a string at line 1 column 8"},
        FileErrorCase{"{\"\xF0\x9F\x98\x80\" 1}", "expected `:` at line 1 column 6"}));

// ---- Patterns ----

// The pieces of a pattern, or nullopt when the game shows it as plain text.
std::optional<std::vector<PatternPiece>> pieces(std::string_view pattern, std::size_t arguments) {
    // parse gets the argument count, so a reference past the last argument is refused here, before
    // a single piece is handed out.
    std::optional<Pattern> p = Pattern::parse(pattern, arguments);
    if (!p) return std::nullopt;
    // An empty vector is a valid pattern without pieces, as for "", and is not the same as
    // nullopt.
    std::vector<PatternPiece> out;
    while (std::optional<PatternPiece> piece = p->next()) out.push_back(*piece);
    return out;
}

PatternPiece lit(std::string_view text) {
    return {text, std::nullopt};
}
// Counts from 0, while patterns count from 1: "%1$s" is arg(0).
PatternPiece arg(std::size_t index) {
    return {{}, index};
}

struct PatternCase {
    std::string pattern;
    std::size_t arguments;
    std::optional<std::vector<PatternPiece>> pieces;
};

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, SplitAsTheGameDoes) {
    EXPECT_EQ(pieces(GetParam().pattern, GetParam().arguments), GetParam().pieces)
        << GetParam().pattern;
}

using Pieces = std::vector<PatternPiece>;

// "%%" gives a "%" piece of its own that is not joined to the text beside it, so "100%%" is two
// pieces. Plain "%s" counts by itself: in "%2$s %s %s" the pieces are arguments 1, 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Valid, Patterns,
    ::testing::Values(
        PatternCase{"", 0, Pieces{}}, PatternCase{"Hello, world!", 3, Pieces{lit("Hello, world!")}},
        PatternCase{"<%s> %s", 2, Pieces{lit("<"), arg(0), lit("> "), arg(1)}},
        PatternCase{"%1$s was slain by %2$s using %3$s", 3,
                    Pieces{arg(0), lit(" was slain by "), arg(1), lit(" using "), arg(2)}},
        // The game's own test entries: "%N$s" leaves the order of "%s" alone.
        PatternCase{
            "Prefix, %s%2$s again %s and %1$s lastly %s and also %1$s again!", 3,
            Pieces{lit("Prefix, "), arg(0), arg(1), lit(" again "), arg(1), lit(" and "), arg(0),
                   lit(" lastly "), arg(2), lit(" and also "), arg(0), lit(" again!")}},
        PatternCase{"%%s %%%s %%%%s %%%%%s", 2,
                    Pieces{lit("%"), lit("s "), lit("%"), arg(0), lit(" "), lit("%"), lit("%"),
                           lit("s "), lit("%"), lit("%"), arg(1)}},
        PatternCase{"100%%", 0, Pieces{lit("100"), lit("%")}},
        PatternCase{"%2$s %s %s", 2, Pieces{arg(1), lit(" "), arg(0), lit(" "), arg(1)}},
        PatternCase{"%00001$s", 1, Pieces{arg(0)}}, PatternCase{"%s", 100000, Pieces{arg(0)}}));

// One bad specifier makes the whole pattern plain text: "%s %s" with one argument gives nullopt,
// not its first half. Numbering starts at 1, so "%0$s" names no argument, and the very long number
// must not wrap round to a valid index.
INSTANTIATE_TEST_SUITE_P(
    ShownAsText, Patterns,
    ::testing::Values(PatternCase{"hi %", 1, std::nullopt},  // the game's own test entries
                      PatternCase{"hi %  s", 1, std::nullopt},
                      PatternCase{"Selected suggestion %d out of %d: %s", 3, std::nullopt},
                      PatternCase{"%S", 1, std::nullopt}, PatternCase{"%", 0, std::nullopt},
                      PatternCase{"%s", 0, std::nullopt}, PatternCase{"%s %s", 1, std::nullopt},
                      PatternCase{"%1$s", 0, std::nullopt}, PatternCase{"%0$s", 1, std::nullopt},
                      PatternCase{"%2$s", 1, std::nullopt},
                      PatternCase{"%999999$s", 2, std::nullopt},
                      PatternCase{"%99999999999999999999999999$s", 1, std::nullopt},
                      PatternCase{"%1$", 1, std::nullopt}, PatternCase{"%1$d", 1, std::nullopt},
                      PatternCase{"%1$%", 1, std::nullopt}, PatternCase{"%1s", 1, std::nullopt},
                      PatternCase{"%$s", 1, std::nullopt},
                      PatternCase{"%\xEF\xBC\x91$s", 1, std::nullopt}));  // fullwidth digit

}  // namespace
}  // namespace vorlet
