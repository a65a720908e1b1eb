#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text.h"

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

TEST(SpanBuilder, NothingCarriesOverBetweenSpans) {
    vorlet::SpanBuilder b({}, "a");
    b.set(&vorlet::Style::bold);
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
