#include "units/unit_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/text.h"
#include "platform/cpu.h"
#include "scan/utf8.h"
#include "units/kernels_testing.h"
#include "units/units_to_utf8.h"

namespace vorlet {
namespace {

using detail::UnitKernels;

// Every table of kernels this processor runs, picked by name.
std::vector<const UnitKernels*> tables() {
    std::vector<const UnitKernels*> out;
    for (const std::string_view name : testing::kernel_names()) {
        if (const UnitKernels* k = testing::unit_kernels(name)) out.push_back(k);
    }
    return out;
}

::testing::Message on(const UnitKernels& k) {
    return ::testing::Message() << name_of(k.set) << " kernels, ";
}

// What the plain scan of text.h keeps, and the narrowest kind that holds it.
template <class Unit>
struct Expected {
    std::vector<Unit> kept;
    // The upper limit of a class, not the largest unit itself: a kept 0xE9 gives 0xFF and 0x20AC
    // gives 0xFFFF. Empty and ASCII results stay at 0x7F.
    char32_t max_kept = 0x7F;
    // Concerns the whole input, so a surrogate that is dropped as a code character still sets it.
    bool surrogate = false;
    // Counts each "§" of the input, including one that serves as the code of another.
    std::size_t sections = 0;
    std::size_t utf8_bound = 0;
};

template <class Unit>
Expected<Unit> expected(const std::vector<Unit>& in) {
    Expected<Unit> e;
    e.kept.resize(in.size());
    // The buffer starts at the input's length, as stripping never lengthens a text, and is then
    // cut to the length returned.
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
        // An upper bound taken by class, not the exact length: U+0100 needs two bytes but counts
        // as three. Units that stripping removes count too.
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
            // The parity of the run decides what is left. For n = 5, a run of two leaves "xxx",
            // the second sign being the code of the first. With a run of three and the 70 'y'
            // added, the third sign takes the first 'y', so 2 + 69 units remain.
            for (std::size_t k = 0; k < run && k < n; ++k) t[n - 1 - k] = Unit{0xA7};
            out.push_back(t);
            t.insert(t.end(), 70, Unit{'y'});
            out.push_back(t);
        }
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        // One text in ten may reach 1999 units, to get well into the block loops; the others stay
        // below 150, where the tails weigh more.
        std::vector<Unit> t(rng() % (i % 10 == 0 ? 2000 : 150));
        for (Unit& u : t) u = static_cast<Unit>(alphabet[rng() % alphabet.size()]);
        out.push_back(t);
    }
    return out;
}

