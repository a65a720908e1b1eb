// to_legacy written as fixed-width units (what the Python binding makes its str from) against
// the UTF-8 writer, at every unit width that holds the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scan/utf8.h"
#include "units/kernels_testing.h"
#include "write/writers.h"
#include "writers_testing.h"

namespace vorlet {
namespace {

using namespace testing;  // the spans and random texts of writers_testing.h

constexpr std::uint8_t kRed = 12, kGold = 6;

struct UnitCase {
    std::string name;
    std::vector<Span> spans;
    char32_t code_char;
    char32_t max_char;  // the bound measure_legacy must give
};

// Texts whose widest character is of each width, from the text or from the code character,
// and ASCII runs around the 16-byte blocks of the copy.
const std::vector<UnitCase>& unit_cases() {
    static const std::vector<UnitCase> cases = {
        {"empty", {}, U'§', 0x7F},
        {"only empty spans", {span(""), span("", named(kRed))}, U'§', 0x7F},
        {"plain ASCII writes no code", {span("abc")}, U'§', 0x7F},
        {"ASCII with &", {span("a", named(kRed), deco("l")), span("b")}, U'&', 0x7F},
        {"§ codes make it Latin-1", {span("a", named(kRed))}, U'§', 0xFF},
        {"hex colour", {span("Kittens!", TextColor::rgb(0xFF, 0xEF, 0xD5))}, U'&', 0x7F},
        {"resets and rewrites",
         {span("a", {}, deco("lo")), span("b", {}, deco("o")), span("c", named(kGold), deco("k")),
          span("d", named(kGold))},
         U'§',
         0xFF},
        {"Latin-1 text", {span("caf\u00e9 \u00ff\u0080", {}, deco("n"))}, U'&', 0xFF},
        {"BMP from the first character past Latin-1",
         {span("\u0100"), span("x", named(1))},
         U'&',
         0xFFFF},
        {"BMP text",
         {span("\u65e5\u672c\u2605", TextColor::rgb(1, 2, 3)), span("\uffff")},
         U'§',
         0xFFFF},
        {"astral text",
         {span("\U0001F600", named(kRed)), span("\U0010FFFF", {}, deco("m"))},
         U'&',
         0x10FFFF},
        {"astral code character", {span("a", named(kRed))}, U'\U0001F600', 0x10FFFF},
        {"BMP code character", {span("a", {}, deco("l"))}, U'\u2605', 0xFFFF},
        {"a surrogate code character is written as U+FFFD",
         {span("a", named(kRed))},
         0xD800,
         0xFFFF},
        {"an unused wide code character leaves the text narrow",
         {span("abc")},
         U'\U0001F600',
         0x7F},
        {"ASCII blocks with wider characters at their edges",
         {span(std::string(15, 'a') + "\u00e9" + std::string(40, 'b') + "\U0001F600"),
          span(std::string(32, 'c'), named(kGold)), span(std::string(17, 'd') + "\u2605")},
         U'§',
         0x10FFFF},
        {"controls are text", {span("\x01\n\t\x7f", named(kGold))}, U'&', 0x7F},
    };
    return cases;
}

template <class Unit>
std::string utf8_of(const std::vector<Unit>& units) {
    std::string out;
    for (const Unit u : units) utf8::append(out, u);
    return out;
}

// Fills what is not written ('Z', in none of the texts here).
template <class Unit>
constexpr Unit kGuard = 0x5A;

// The units written for `v`, with guards after the measured end that must stay untouched.
template <class Unit>
std::vector<Unit> written_units(const Vorlet& v, char32_t code_char) {
    constexpr Unit kGuard = vorlet::kGuard<Unit>;
    const units::Extent extent = measure_legacy(v, code_char);
    std::vector<Unit> out(extent.units + 8, kGuard);
    write_legacy(v, code_char, out.data(), extent.units);
    for (std::size_t k = extent.units; k < out.size(); ++k) EXPECT_EQ(out[k], kGuard);
    out.resize(extent.units);
    return out;
}

template <class Unit>
constexpr char32_t kUnitMax = sizeof(Unit) == 1   ? 0xFF
                              : sizeof(Unit) == 2 ? 0xFFFF
                                                  : 0x10FFFF;

template <class Unit>
class LegacyUnits : public ::testing::Test {};
using UnitTypes = ::testing::Types<std::uint8_t, char16_t, char32_t>;
TYPED_TEST_SUITE(LegacyUnits, UnitTypes);

TYPED_TEST(LegacyUnits, MatchTheUtf8WriterAndMeasureTheWidest) {
    for (const UnitCase& c : unit_cases()) {
        SCOPED_TRACE(c.name);
        const Vorlet v{c.spans};
        EXPECT_EQ(measure_legacy(v, c.code_char).max_char, c.max_char);
        if (c.max_char > kUnitMax<TypeParam>) continue;
        EXPECT_EQ(utf8_of(written_units<TypeParam>(v, c.code_char)), to_legacy(v, c.code_char));
    }
}

// The widest unit the UTF-8 text holds, as a str's kind would be chosen.
char32_t widest_of(std::string_view s) {
    char32_t widest = 0;
    utf8::for_each(s, [&widest](char32_t c) { widest = std::max(widest, c); });
    return units::width_bound(widest);
}

TYPED_TEST(LegacyUnits, RandomTextsMatch) {
    for (const char32_t code_char : {U'§', U'&'}) {
        RandomTexts texts(23, {"a", "B ", "\n", "\u00a7", "&", "\u00e9", "\u0100", "\u2605",
                               "\U0001F600", std::string(20, 'x'), "r"});
        for (int round = 0; round < 2000; ++round) {
            const Vorlet v = texts.next();
            const std::string expected = to_legacy(v, code_char);
            const units::Extent extent = measure_legacy(v, code_char);
            ASSERT_EQ(extent.units, utf8::count_scalars(expected)) << expected;
            ASSERT_EQ(extent.max_char, widest_of(expected)) << expected;
            if (extent.max_char > kUnitMax<TypeParam>) continue;
            ASSERT_EQ(utf8_of(written_units<TypeParam>(v, code_char)), expected);
        }
    }
}

// Every length around the vectors of each table's measure (16 and 32 bytes) and the 8-byte
// words of the copy, with one wider character at each place: the count, the widest and the
// units; and a text long enough that the measure's per-lane counters are summed several times.
TEST(UnitText, MeasuresAndWritesAroundBlockEdges) {
    std::vector<const detail::UnitKernels*> tables;
    for (const std::string_view name : testing::kernel_names()) {
        if (const detail::UnitKernels* k = testing::unit_kernels(name)) tables.push_back(k);
    }
    for (const std::string wide : {"\u00e9", "\u2605", "\U0001F600"}) {
        for (std::size_t n = 0; n <= 70; ++n) {
            for (std::size_t at = 0; at <= n; ++at) {
                const std::string s = std::string(at, 'a') + wide + std::string(n - at, 'b');
                SCOPED_TRACE(s);
                for (const detail::UnitKernels* k : tables) {
                    const units::Extent e = k->measure_utf8(s);
                    ASSERT_EQ(e.units, n + 1) << name_of(k->set);
                    ASSERT_EQ(e.max_char, widest_of(s)) << name_of(k->set);
                }
                const units::Extent e = units::measure_utf8(s);
                // Written from the middle of a larger buffer, as a span's text is.
                const std::string buffer = "<" + s + ">";
                std::vector<char32_t> out(e.units);
                units::UnitWriter<char32_t> writer(out.data(), out.size(), buffer);
                writer.put_utf8(std::string_view(buffer).substr(1, s.size()));
                ASSERT_EQ(writer.end(), out.data() + out.size());
                ASSERT_EQ(utf8_of(out), s);
            }
        }
    }
    std::string long_text;
    for (int i = 0; i < 10000; ++i) long_text += "\u00e9";
    long_text += "\u2605!";
    for (const detail::UnitKernels* k : tables) {
        const units::Extent e = k->measure_utf8(long_text);
        EXPECT_EQ(e.units, 10002u) << name_of(k->set);
        EXPECT_EQ(e.max_char, 0xFFFFu) << name_of(k->set);
        EXPECT_EQ(k->measure_utf8(std::string(40, 'a')).max_char, 0x7Fu) << name_of(k->set);
    }
}

// Bytes that are not UTF-8 (which no str holds) fill exactly the measured units.
TYPED_TEST(LegacyUnits, MalformedTextFillsItsUnits) {
    for (const std::string& bad : std::vector<std::string>{"\x80", "\xC3", "a\xE6\x97",
                                                           "\xFF\xFE"
                                                           "b",
                                                           "\xF0\x9F\x98", "\xBF\xBF\xBF\xBF",
                                                           std::string(20, '\x80') + "\xC3\xA9"}) {
        SCOPED_TRACE(bad);
        const Vorlet v{{span(bad, named(kRed)), span(bad + "x")}};
        for (const TypeParam u : written_units<TypeParam>(v, U'&')) {
            EXPECT_NE(u, kGuard<TypeParam>);
        }
    }
}

}  // namespace
}  // namespace vorlet
