#include "unit_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text.h"
#include "utf8.h"

namespace vorlet {
namespace {

using detail::ScanPath;

constexpr ScanPath kPaths[] = {ScanPath::Best, ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2};

// What the plain scan of text.h keeps, and the narrowest kind that holds it.
template <class Unit>
struct Expected {
    std::vector<Unit> kept;
    char32_t max_kept = 0x7F;
    bool surrogate = false;
    std::size_t sections = 0;
    std::size_t utf8_bound = 0;
};

template <class Unit>
Expected<Unit> expected(const std::vector<Unit>& in) {
    Expected<Unit> e;
    e.kept.resize(in.size());
    e.kept.resize(strip_codes(in.data(), in.size(), e.kept.data()));
    for (const Unit u : e.kept) {
        const char32_t bound = u >= 0x10000 ? 0x10FFFF
                               : u >= 0x100 ? 0xFFFF
                               : u >= 0x80  ? 0xFF
                                            : 0x7F;
        e.max_kept = std::max(e.max_kept, bound);
    }
    for (const Unit u : in) {
        e.surrogate |= u >= 0xD800 && u <= 0xDFFF;
        e.sections += u == 0xA7;
        e.utf8_bound += u >= 0x10000 ? 4 : u >= 0x100 ? 3 : u >= 0x80 ? 2 : 1;
    }
    return e;
}

// Texts around every block edge: runs of "§" of each parity ending at each offset, long runs
// without codes (the all-kept path), and random mixes of the units that matter.
template <class Unit>
std::vector<std::vector<Unit>> corpus(const std::vector<char32_t>& alphabet) {
    std::vector<std::vector<Unit>> out;
    for (std::size_t n = 0; n < 200; ++n) {
        for (std::size_t run = 1; run <= 3; ++run) {
            std::vector<Unit> t(n, Unit{'x'});
            for (std::size_t k = 0; k < run && k < n; ++k) t[n - 1 - k] = Unit{0xA7};
            out.push_back(t);
            t.insert(t.end(), 70, Unit{'y'});
            out.push_back(t);
        }
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<Unit> t(rng() % (i % 10 == 0 ? 2000 : 150));
        for (Unit& u : t) u = static_cast<Unit>(alphabet[rng() % alphabet.size()]);
        out.push_back(t);
    }
    return out;
}

template <class Unit, class Out>
void expect_strip(ScanPath path, const std::vector<Unit>& in, const Expected<Unit>& e) {
    std::vector<Out> out(e.kept.size());
    ASSERT_EQ(detail::strip_units(path, in.data(), in.size(), out.data(), out.size()),
              e.kept.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(char32_t{out[i]}, char32_t{e.kept[i]});
}

template <class Unit>
void check_every_path(const std::vector<char32_t>& alphabet) {
    for (const std::vector<Unit>& in : corpus<Unit>(alphabet)) {
        const Expected<Unit> e = expected(in);
        for (const ScanPath path : kPaths) {
            SCOPED_TRACE(testing::Message()
                         << "path " << static_cast<int>(path) << ", " << in.size() << " units");
            const UnitSummary s = detail::summarize_units(path, in.data(), in.size());
            ASSERT_EQ(s.visible, e.kept.size());
            ASSERT_EQ(s.max_kept, e.max_kept);
            ASSERT_EQ(s.surrogate, e.surrogate);
            ASSERT_EQ(s.sections, e.sections);
            ASSERT_EQ(s.utf8_bound, e.utf8_bound);
            if (e.surrogate) continue;
            // Into every kind that can hold the result.
            if (e.max_kept <= 0xFF) expect_strip<Unit, std::uint8_t>(path, in, e);
            if constexpr (sizeof(Unit) >= 2) {
                if (e.max_kept <= 0xFFFF) expect_strip<Unit, char16_t>(path, in, e);
            }
            if constexpr (sizeof(Unit) == 4) expect_strip<Unit, char32_t>(path, in, e);
        }
    }
}

TEST(UnitScan, OneByteUnitsAgreeWithThePlainScan) {
    check_every_path<std::uint8_t>({'a', 0xA7, 0xE9, 0x7F, 0xFF, 'r'});
}

TEST(UnitScan, TwoByteUnitsAgreeWithThePlainScan) {
    check_every_path<char16_t>({'a', 0xA7, 0xE9, 0x20AC, 0x100, 0xD800, 0xDFFF, 0xA7});
}

TEST(UnitScan, FourByteUnitsAgreeWithThePlainScan) {
    check_every_path<char32_t>({'a', 0xA7, 0xE9, 0x20AC, 0x1F600, 0xFFFF, 0x10000, 0xDABC, 0xA7});
}

// Reading code points and transcoding as it goes gives what reading their UTF-8 gives.
template <class Unit>
void check_parse(const std::vector<char32_t>& alphabet) {
    for (const std::vector<Unit>& in : corpus<Unit>(alphabet)) {
        const std::optional<Vorlet> parsed = Vorlet::parse(in.data(), in.size());
        if (expected(in).surrogate) {
            ASSERT_FALSE(parsed);
            continue;
        }
        std::string utf8;
        for (const Unit u : in) utf8::append(utf8, u);
        ASSERT_TRUE(parsed);
        ASSERT_EQ(*parsed, Vorlet::parse(utf8)) << utf8;
    }
}

TEST(UnitParse, AgreesWithTheUtf8Reader) {
    check_parse<std::uint8_t>({'a', 0xA7, 0xE9, 'c', 'l', 'R', 'K', 0xFF});
    check_parse<char16_t>({'a', 0xA7, 0x20AC, 0x100, 'e', 'o', 0xD800, 0x7FF, 0x800});
    check_parse<char32_t>({'a', 0xA7, 0x1F600, 'b', 'm', 'r', 0xFFFF, 0x10000, 0xDABC});
}

TEST(UnitScan, EmptyInputMayBeNull) {
    for (const ScanPath path : kPaths) {
        EXPECT_EQ(detail::summarize_units<char16_t>(path, nullptr, 0).visible, 0u);
        EXPECT_EQ((detail::strip_units<std::uint8_t, std::uint8_t>(path, nullptr, 0, nullptr, 0)),
                  0u);
    }
}

}  // namespace
}  // namespace vorlet
