#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/text.h"
#include "scan/utf8.h"

namespace {

// Bytes that are not UTF-8 reach the core only from native callers; they must not crash it,
// and the two scanners must keep agreeing.
TEST(LegacyScan, SurvivesMalformedUtf8) {
    const std::string inputs[] = {"\xC2",
                                  "\xC2\xA7",
                                  "\xC2\xA7\xFF",
                                  "a\xC2\xA7\xE2\x82",
                                  "\xF4\x90\x80\x80\xC2\xA7x",
                                  std::string("\0\xC2\xA7\0", 4)};
    for (const std::string& s : inputs) {
        const vorlet::Vorlet v = vorlet::Vorlet::parse(s);
        const std::string stripped = vorlet::strip_codes(s);
        EXPECT_LE(stripped.size(), s.size());
        EXPECT_LE(vorlet::count_visible_chars(s), stripped.size());
        (void)v.to_legacy();
    }
}

// Empty fixed-width text may arrive as a null pointer (an empty vector's data()).
TEST(LegacyScan, FixedWidthAcceptsEmptyNullInput) {
    EXPECT_EQ(vorlet::count_visible_chars<std::uint8_t>(nullptr, 0), 0u);
    EXPECT_EQ(vorlet::strip_codes<std::uint8_t>(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(vorlet::count_visible_chars<char16_t>(nullptr, 0), 0u);
    EXPECT_EQ(vorlet::strip_codes<char32_t>(nullptr, 0, nullptr), 0u);
}

// Spans share one buffer: each keeps its own bounds, colour and style, and two texts are equal
// only with the same spans, not merely the same letters.
TEST(SpanStorage, SpansKeepTheirBoundsAndLooks) {
    const vorlet::TextColor red = vorlet::TextColor::named(vorlet::NamedColor{12});
    vorlet::Vorlet v;
    v.append("ab", red, vorlet::Style{.bold = true});
    v.append("", std::nullopt, {});
    v.append("c", vorlet::TextColor::rgb(0, 0, 0), {});
    v.extend_last("de");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v.text(), "abcde");
    EXPECT_EQ(v[0], (vorlet::SpanView{"ab", red, vorlet::Style{.bold = true}}));
    EXPECT_EQ(v[1], (vorlet::SpanView{"", std::nullopt, {}}));
    EXPECT_EQ(v[2], (vorlet::SpanView{"cde", vorlet::TextColor::rgb(0, 0, 0), {}}));
    EXPECT_EQ(v.back().text, "cde");
    std::vector<std::string_view> texts;
    for (const vorlet::SpanView span : v) texts.push_back(span.text);
    EXPECT_EQ(texts, (std::vector<std::string_view>{"ab", "", "cde"}));

    const vorlet::Vorlet same({{"ab", red, vorlet::Style{.bold = true}},
                               {"", std::nullopt, {}},
                               {"cde", vorlet::TextColor::rgb(0, 0, 0), {}}});
    EXPECT_EQ(v, same);
    const vorlet::Vorlet split({{"a", red, vorlet::Style{.bold = true}},
                                {"b", red, vorlet::Style{.bold = true}},
                                {"cde", vorlet::TextColor::rgb(0, 0, 0), {}}});
    EXPECT_NE(v, split);
    // No colour and black are told apart.
    EXPECT_NE(vorlet::Vorlet({{"x", std::nullopt, {}}}),
              vorlet::Vorlet({{"x", vorlet::TextColor::rgb(0, 0, 0), {}}}));
}

// Records and text share one block, and either part may outgrow it on its own: texts built by
// append and extend_last, with spans of each length and with the room reserved or not, read
// back as the spans they were made of, and copies and moves keep them.
struct GrowthCase {
    const char* name;
    std::size_t spans;
    std::size_t span_bytes;
    std::size_t extend_bytes;  // added to each span's end by extend_last
    bool reserved;
};

class SpanStorageGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(SpanStorageGrowth, SpansReadBackAsMade) {
    const GrowthCase& c = GetParam();
    std::vector<vorlet::Span> made;
    vorlet::Vorlet v;
    if (c.reserved) v.reserve(c.spans, c.spans * (c.span_bytes + c.extend_bytes));
    for (std::size_t i = 0; i < c.spans; ++i) {
        const std::string text(c.span_bytes, static_cast<char>('a' + i % 26));
        const std::optional<vorlet::TextColor> color =
            i % 3 == 0 ? std::nullopt
                       : std::optional(vorlet::TextColor::rgb(static_cast<std::uint8_t>(i), 0, 0));
        const vorlet::Style style{.bold = i % 2 == 1, .obfuscated = i % 5 == 0};
        v.append(text, color, style);
        const std::string more(c.extend_bytes, static_cast<char>('A' + i % 26));
        if (!more.empty()) v.extend_last(more);
        made.push_back({text + more, color, style});
    }
    const vorlet::Vorlet expected(made);
    ASSERT_EQ(v.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) ASSERT_EQ(v[i].owned(), made[i]) << i;
    EXPECT_EQ(v, expected);

    vorlet::Vorlet copy = v;
    EXPECT_EQ(copy, v);
    vorlet::Vorlet moved = std::move(copy);
    EXPECT_EQ(moved, v);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from Vorlet is empty
    EXPECT_EQ(copy.text(), "");
    copy = moved;  // into a Vorlet that had its block taken
    EXPECT_EQ(copy, v);
    moved = vorlet::Vorlet({{"z", std::nullopt, {}}});  // a block replaced by a smaller one
    EXPECT_EQ(moved.text(), "z");
}

INSTANTIATE_TEST_SUITE_P(Cases, SpanStorageGrowth,
                         testing::Values(GrowthCase{"none", 0, 0, 0, false},
                                         GrowthCase{"one_empty", 1, 0, 0, false},
                                         GrowthCase{"records_outgrow_text", 300, 1, 0, false},
                                         GrowthCase{"text_outgrows_records", 3, 5000, 0, false},
                                         GrowthCase{"both_grow", 200, 40, 0, false},
                                         GrowthCase{"extended", 50, 3, 70, false},
                                         GrowthCase{"reserved_exactly", 200, 40, 3, true}),
                         [](const testing::TestParamInfo<GrowthCase>& info) {
                             return std::string(info.param.name);
                         });

// Legacy text read from code points lands in one block of its exact size up to a length, and
// in room from a first pass beyond it: both read the same as the UTF-8 reader on each side of
// that length, with the spans' records reaching their bound (a code after every character).
TEST(UnitParse, ShortAndLongTextsReadAlike) {
    for (std::size_t n : {1u, 2u, 3u, 255u, 256u, 257u, 1000u}) {
        for (const char32_t wide : {U'x', U'\u00e9', U'\u20ac', U'\U0001F600'}) {
            std::u32string units;
            for (std::size_t k = 0; units.size() < n; ++k) {
                units += k % 3 == 0 ? wide : k % 3 == 1 ? U'\u00a7' : U'l';
            }
            units.resize(n);
            std::string utf8;
            for (const char32_t u : units) vorlet::utf8::append(utf8, u);
            const std::optional<vorlet::Vorlet> parsed =
                vorlet::Vorlet::parse(units.data(), units.size());
            ASSERT_TRUE(parsed);
            EXPECT_EQ(*parsed, vorlet::Vorlet::parse(utf8)) << n << " units";
        }
    }
}

TEST(SpanBuilder, NothingCarriesOverBetweenSpans) {
    vorlet::SpanBuilder b({}, "a");
    b.set(0);  // bold
    b.set_color(vorlet::TextColor::rgb(1, 2, 3));
    b.then("b");
    const vorlet::Vorlet v = std::move(b).build();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(v[0].style.bold);
    EXPECT_EQ(v[1].owned(), (vorlet::Span{"b", std::nullopt, {}}));
}

// The search for "§" goes sixteen bytes at a time: a code at every offset, straddling a block
// edge or ending the text, and a lead byte without its trail just before.
TEST(LegacyScan, FindsCodesAtEveryOffset) {
    const std::string sect = "\xC2\xA7";
    for (std::size_t at = 0; at < 40; ++at) {
        const std::string filler(at, 'x');
        EXPECT_EQ(vorlet::strip_codes(filler + sect + "cyz"), filler + "yz") << at;
        EXPECT_EQ(vorlet::strip_codes(filler + sect), filler) << at;
        EXPECT_EQ(vorlet::strip_codes(filler + "\xC2" + sect + "l"), filler + "\xC2") << at;
        EXPECT_EQ(vorlet::count_visible_chars(filler + sect + "c" + filler), 2 * at) << at;
    }
}

}  // namespace