template <class Unit, class Out>
void expect_strip(const UnitKernels& k, const std::vector<Unit>& in, const Expected<Unit>& e) {
    std::vector<Out> out(e.kept.size());
    ASSERT_EQ(k.strip(in.data(), in.size(), out.data(), out.size()), e.kept.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(char32_t{out[i]}, char32_t{e.kept[i]});
}

template <class Unit>
void check_every_path(const std::vector<char32_t>& alphabet) {
    for (const std::vector<Unit>& in : corpus<Unit>(alphabet)) {
        const Expected<Unit> e = expected(in);
        for (const UnitKernels* k : tables()) {
            SCOPED_TRACE(on(*k) << in.size() << " units");
            const UnitSummary s = k->summarize(in.data(), in.size());
            ASSERT_EQ(s.visible, e.kept.size());
            ASSERT_EQ(s.max_kept, e.max_kept);
            ASSERT_EQ(s.surrogate, e.surrogate);
            ASSERT_EQ(s.sections, e.sections);
            ASSERT_EQ(s.utf8_bound, e.utf8_bound);
            const UnitCount c = k->count(in.data(), in.size());
            ASSERT_EQ(c.visible, e.kept.size());
            ASSERT_EQ(c.surrogate, e.surrogate);
            if (e.surrogate) continue;
            // Into every kind that can hold the result.
            if (e.max_kept <= 0xFF) expect_strip<Unit, std::uint8_t>(*k, in, e);
            if constexpr (sizeof(Unit) >= 2) {
                if (e.max_kept <= 0xFFFF) expect_strip<Unit, char16_t>(*k, in, e);
            }
            if constexpr (sizeof(Unit) == 4) expect_strip<Unit, char32_t>(*k, in, e);
        }
    }
}

// The count, which keeps no masks but "§" and folds surrogates into a running check, at the
// edges of its rounds of two blocks: runs of "§" across them, and one surrogate at every offset
// (the first and last of each class that the packing must keep apart from it).
template <class Unit>
void check_count_edges(const std::vector<char32_t>& odd_ones) {
    std::vector<std::vector<Unit>> texts;
    for (const std::size_t n : {0, 1, 2, 63, 64, 65, 127, 128, 129, 191, 255, 256, 257, 300}) {
        for (const std::size_t run : {1, 2, 3, 4}) {
            for (const std::size_t at : {std::size_t{0}, n / 2, n > run ? n - run : 0}) {
                std::vector<Unit> t(n, Unit{'x'});
                for (std::size_t k = at; k < at + run && k < n; ++k) t[k] = Unit{0xA7};
                texts.push_back(t);
            }
        }
        for (const char32_t odd : odd_ones) {
            for (std::size_t at = 0; at < n; ++at) {
                std::vector<Unit> t(n, Unit{0xE9});
                t[at] = static_cast<Unit>(odd);
                texts.push_back(t);
            }
        }
    }
    for (const std::vector<Unit>& in : texts) {
        const UnitSummary s = summarize_units(in.data(), in.size());
        for (const UnitKernels* k : tables()) {
            SCOPED_TRACE(on(*k) << in.size() << " units");
            const UnitCount c = k->count(in.data(), in.size());
            ASSERT_EQ(c.visible, s.visible);
            ASSERT_EQ(c.surrogate, s.surrogate);
        }
    }
}

TEST(UnitCount, AgreesWithTheSummaryAtRoundEdges) {
    check_count_edges<std::uint8_t>({0xA7, 0xFF, 0x00});
    check_count_edges<char16_t>({0xD800, 0xDFFF, 0xD7FF, 0xE000, 0x80A7, 0xFFFF, 0x1A7});
    // Several values match "§" or a surrogate only in their low bits: 0x1A7 and 0x80A7 in the low
    // byte, 0x100A7, 0x1D800 and 0x10DFFF in the low 16 bits. A path that narrows units before
    // comparing would take them for the real thing.
    check_count_edges<char32_t>({0xD800, 0xDFFF, 0xD7FF, 0xE000, 0x100A7, 0x1D800, 0x10DFFF,
                                 0x10FFFF, 0x8000, 0x80A7, 0x1A7});
}

TEST(UnitScan, OneByteUnitsAgreeWithThePlainScan) {
    check_every_path<std::uint8_t>({'a', 0xA7, 0xE9, 0x7F, 0xFF, 'r'});
}

TEST(UnitScan, TwoByteUnitsAgreeWithThePlainScan) {
    // 0xA7 is listed twice to make it twice as likely, which gives more runs and pairs in the
    // random texts.
    check_every_path<char16_t>({'a', 0xA7, 0xE9, 0x20AC, 0x100, 0xD800, 0xDFFF, 0xA7});
}

TEST(UnitScan, FourByteUnitsAgreeWithThePlainScan) {
    // The edges of each class the packed compares tell apart.
    check_every_path<char32_t>({'a', 0xA7, 0xE9, 0x20AC, 0x1F600, 0xFFFF, 0x10000, 0xDABC, 0xA7,
                                0xFF, 0x100, 0xFF01, 0xD7FF, 0xE000, 0x10FFFF, 0x7F, 0x80});
}

// Reading code points and transcoding as it goes gives what reading their UTF-8 gives.
template <class Unit>
void check_parse(const std::vector<char32_t>& alphabet) {
    for (const std::vector<Unit>& in : corpus<Unit>(alphabet)) {
        const std::optional<Vorlet> parsed = Vorlet::parse(in.data(), in.size());
        // Parsing units refuses any text with a surrogate, even one in the place of a code
        // character, so there is no UTF-8 reading to compare with.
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
    // 0x7FF and 0x800 lie on either side of the step from two to three bytes of UTF-8.
    check_parse<char16_t>({'a', 0xA7, 0x20AC, 0x100, 'e', 'o', 0xD800, 0x7FF, 0x800});
    check_parse<char32_t>({'a', 0xA7, 0x1F600, 'b', 'm', 'r', 0xFFFF, 0x10000, 0xDABC});
}

// ---- the transcoder of Vorlet::parse --------------------------------------------------------

// What encode_legacy gives for a whole text, found one unit at a time.
struct Encoded {
    std::string utf8;
    // The place in the UTF-8 output where each code takes effect, and its character. "a§cb" gives
    // the text "ab" and one code, 'c' at 1.
    std::vector<std::pair<std::size_t, char32_t>> codes;
    bool surrogate = false;
    friend bool operator==(const Encoded&, const Encoded&) = default;
};

template <class Unit>
Encoded encode_plainly(const std::vector<Unit>& in) {
    Encoded e;
    for (const Unit u : in) e.surrogate |= u >= 0xD800 && u <= 0xDFFF;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char bytes[4];
        // A "§" with nothing after it is no code and is written out as text, in two bytes.
        if (in[i] == 0xA7 && i + 1 < in.size()) {
            e.codes.emplace_back(e.utf8.size(), in[++i]);
            continue;
        }
        e.utf8.append(bytes, static_cast<std::size_t>(utf8::put(bytes, in[i]) - bytes));
    }
    return e;
}

// The whole text through one table's transcoder, `room` codes at a time.
template <class Unit>
Encoded encode_by(const UnitKernels& k, const std::vector<Unit>& in, std::size_t room) {
    Encoded e;
    std::string out(in.size() * 4 + kEncodeSlack, '\0');
    std::vector<LegacyCode> codes(room);
    std::size_t i = 0, written = 0;
    do {
        const EncodedLegacy step =
            k.encode_legacy(in.data(), i, in.size(), out.data() + written, codes.data(), room);
        EXPECT_LE(step.codes, room);
        for (std::size_t k = 0; k < step.codes; ++k) {
            e.codes.emplace_back(written + codes[k].at, codes[k].code);
        }
        i = step.read;
        written += step.written;
        e.surrogate |= step.surrogate;
    } while (i < in.size());
    EXPECT_EQ(i, in.size());
    e.utf8 = out.substr(0, written);
    return e;
}

template <class Unit>
class UnitEncode : public ::testing::Test {};
using UnitTypes = ::testing::Types<std::uint8_t, char16_t, char32_t>;
TYPED_TEST_SUITE(UnitEncode, UnitTypes);

// Every length of UTF-8, surrogates (found wherever they are, code characters too), and the
// codes, around the edges of the vectors and blocks, in texts that end there or run on.
template <class Unit>
std::vector<std::vector<Unit>> encode_cases() {
    constexpr char32_t kWidest = sizeof(Unit) == 1 ? 0xFF : sizeof(Unit) == 2 ? 0xFFFF : 0x10FFFF;
    const std::vector<std::vector<char32_t>> pieces = {
        {'a'},
        {0x7F},
        {0x80},
        {0xE9},
        {0x7FF},
        {0x800},
        {0xFFFF},
        {0xD800},
        {0xDFFF},
        {0x10000},
        {0x1F600},
        {0x10FFFF},
        {0xA7},
        {0xA7, 'c'},
        {0xA7, 0xA7},
        {0xA7, 0xA7, 0xA7},
        {0xA7, 0x20AC},
        {0xA7, 0x1F600},
        {0xE9, 0xA7, 'l', 0x20AC},
        {0x20AC, 0x10000, 0xE9, 'z'},
        {0xA7, 0xD800},
        {0xA7, 0xDFFF, 0xA7},
    };
    std::vector<std::vector<Unit>> texts;
    for (const std::vector<char32_t>& piece : pieces) {
        if (*std::max_element(piece.begin(), piece.end()) > kWidest) continue;
        for (const std::size_t at : {0,  1,  6,  7,  8,  9,  14, 15, 16,  17,  30,
                                     31, 32, 33, 62, 63, 64, 65, 66, 127, 128, 129}) {
            for (const std::size_t after : {0, 1, 2, 9, 70}) {
                std::vector<Unit> t(at, Unit{'x'});
                for (const char32_t u : piece) t.push_back(static_cast<Unit>(u));
                t.insert(t.end(), after, Unit{0xE9});
                texts.push_back(t);
            }
        }
    }
    // Long mixes: every length in every lane, with codes between; and chat's mix, runs of ASCII
    // or of one script between codes, which the widest blocks take whole.
    std::mt19937 rng(11);
    const std::vector<std::vector<char32_t>> mixes = {
        {'a', 'b', 0xE9, 0xA7, 0x3B1, 0x20AC, 0xFFFF, 0x1F600},
        {'a', 'b', ' ', 'l', 0xA7},
        {'a', ' ', 0x4E2D, 0x65E5, 0x416, 0xA7},
    };
    for (const std::vector<char32_t>& mix : mixes) {
        for (int k = 0; k < 300; ++k) {
            std::vector<Unit> t(rng() % 400);
            // Codes far apart, or as often as every other unit.
            const bool sparse = k % 2 == 0;
            for (Unit& u : t) {
                char32_t c;
                do c = mix[rng() % mix.size()];
                while (c > kWidest || (sparse && c == 0xA7 && rng() % 8 != 0));
                u = static_cast<Unit>(c);
            }
            texts.push_back(t);
        }
    }
    return texts;
}

TYPED_TEST(UnitEncode, AgreesWithOneUnitAtATime) {
    for (const std::vector<TypeParam>& in : encode_cases<TypeParam>()) {
        const Encoded expected = encode_plainly(in);
        for (const UnitKernels* k : tables()) {
            for (const std::size_t room : {1, 3, 64}) {
                SCOPED_TRACE(on(*k) << "room " << room << ", " << in.size() << " units");
                ASSERT_EQ(encode_by(*k, in, room), expected);
            }
        }
    }
}

// The whole text, codes and all, as utf8::put writes it one unit at a time.
TYPED_TEST(UnitEncode, WholeTextAgreesWithOneUnitAtATime) {
    for (const std::vector<TypeParam>& in : encode_cases<TypeParam>()) {
        std::string expected;
        bool surrogate = false;
        for (const TypeParam u : in) {
            char bytes[4];
            expected.append(bytes, static_cast<std::size_t>(utf8::put(bytes, u) - bytes));
            surrogate |= u >= 0xD800 && u <= 0xDFFF;
        }
        for (const UnitKernels* k : tables()) {
            SCOPED_TRACE(on(*k) << in.size() << " units");
            std::string out(in.size() * 4 + kEncodeSlack, '\0');
            const EncodedUtf8 encoded = k->encode_utf8(in.data(), in.size(), out.data());
            ASSERT_EQ(encoded.surrogate, surrogate);
            ASSERT_EQ(out.substr(0, encoded.written), expected);
        }
    }
}

// Each name picks its table where the processor runs it; the public functions run the widest
// such table, or the one that VORLET_KERNELS names.
TEST(Kernels, NamesPickTablesAndTheWidestRuns) {
    InstructionSet widest = InstructionSet::portable;
    for (const InstructionSet set : built_instruction_sets()) {
        EXPECT_EQ(instruction_set_named(name_of(set)), set);
        const UnitKernels* k = testing::unit_kernels(name_of(set));
        ASSERT_EQ(k != nullptr, can_run(set)) << name_of(set);
        if (k == nullptr) continue;
        EXPECT_EQ(k->set, set);
        widest = set;
    }
    EXPECT_EQ(testing::unit_kernels("AVX2"), nullptr);
    EXPECT_EQ(testing::unit_kernels(""), nullptr);
    const char* forced = std::getenv("VORLET_KERNELS");
    const std::optional<InstructionSet> named =
        forced ? instruction_set_named(forced) : std::nullopt;
    const InstructionSet expected = named && can_run(*named) ? *named : widest;
    EXPECT_EQ(chosen_instruction_set(), expected);
    EXPECT_EQ(&detail::unit_kernels(), detail::unit_kernels(expected));
}

TEST(UnitScan, EmptyInputMayBeNull) {
    for (const UnitKernels* k : tables()) {
        EXPECT_EQ(k->summarize<char16_t>(nullptr, 0).visible, 0u);
        EXPECT_EQ(k->count<char32_t>(nullptr, 0).visible, 0u);
        EXPECT_EQ((k->strip<std::uint8_t, std::uint8_t>(nullptr, 0, nullptr, 0)), 0u);
        char out[kEncodeSlack];
        EXPECT_EQ(k->encode_legacy<char16_t>(nullptr, 0, 0, out, nullptr, 1).written, 0u);
        EXPECT_EQ(k->encode_utf8<char32_t>(nullptr, 0, out).written, 0u);
        EXPECT_EQ(k->measure_utf8({}).units, 0u);
    }
}

}  // namespace
}  // namespace vorlet
