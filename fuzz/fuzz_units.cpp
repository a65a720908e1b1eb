// The scans, the count, the transcoders and the measure of UTF-8 over fixed-width units, every
// table of vector kernels that runs here held to the portable one, on any units (surrogates
// included) and at any offset of a block.
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "units/kernels_testing.h"
#include "units/unit_scan.h"
#include "units/units_to_utf8.h"

namespace {

using vorlet::detail::UnitKernels;

const UnitKernels& portable() {
    return *vorlet::testing::unit_kernels("portable");
}

// Every other table that runs here.
const std::vector<const UnitKernels*>& vector_tables() {
    static const std::vector<const UnitKernels*> tables = [] {
        std::vector<const UnitKernels*> out;
        for (const std::string_view name : vorlet::testing::kernel_names()) {
            const UnitKernels* k = vorlet::testing::unit_kernels(name);
            if (k != nullptr && k != &portable()) out.push_back(k);
        }
        return out;
    }();
    return tables;
}

// Most units come from the few that matter, so that codes and every class meet often; in chat
// mode only from ASCII, "§" and a few other characters, so that long runs of text between codes
// (which the widest blocks take whole) come up too.
char32_t pick_unit(FuzzedDataProvider& in, char32_t widest, bool chat) {
    static constexpr char32_t kNear[] = {'a',    0x7F,   0x80,   0xA7,    0xA7,    0xE9,
                                         0xFF,   0x100,  0x7FF,  0x800,   0xD7FF,  0xD800,
                                         0xDFFF, 0xE000, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    static constexpr char32_t kChat[] = {'a', 'b', ' ', 'l', 'l', 'o', 0xA7, 0xE9, 0x4E2D, 0x1F600};
    if (chat) {
        const char32_t u = kChat[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kChat) - 1)];
        return u > widest ? 'z' : u;
    }
    char32_t u = in.ConsumeBool() ? kNear[in.ConsumeIntegralInRange<std::size_t>(0, 17)]
                                  : in.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
    return u > widest ? u % (widest + 1) : u;
}

// All that one encoding run reports, held by value so that the defaulted comparison covers every
// field when two paths are compared.
struct Encoding {
    std::string utf8;
    std::vector<std::pair<std::size_t, char32_t>> codes;
    std::size_t read = 0;
    bool surrogate = false;
    bool operator==(const Encoding&) const = default;
};

template <class Unit>
Encoding encode(const UnitKernels& k, const std::vector<Unit>& in, std::size_t from,
                std::size_t room) {
    Encoding e;
    std::string out(in.size() * 4 + vorlet::kEncodeSlack, '\0');
    std::vector<vorlet::LegacyCode> codes(room);
    const vorlet::EncodedLegacy step =
        k.encode_legacy(in.data(), from, in.size(), out.data(), codes.data(), room);
    FUZZ_CHECK(step.codes <= room && step.read <= in.size());
    e.utf8 = out.substr(0, step.written);
    for (std::size_t k = 0; k < step.codes; ++k) e.codes.emplace_back(codes[k].at, codes[k].code);
    e.read = step.read;
    e.surrogate = step.surrogate;
    return e;
}

// The whole text through encode_utf8: its UTF-8, and whether it held a surrogate.
template <class Unit>
std::pair<std::string, bool> encode_whole(const UnitKernels& k, const std::vector<Unit>& in) {
    std::string out(in.size() * 4 + vorlet::kEncodeSlack, '\0');
    const vorlet::EncodedUtf8 e = k.encode_utf8(in.data(), in.size(), out.data());
    FUZZ_CHECK(e.written <= in.size() * 4);
    return {out.substr(0, e.written), e.surrogate};
}

template <class Unit>
void check(FuzzedDataProvider& in) {
    constexpr char32_t kWidest = sizeof(Unit) == 1 ? 0xFF : sizeof(Unit) == 2 ? 0xFFFF : 0x10FFFF;
    const std::size_t from = in.ConsumeIntegralInRange<std::size_t>(0, 70);
    const std::size_t room = in.ConsumeIntegralInRange<std::size_t>(1, 80);
    const bool chat = in.ConsumeBool();
    std::vector<Unit> units;
    while (in.remaining_bytes() > 0 && units.size() < 4096) {
        units.push_back(static_cast<Unit>(pick_unit(in, kWidest, chat)));
    }
    const std::size_t start = from < units.size() ? from : units.size();

    const UnitKernels& plain = portable();
    const vorlet::UnitSummary summary = plain.summarize(units.data(), units.size());
    const vorlet::UnitCount count = plain.count(units.data(), units.size());
    FUZZ_CHECK(count.visible == summary.visible && count.surrogate == summary.surrogate);
    const Encoding encoding = encode(plain, units, start, room);
    // What the encoding read holds no surrogate it missed.
    FUZZ_CHECK(encoding.surrogate ||
               !plain.summarize(units.data() + start, encoding.read - start).surrogate);
    for (const UnitKernels* k : vector_tables()) {
        const vorlet::UnitSummary s = k->summarize(units.data(), units.size());
        FUZZ_CHECK(s.visible == summary.visible && s.max_kept == summary.max_kept &&
                   s.surrogate == summary.surrogate && s.sections == summary.sections &&
                   s.utf8_bound == summary.utf8_bound);
        const vorlet::UnitCount c = k->count(units.data(), units.size());
        FUZZ_CHECK(c.visible == summary.visible && c.surrogate == summary.surrogate);
        FUZZ_CHECK(encode(*k, units, start, room) == encoding);
        FUZZ_CHECK(encode_whole(*k, units) == encode_whole(plain, units));
        std::vector<Unit> kept(summary.visible), kept_portably(summary.visible);
        FUZZ_CHECK(k->strip(units.data(), units.size(), kept.data(), kept.size()) ==
                   summary.visible);
        plain.strip(units.data(), units.size(), kept_portably.data(), kept_portably.size());
        FUZZ_CHECK(kept == kept_portably);
        // The measure of UTF-8 as units, on the transcoder's bytes.
        const vorlet::units::Extent e = k->measure_utf8(encoding.utf8);
        const vorlet::units::Extent plain_e = plain.measure_utf8(encoding.utf8);
        FUZZ_CHECK(e.units == plain_e.units && e.max_char == plain_e.max_char);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Each input tests one width. 8-bit units cannot hold surrogates, 16-bit units can, and 32-bit
    // units also go past 0xFFFF.
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            check<std::uint8_t>(in);
            break;
        case 1:
            check<char16_t>(in);
            break;
        default:
            check<char32_t>(in);
            break;
    }
    return 0;
}
