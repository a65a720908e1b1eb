#include "read/game_reading.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <variant>
#include <vector>

#include "describe.h"
#include "nbt_testing.h"
#include "text_testing.h"
#include "tree/json.h"
#include "tree/snbt.h"

namespace vorlet {
namespace {

using testing::describe;
using testing::repeat;
using testing::Row;
using Rows = std::vector<Row>;

// Entries of the game's English table (1.19.2), as minecraft-data ships them.
const Language& english() {
    static const Language table(std::vector<StringTable::Entry>{
        {"chat.type.text", "<%s> %s"},
        {"chat.type.announcement", "[%s] %s"},
        {"chat.type.admin", "[%s: %s]"},
        {"chat.square_brackets", "[%s]"},
        {"multiplayer.player.joined", "%s joined the game"},
        {"multiplayer.player.joined.renamed", "%s (formerly known as %s) joined the game"},
        {"death.attack.player", "%1$s was slain by %2$s"},
        {"death.attack.player.item", "%1$s was slain by %2$s using %3$s"},
        {"death.attack.mob", "%1$s was slain by %2$s"},
        {"death.attack.fall", "%1$s hit the ground too hard"},
        {"commands.kill.success.single", "Killed %s"},
        {"entity.minecraft.zombie", "Zombie"},
        {"key.jump", "Jump"},
        {"translation.test.complex",
         "Prefix, %s%2$s again %s and %1$s lastly %s and also %1$s again!"},
        {"translation.test.escape", "%%s %%%s %%%%s %%%%%s"},
        {"translation.test.invalid", "hi %"},
        {"translation.test.invalid2", "hi %  s"},
        {"narration.suggestion", "Selected suggestion %d out of %d: %s"},
    });
    return table;
}

const Keybinds& keys() {
    static const Keybinds table(std::vector<StringTable::Entry>{{"key.jump", "Space"}});
    return table;
}

// The spans of `json`.
Rows read(std::string_view json, const ReadOptions& options) {
    auto result = read_json(json, options);
    if (auto* error = std::get_if<ReadError>(&result)) {
        ADD_FAILURE() << json << ": " << error->message;
        return {};
    }
    return describe(std::get<Vorlet>(result));
}

struct GameCase {
    std::string json;
    Rows rows;
};

class WithLanguage : public ::testing::TestWithParam<GameCase> {};
class WithoutTables : public ::testing::TestWithParam<GameCase> {};

TEST_P(WithLanguage, Read) {
    EXPECT_EQ(read(GetParam().json, {&english(), nullptr}), GetParam().rows) << GetParam().json;
}

TEST_P(WithoutTables, Read) {
    EXPECT_EQ(read(GetParam().json, {}), GetParam().rows) << GetParam().json;
}

// What servers send, with the game's own patterns.
INSTANTIATE_TEST_SUITE_P(
    RealTexts, WithLanguage,
    ::testing::Values(
        GameCase{
            R"({"translate":"chat.type.text","with":[{"text":"Steve","insertion":"Steve",)"
            R"("clickEvent":{"action":"suggest_command","value":"/tell Steve "},)"
            R"("hoverEvent":{"action":"show_entity","contents":{"type":"minecraft:player",)"
            R"("id":"f84c6a79-0a4e-45e0-879b-cd49ebd4c4e2","name":{"text":"Steve"}}}},"hello"]})",
            {{"<Steve> hello", "", ""}}},
        GameCase{R"({"translate":"multiplayer.player.joined","color":"yellow","with":["Steve"]})",
                 {{"Steve joined the game", "yellow", ""}}},
        GameCase{
            R"({"translate":"multiplayer.player.joined.renamed","color":"yellow",)"
            R"("with":[{"text":"Alex","color":"aqua"},"Steve"]})",
            {{"Alex", "aqua", ""}, {" (formerly known as Steve) joined the game", "yellow", ""}}},
        GameCase{R"({"translate":"death.attack.fall","with":[{"text":"Steve"}]})",
                 {{"Steve hit the ground too hard", "", ""}}},
        GameCase{R"({"translate":"death.attack.mob","with":[{"text":"Steve"},)"
                 R"({"translate":"entity.minecraft.zombie","hoverEvent":{"action":"show_entity",)"
                 R"("contents":{"type":"minecraft:zombie","id":"0-0-0-0-1"}}}]})",
                 {{"Steve was slain by Zombie", "", ""}}},
        // A named sword: the item's name in square brackets, in its rarity's colour.
        GameCase{
            R"({"translate":"death.attack.player.item","with":[{"text":"Alex"},{"text":"Steve"},)"
            R"({"translate":"chat.square_brackets","color":"white","hoverEvent":{"action":)"
            R"("show_item","contents":{"id":"minecraft:diamond_sword","count":1}},)"
            R"("with":[{"text":"","italic":true,"extra":[{"text":"Excalibur"}]}]}]})",
            {{"Alex was slain by Steve using ", "", ""},
             {"[", "white", ""},
             {"Excalibur", "white", "i"},
             {"]", "white", ""}}},
        // Command feedback to operators, with a translated argument inside an argument.
        GameCase{R"({"translate":"chat.type.admin","color":"gray","italic":true,"with":["Steve",)"
                 R"({"translate":"commands.kill.success.single","with":[)"
                 R"({"translate":"entity.minecraft.zombie"}]}]})",
                 {{"[Steve: Killed Zombie]", "gray", "i"}}},
        GameCase{
            R"({"translate":"chat.type.announcement","with":["Server","Restart in §c5§r minutes"]})",
            {{"[Server] Restart in ", "", ""}, {"5", "red", ""}, {" minutes", "", ""}}},
        // The game's own test entries.
        GameCase{R"({"translate":"translation.test.complex","with":["a","b","c"]})",
                 {{"Prefix, ab again b and a lastly c and also a again!", "", ""}}},
        GameCase{R"({"translate":"translation.test.escape","with":["a","b"]})",
                 {{"%s %a %%s %%b", "", ""}}},
        GameCase{R"({"translate":"translation.test.invalid","with":["a"]})", {{"hi %", "", ""}}},
        GameCase{R"({"translate":"translation.test.invalid2","with":["a"]})",
                 {{"hi %  s", "", ""}}},
        GameCase{R"({"translate":"narration.suggestion","with":[1,2,"x"]})",
                 {{"Selected suggestion %d out of %d: %s", "", ""}}}));

INSTANTIATE_TEST_SUITE_P(
    Translation, WithLanguage,
    ::testing::Values(
        // Each argument in its own look inside the component's.
        GameCase{
            R"({"translate":"death.attack.player","color":"red","underlined":true,)"
            R"("with":[{"text":"Alex","color":"aqua","bold":true},{"text":"Steve","underlined":false}],)"
            R"("extra":["!"]})",
            {{"Alex", "aqua", "bu"},
             {" was slain by ", "red", "u"},
             {"Steve", "red", ""},
             {"!", "red", "u"}}},
        GameCase{R"({"translate":"chat.type.text","with":[["a",{"text":"b","bold":true}],1.50]})",
                 {{"<a", "", ""}, {"b", "", "b"}, {"> 1.50", "", ""}}},
        // The language wins over "fallback"; the fallback over the key.
        GameCase{R"({"translate":"chat.square_brackets","fallback":"{%s}","with":["x"]})",
                 {{"[x]", "", ""}}},
        GameCase{R"({"translate":"my.key","fallback":"{%s}","with":["x"]})", {{"{x}", "", ""}}},
        GameCase{R"({"translate":"my.key","fallback":null})", {{"my.key", "", ""}}},
        GameCase{R"({"translate":"%s and %s","with":["a","b"]})", {{"a and b", "", ""}}},
        // Too few arguments, or a number past them: the pattern as text, cheaply.
        GameCase{R"({"translate":"chat.type.text","with":["a"]})", {{"<%s> %s", "", ""}}},
        GameCase{R"({"translate":"%999999$s","with":["a"]})", {{"%999999$s", "", ""}}},
        GameCase{R"({"translate":"chat.type.text","with":"ab"})", {{"<%s> %s", "", ""}}},
        // Codes: each pattern piece alone, and the pattern text of a bad pattern too.
        GameCase{R"({"translate":"§c%s says §lhi","with":["Steve"]})",
                 {{"Steve says ", "", ""}, {"hi", "", "b"}}},
        GameCase{R"({"translate":"§chi %"})", {{"hi %", "red", ""}}},
        GameCase{R"({"translate":"a§%%"})", {{"a%", "", ""}}},
        // A keybind: from the keybinds, else its name translated.
        GameCase{R"({"keybind":"key.jump"})", {{"Jump", "", ""}}},
        GameCase{R"({"keybind":"key.unknown%"})", {{"key.unknown%", "", ""}}}));

INSTANTIATE_TEST_SUITE_P(
    Contents, WithoutTables,
    ::testing::Values(
        GameCase{R"({"translate":"chat.type.text","with":["Steve","hi"]})",
                 {{"chat.type.text", "", ""}}},
        GameCase{R"({"translate":"<%s> %s","with":["Steve","hi"]})", {{"<Steve> hi", "", ""}}},
        GameCase{R"({"translate":"","with":["a"]})", {}},
        GameCase{R"({"keybind":"key.jump"})", {{"key.jump", "", ""}}},
        GameCase{R"({"score":{"name":"Steve","objective":"kills","value":"12"}})",
                 {{"12", "", ""}}},
        GameCase{R"({"score":{"name":"Steve","objective":"kills"},"extra":["!"]})",
                 {{"!", "", ""}}},
        GameCase{R"({"selector":"@p","color":"gold"})", {{"@p", "gold", ""}}},
        GameCase{R"({"nbt":"Inventory[0].id","entity":"@s","interpret":true})",
                 {{"Inventory[0].id", "", ""}}},
        // The first content present wins, whatever the order of the members.
        GameCase{R"({"keybind":"k","translate":"t","text":"x"})", {{"x", "", ""}}},
        GameCase{R"({"nbt":"n","keybind":"k","translate":"t"})", {{"t", "", ""}}},
        GameCase{R"({"selector":"@a","score":{"value":"v"},"keybind":"k"})", {{"k", "", ""}}},
        GameCase{R"({"nbt":"n","selector":"@a","score":{"value":"v"}})", {{"v", "", ""}}},
        GameCase{R"({"nbt":"n","selector":"@a"})", {{"@a", "", ""}}},
        // A member of a type that holds no text counts as absent.
        GameCase{R"({"text":null,"translate":{},"keybind":[],"score":"s","selector":"@a"})",
                 {{"@a", "", ""}}},
        GameCase{R"({"text":"","translate":"t"})", {}}));

INSTANTIATE_TEST_SUITE_P(
    Values, WithoutTables,
    ::testing::Values(
        // Numbers keep their digits, as Gson prints them; booleans are words.
        GameCase{"42", {{"42", "", ""}}}, GameCase{"-0", {{"-0", "", ""}}},
        GameCase{"1.50", {{"1.50", "", ""}}}, GameCase{"1e2", {{"1e2", "", ""}}},
        GameCase{"true", {{"true", "", ""}}}, GameCase{"null", {}},
        GameCase{R"({"text":5,"bold":true})", {{"5", "", "b"}}},
        GameCase{R"({"text":false})", {{"false", "", ""}}},
        GameCase{R"(["a",{"text":"b","color":"red"},"c"])",
                 {{"a", "", ""}, {"b", "red", ""}, {"c", "", ""}}},
        // An array is its first element; the rest follow its "extra" and inherit its look.
        GameCase{R"([{"text":"a","color":"red","extra":[{"text":"x","color":"blue"}]},"b",)"
                 R"({"text":"c","bold":true}])",
                 {{"a", "red", ""}, {"x", "blue", ""}, {"b", "red", ""}, {"c", "red", "b"}}},
        GameCase{R"([[{"text":"a","color":"red"},"b"],"c"])", {{"abc", "red", ""}}},
        GameCase{R"({"color":"gold","extra":[[{"text":"a","italic":true},"b"],"c"]})",
                 {{"ab", "gold", "i"}, {"c", "gold", ""}}},
        GameCase{R"([[],"b",[]])", {{"b", "", ""}}}, GameCase{"[]", {}},
        GameCase{R"([null,"b"])", {{"b", "", ""}}}));

INSTANTIATE_TEST_SUITE_P(
    Looks, WithoutTables,
    ::testing::Values(
        // Names exactly as the game writes them; "#" and up to FFFFFF in Java's integer syntax.
        GameCase{
            R"({"color":"red","extra":[{"text":"a","color":"GOLD"},{"text":"b","color":"dark_grey"},)"
            R"({"text":"c","color":"reset"},{"text":"d","color":""},{"text":"e","color":1},)"
            R"({"text":"f","color":"#-1"},{"text":"g","color":"#1000000"},{"text":"h","color":"#"},)"
            R"({"text":"i","color":"ff8800"},{"text":"j","color":"#ff 00"}]})",
            {{"abcdefghij", "red", ""}}},
        GameCase{R"([{"text":"a","color":"#FFEFD5"},{"text":"b","color":"#fff"},)"
                 R"({"text":"c","color":"#+ff"},{"text":"d","color":"#-0"},)"
                 R"({"text":"e","color":"#0000000000aa00"},{"text":"f","color":"light_purple"}])",
                 {{"a", "#FFEFD5", ""},
                  {"b", "#000FFF", ""},
                  {"c", "#0000FF", ""},
                  {"d", "#000000", ""},
                  {"e", "#00AA00", ""},
                  {"f", "light_purple", ""}}},
        // Flags from booleans and numbers (by the low byte of the integer part, as NBT's);
        // an explicit false clears an inherited true.
        GameCase{R"({"bold":true,"extra":[{"text":"x","bold":"false"},{"text":"y","bold":1},)"
                 R"({"text":"z","bold":false}]})",
                 {{"xy", "", "b"}, {"z", "", ""}}},
        GameCase{R"({"bold":true,"extra":[{"text":"a","bold":0},{"text":"b","bold":256},)"
                 R"({"text":"c","italic":1.5},{"text":"d","italic":0.5},)"
                 R"({"text":"e","underlined":-1},{"text":"f","bold":1e999999999}]})",
                 {{"ab", "", ""}, {"c", "", "bi"}, {"d", "", "b"}, {"e", "", "bu"}, {"f", "", ""}}},
        // "#" and digits as Java's Character.digit reads them: fullwidth and other decimal
        // digits of the Basic Multilingual Plane, fullwidth letters; no digit beyond it.
        GameCase{"{\"extra\":[{\"text\":\"a\",\"color\":\"#\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\"},"
                 "{\"text\":\"b\",\"color\":\"#\xD9\xA1\xD9\xA0\xEF\xBC\xA6\xEF\xBD\x86\"},"
                 "{\"text\":\"c\",\"color\":\"#\xF0\x9D\x9F\x8F\"},"
                 "{\"text\":\"d\",\"color\":\"#\xEF\xBC\xA7\"}]}",
                 {{"a", "#000123", ""}, {"b", "#0010FF", ""}, {"cd", "", ""}}},
        GameCase{R"({"text":"all","bold":true,"italic":true,"underlined":true,)"
                 R"("strikethrough":true,"obfuscated":true})",
                 {{"all", "", "biuso"}}},
        // Members the reading does not show.
        GameCase{R"({"text":"a","shadow_color":-1,"font":"minecraft:uniform","insertion":"a",)"
                 R"("clickEvent":{"action":"open_url","value":"https://example.com"},)"
                 R"("click_event":{"action":"run_command","command":"/help"},)"
                 R"("hoverEvent":{"action":"show_text","contents":"x"},)"
                 R"("hover_event":{"action":"show_text","value":{"text":"y","color":"red"}}})",
                 {{"a", "", ""}}},
        // "§" codes: a colour ends the component's decorations too; "§r" returns to its look.
        GameCase{R"({"text":"§cRed §lbold","italic":true})",
                 {{"Red ", "red", ""}, {"bold", "red", "b"}}},
        GameCase{R"({"text":"a§lb§rc","color":"blue","extra":["§nd"]})",
                 {{"a", "blue", ""}, {"b", "blue", "b"}, {"c", "blue", ""}, {"d", "blue", "u"}}},
        GameCase{R"({"text":"§6gold","extra":["plain"]})",
                 {{"gold", "gold", ""}, {"plain", "", ""}}},
        GameCase{R"("§x§f§f§e§f§d§5Kittens!")", {{"Kittens!", "dark_purple", ""}}},
        GameCase{R"("\u00a7cX§")", {{"X", "red", ""}}}));

TEST(ReadJson, Keybinds) {
    const ReadOptions both{&english(), &keys()};
    EXPECT_EQ(read(R"({"keybind":"key.jump","color":"gold"})", both),
              (Rows{{"Space", "gold", ""}}));
    EXPECT_EQ(read(R"({"keybind":"key.sneak"})", both), (Rows{{"key.sneak", "", ""}}));
    EXPECT_EQ(read(R"({"keybind":"key.jump"})", {nullptr, &keys()}), (Rows{{"Space", "", ""}}));
}

TEST(ReadJson, ErrorsAreTheReadersWithItsPrefix) {
    auto bad = read_json("[1 2]");
    ASSERT_TRUE(std::holds_alternative<ReadError>(bad));
    EXPECT_EQ(std::get<ReadError>(bad).message,
              "invalid JSON: expected `,` or `]` at line 1 column 4");
    auto deep = read_json(repeat("[", 128));
    ASSERT_TRUE(std::holds_alternative<ReadError>(deep));
    EXPECT_EQ(std::get<ReadError>(deep).message,
              "invalid JSON: recursion limit exceeded at line 1 column 128");
}

// 127 levels, the most the reader allows, of every kind of nesting.
std::vector<std::string> deepest_texts() {
    std::string translated;
    for (int i = 0; i < 42; ++i) translated += R"({"translate":"<%s>","with":[)";
    translated += R"("x")";
    for (int i = 0; i < 42; ++i) translated += "]}";
    std::string extra;
    for (int i = 0; i < 63; ++i) extra += R"({"color":"red","extra":[)";
    extra += R"("deep")";
    for (int i = 0; i < 63; ++i) extra += "]}";
    return {repeat("[", 126) + R"({"text":"a"})" + repeat("]", 126), translated, extra};
}

TEST(ReadJson, DeepestNestingReadsOnASmallStack) {
    // The walk keeps its work on the heap: a 64 KiB thread stack is plenty.
    struct Job {
        std::vector<std::vector<Row>> results;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        for (const std::string& text : deepest_texts()) {
            auto result = read_json(text);
            static_cast<Job*>(p)->results.push_back(std::holds_alternative<Vorlet>(result)
                                                        ? describe(std::get<Vorlet>(result))
                                                        : Rows{{"error", "", ""}});
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(job.results.size(), 3u);
    EXPECT_EQ(job.results[0], (Rows{{"a", "", ""}}));
    EXPECT_EQ(job.results[1], (Rows{{repeat("<", 42) + "x" + repeat(">", 42), "", ""}}));
    EXPECT_EQ(job.results[2], (Rows{{"deep", "red", ""}}));
}

TEST(ReadJson, HugeArgumentListsCostTheirSize) {
    const std::size_t n = 100000;
    std::string with = R"("a")";
    for (std::size_t i = 1; i < n; ++i) with += R"(,"a")";
    // One placeholder among many arguments, and one for each.
    EXPECT_EQ(read(R"({"translate":"[%s]","with":[)" + with + "]}", {}), (Rows{{"[a]", "", ""}}));
    const Rows all =
        read(R"({"translate":")" + repeat("%s", n) + R"(","with":[)" + with + "]}", {});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].text, std::string(n, 'a'));
    // Arguments past the last one make the pattern text.
    EXPECT_EQ(read(R"({"translate":"%100001$s","with":[)" + with + "]}", {}),
              (Rows{{"%100001$s", "", ""}}));
}

TEST(ReadJson, RepeatedArgumentsStopAtTheBudget) {
    // Each level shows its argument four times: 4^40 copies of "x" from a kilobyte of JSON.
    std::string bomb;
    for (int i = 0; i < 40; ++i) bomb += R"({"translate":"%1$s%1$s%1$s%1$s","with":[)";
    bomb += R"("x")";
    for (int i = 0; i < 40; ++i) bomb += "]}";
    auto result = read_json(bomb);
    ASSERT_TRUE(std::holds_alternative<ReadError>(result));
    EXPECT_EQ(std::get<ReadError>(result).message, budget_message);

    // The same through a language table's pattern, and with repeats in "extra" of arguments.
    const Language lang(std::vector<StringTable::Entry>{{"r", "%1$s%1$s"}});
    std::string nested;
    for (int i = 0; i < 30; ++i) nested += R"({"translate":"r","with":[{"text":"","extra":[)";
    nested += R"("x")";
    for (int i = 0; i < 30; ++i) nested += "]}]}";
    auto language_result = read_json(nested, {&lang, nullptr});
    ASSERT_TRUE(std::holds_alternative<ReadError>(language_result));
    EXPECT_EQ(std::get<ReadError>(language_result).message, budget_message);

    // Repeats are charged for the members they read, not only for the text they show.
    std::string wide = R"({"text":"")";
    for (int i = 0; i < 20000; ++i) wide += R"(,"m)" + std::to_string(i) + R"(":0)";
    wide += "}";
    std::string members;
    for (int i = 0; i < 6; ++i) members += R"({"translate":"%1$s%1$s%1$s%1$s","with":[)";
    members += wide;
    for (int i = 0; i < 6; ++i) members += "]}";
    auto member_result = read_json(members);
    ASSERT_TRUE(std::holds_alternative<ReadError>(member_result));
    EXPECT_EQ(std::get<ReadError>(member_result).message, budget_message);

    // Moderate repetition stays well inside: 4^8 copies.
    std::string small;
    for (int i = 0; i < 8; ++i) small += R"({"translate":"%1$s%1$s%1$s%1$s","with":[)";
    small += R"("x")";
    for (int i = 0; i < 8; ++i) small += "]}";
    EXPECT_EQ(read(small, {}), (Rows{{std::string(1 << 16, 'x'), "", ""}}));
}

// Every character a read gives, from any source, is charged to max_chars.
TEST(ReadJson, OutputStopsAtMaxChars) {
    const Language lang(std::vector<StringTable::Entry>{{"k", repeat("x", 1000)}, {"w", "%s%s"}});
    const ReadOptions options{&lang, &keys(), 3000};
    auto outcome = [&](const std::string& json, std::size_t max_chars) {
        ReadOptions o = options;
        o.max_chars = max_chars;
        auto result = read_json(json, o);
        if (auto* error = std::get_if<ReadError>(&result)) return error->message;
        return std::to_string(std::get<Vorlet>(result).text().size());
    };
    const std::string three = R"([{"translate":"k"},{"translate":"k"},{"translate":"k"}])";
    EXPECT_EQ(outcome(three, 3000), "3000");
    EXPECT_EQ(outcome(three, 2999), output_budget_message(2999));
    EXPECT_EQ(output_budget_message(2999),
              "component too large: its text passes max_chars=2999 characters");
    // Characters, not bytes: a thousand "é" are 2000 bytes.
    EXPECT_EQ(outcome('"' + repeat("\xC3\xA9", 1000) + '"', 1000), "2000");
    EXPECT_EQ(outcome('"' + repeat("\xC3\xA9", 1000) + '"', 999), output_budget_message(999));
    // Arguments, keybinds and the codes a pattern holds: what is shown counts, codes do not.
    EXPECT_EQ(outcome(R"({"translate":"w","with":[{"translate":"k"},{"translate":"k"}]})", 1999),
              output_budget_message(1999));
    EXPECT_EQ(outcome(R"({"keybind":"key.jump"})", 4), output_budget_message(4));
    EXPECT_EQ(outcome(R"("\u00a7cab")", 2), "2");
    EXPECT_EQ(outcome(R"("")", 0), "0");
}

TEST(ReadJson, DefaultMaxCharsStopsTranslationFloods) {
    // Forty kilobytes of JSON against a one-megabyte entry would be two billion characters.
    const Language lang(std::vector<StringTable::Entry>{{"k", repeat("x", 1 << 20)}});
    std::string flood = "[";
    for (int i = 0; i < 2000; ++i) flood += R"({"translate":"k"},)";
    flood.back() = ']';
    auto result = read_json(flood, {&lang, nullptr});
    ASSERT_TRUE(std::holds_alternative<ReadError>(result));
    EXPECT_EQ(std::get<ReadError>(result).message, output_budget_message(default_max_chars));
}

// ---- NBT and SNBT ----

struct NbtCase {
    std::string snbt;
    Rows rows;
};

// The spans of `snbt` read as SNBT, which must agree with the spans of its binary form written
// the way the game writes it (mixed lists wrapped in {"": ...}).
Rows read_both(const std::string& snbt, const ReadOptions& options) {
    auto from_text = read_snbt(snbt, options);
    if (auto* error = std::get_if<ReadError>(&from_text)) {
        ADD_FAILURE() << snbt << ": " << error->message;
        return {};
    }
    const Rows rows = describe(std::get<Vorlet>(from_text));
    auto doc = snbt::parse(snbt);
    nbt_testing::Bytes bytes;
    EXPECT_TRUE(nbt_testing::Encoder::encode(std::get<tree::Document>(doc).root(), bytes));
    auto from_bytes = read_nbt(bytes.str(), options);
    EXPECT_TRUE(std::holds_alternative<Vorlet>(from_bytes) &&
                describe(std::get<Vorlet>(from_bytes)) == rows)
        << snbt;
    return rows;
}

class NbtReading : public ::testing::TestWithParam<NbtCase> {};

TEST_P(NbtReading, ReadsAsTheGame) {
    EXPECT_EQ(read_both(GetParam().snbt, {&english(), &keys()}), GetParam().rows)
        << GetParam().snbt;
}

INSTANTIATE_TEST_SUITE_P(
    Components, NbtReading,
    ::testing::Values(
        NbtCase{R"({translate:"chat.type.text",with:[{text:"Steve",color:"aqua"},'hello']})",
                {{"<", "", ""}, {"Steve", "aqua", ""}, {"> hello", "", ""}}},
        // Mixed lists: the later elements are wrapped compounds and inherit the first's look.
        NbtCase{R"([{text:"[Font]",color:"dark_red"},"x",5,{text:"y",bold:1b}])",
                {{"[Font]x5", "dark_red", ""}, {"y", "dark_red", "b"}}},
        NbtCase{R"({translate:"death.attack.player",with:[3,true,2.5f]})",
                {{"3 was slain by 1", "", ""}}},
        // Any number is a flag, by its low eight bits after Java's conversion to int.
        NbtCase{R"({text:"a",bold:true,extra:[{text:"b",bold:0b},{text:"c",italic:256},)"
                R"({text:"d",italic:0.5d},{text:"e",underlined:257s},{text:"f",bold:"true"}]})",
                {{"a", "", "b"}, {"b", "", ""}, {"cd", "", "b"}, {"e", "", "bu"}, {"f", "", "b"}}},
        // Numbers as text are written as Java prints them.
        NbtCase{R"([1.5f,"|",1e10d,"|",-7L,"|",3b])", {{"1.5|1.0E10|-7|3", "", ""}}},
        NbtCase{R"({text:"",extra:[[I;1,2],[L;3L],[B;4b]]})", {{"1234", "", ""}}},
        NbtCase{R"({score:{name:"@p",objective:"kills",value:"7"},color:"#ff8800"})",
                {{"7", "#FF8800", ""}}},
        NbtCase{R"({keybind:"key.jump"})", {{"Space", "", ""}}},
        NbtCase{R"({selector:"@a[tag=x]",separator:", "})", {{"@a[tag=x]", "", ""}}},
        // A root compound with the single key "" is not a wrapper: it shows nothing.
        NbtCase{R"({"":"x"})", {}},
        // In a list of compounds such an element stands for its value; in a mixed list the game
        // wraps it once more, so it stays a compound of its own and shows nothing.
        NbtCase{R"([{"":a},{"":b}])", {{"ab", "", ""}}},
        NbtCase{R"([{"":t},[1]])", {{"1", "", ""}}},
        NbtCase{R"({text:"§cred §rback",color:"gold"})",
                {{"red ", "red", ""}, {"back", "gold", ""}}}));

TEST(ReadNbt, ErrorsAreTheReadersWithTheirPrefix) {
    auto truncated =
        read_nbt(std::string("\x08\x00\x05"
                             "ab",
                             5));
    ASSERT_TRUE(std::holds_alternative<ReadError>(truncated));
    EXPECT_TRUE(std::get<ReadError>(truncated).message.starts_with("invalid NBT: "));
    EXPECT_TRUE(std::get<ReadError>(truncated).message.ends_with(" at byte 1"))
        << std::get<ReadError>(truncated).message;
    auto bad = read_snbt("{text:\"a\",\n bold:}");
    ASSERT_TRUE(std::holds_alternative<ReadError>(bad));
    EXPECT_TRUE(std::get<ReadError>(bad).message.starts_with("invalid SNBT: "));
    EXPECT_TRUE(std::get<ReadError>(bad).message.ends_with(" at line 2 column 7"))
        << std::get<ReadError>(bad).message;
}

TEST(ReadNbt, DeepestNestingReads) {
    std::string deep;
    for (std::size_t i = 0; i < nbt::max_depth / 2; ++i) deep += "{color:\"red\",extra:[";
    deep += "\"deep\"";
    for (std::size_t i = 0; i < nbt::max_depth / 2; ++i) deep += "]}";
    EXPECT_EQ(read_both(deep, {}), (Rows{{"deep", "red", ""}}));
}

}  // namespace
}  // namespace vorlet
