#include "write/json_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/text.h"
#include "read/json_component.h"
#include "read/json_component_testing.h"
#include "scan/utf8.h"

namespace vorlet {
namespace {

using detail::ScanPath;

constexpr ScanPath kPaths[] = {ScanPath::Best, ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2};

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    utf8::for_each(utf8, [&](char32_t c) { out.push_back(c); });
    return out;
}

// The inside of the JSON string, from the writer of UTF-8.
std::u32string escaped(const std::string& text) {
    const std::string json = json_testing::to_json(Vorlet({Span{text, std::nullopt, Style{}}}));
    const std::string_view inside = std::string_view(json).substr(9, json.size() - 11);
    return code_points(inside);
}

// Characters of every UTF-8 length that units of each width hold.
template <class Unit>
std::vector<std::string> characters() {
    std::vector<std::string> c = {"a", "\xC3\xA9", "\xC2\xA7"};              // a, é, §
    if (sizeof(Unit) >= 2) c.insert(c.end(), {"\xC4\x80", "\xE2\x82\xAC"});  // Ā, €
    if (sizeof(Unit) == 4) c.push_back("\xF0\x9F\x98\x80");                  // 😀
    return c;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Where blocks of 16 bytes begin and end, and the byte each side of those places.
constexpr std::size_t kBoundaries[] = {0, 1, 14, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65};

// Every escape at every block boundary, alone and in pairs, inside runs of each character;
// and runs of each character after ASCII of every length up to a block, so that characters
// straddle block boundaries at every offset.
template <class Unit>
std::vector<std::string> boundary_texts() {
    std::vector<std::string> texts = {"", "\"", "\n\n", repeat("\\", 40), repeat("\x01", 20)};
    for (const std::string& c : characters<Unit>()) {
        for (const char e : {'"', '\\', '\n', '\t', '\x01', '\x1F', '\0'}) {
            for (const std::size_t at : kBoundaries) {
                texts.push_back(repeat(c, at) + e + repeat(c, 70 - at));
                // The same place in bytes, after ASCII, and near the end of the units.
                for (const std::size_t after : {0, 1, 5, 11, 20}) {
                    texts.push_back(repeat("x", at) + e + repeat(c, after));
                }
            }
        }
        for (const std::size_t a : {3, 15, 16}) {
            for (const std::size_t b : {1, 5, 13, 16}) {
                texts.push_back(repeat(c, a) + "\n" + repeat(c, b) + "\"" + repeat(c, 40));
            }
        }
        for (std::size_t ascii = 0; ascii <= 17; ++ascii) {
            texts.push_back(repeat("y", ascii) + repeat(c, 30));
            texts.push_back(repeat("y", ascii) + repeat(c + "z", 12));
        }
    }
    return texts;
}

constexpr std::size_t kMargin = 64;

// How much a writer is given around the text: nothing may be read past readable bytes or
// written past the room. Text that follows holds quotes and non-ASCII, which must not be read as
// the text's; room past the text's units is where whole blocks may write, as between spans.
enum class Around { tight, more_text, more_text_and_room };

// Writes `text` on `path` and holds the result to the writer of UTF-8.
template <class Unit>
void expect_text(ScanPath path, const std::string& text, Around around) {
    std::string more = text;
    if (around != Around::tight) more += repeat("\"\xC3\xA9\n", kMargin / 4);
    // On the heap at its exact size, so that the address sanitizer sees any read past its end
    // (a string's spare capacity would hide it).
    const std::unique_ptr<char[]> held(new char[more.size()]);
    std::copy(more.begin(), more.end(), held.get());
    const std::string_view buffer(held.get(), more.size());
    const std::u32string expected = escaped(text);
    const JsonExtent extent = json_units::detail::measure(path, text);
    ASSERT_EQ(extent.units, expected.size());
    const std::size_t room = extent.units + (around == Around::more_text_and_room ? kMargin : 0);
    constexpr Unit canary = 0x55;
    std::vector<Unit> out(room + kMargin, canary);
    const Unit* end = json_units::detail::writer<Unit>(path)(
        std::string_view(buffer.data(), text.size()), buffer.data() + buffer.size(), out.data(),
        out.data() + room);
    ASSERT_EQ(static_cast<std::size_t>(end - out.data()), expected.size());
    EXPECT_EQ(
        std::u32string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected);
    for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], canary) << "written at " << i;
}

template <class Unit>
class JsonUnitsTest : public testing::Test {};
using UnitTypes = testing::Types<std::uint8_t, char16_t, char32_t>;
TYPED_TEST_SUITE(JsonUnitsTest, UnitTypes);

TYPED_TEST(JsonUnitsTest, EscapesAndCharactersAtBlockBoundaries) {
    for (const std::string& text : boundary_texts<TypeParam>()) {
        for (const ScanPath path : kPaths) {
            for (const Around around :
                 {Around::tight, Around::more_text, Around::more_text_and_room}) {
                SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << " around "
                                                << static_cast<int>(around) << " text "
                                                << testing::PrintToString(text));
                expect_text<TypeParam>(path, text, around);
            }
        }
    }
}

TYPED_TEST(JsonUnitsTest, MeasureGivesTheNarrowestKind) {
    const std::vector<std::string> widest = characters<TypeParam>();
    const char32_t bound = sizeof(TypeParam) == 1   ? 0xFF
                           : sizeof(TypeParam) == 2 ? 0xFFFF
                                                    : 0x10FFFF;
    for (const ScanPath path : kPaths) {
        // Far into a long text, past whole vectors.
        EXPECT_EQ(json_units::detail::measure(path, repeat("a", 100) + widest.back()).max_char,
                  bound);
        EXPECT_EQ(json_units::detail::measure(path, repeat("a\n", 100)).max_char, 0x7F);
    }
}

// Texts of many spans, long and short, written whole on every path, held to to_json; nothing
// is written past the measured units.
TYPED_TEST(JsonUnitsTest, SpansAgreeWithTheUtf8Writer) {
    std::mt19937 rng(7);
    std::vector<std::string> alphabet = characters<TypeParam>();
    alphabet.insert(alphabet.end(), {"\"", "\\", "\n", "\x01", " ", "hello "});
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 400; ++round) {
        std::vector<Span> spans(static_cast<std::size_t>(pick(0, 8)));
        for (Span& s : spans) {
            const int pieces = pick(0, 2) == 0 ? pick(0, 3) : pick(10, 60);
            for (int p = 0; p < pieces; ++p) {
                s.text += alphabet[static_cast<std::size_t>(
                    pick(0, static_cast<int>(alphabet.size()) - 1))];
            }
            if (pick(0, 2) == 0)
                s.color = TextColor::named(NamedColor{static_cast<std::uint8_t>(pick(0, 15))});
            if (pick(0, 4) == 0)
                s.color = TextColor::rgb(0x12, 0xab, static_cast<std::uint8_t>(pick(0, 255)));
            for (const Decoration& d : decorations) s.style.*d.flag = pick(0, 3) == 0;
        }
        const Vorlet v(spans);
        const std::u32string expected = code_points(json_testing::to_json(v));
        const JsonExtent extent = measure_json(v);
        ASSERT_EQ(extent.units, expected.size());
        for (const ScanPath path : kPaths) {
            constexpr TypeParam canary = 0x55;
            std::vector<TypeParam> out(extent.units + kMargin, canary);
            json_units::detail::write_spans(path, v, out.data(), extent.units);
            ASSERT_EQ(std::u32string(out.begin(),
                                     out.begin() + static_cast<std::ptrdiff_t>(extent.units)),
                      expected)
                << "path " << static_cast<int>(path);
            for (std::size_t i = extent.units; i < out.size(); ++i) ASSERT_EQ(out[i], canary);
        }
    }
}

}  // namespace
}  // namespace vorlet
