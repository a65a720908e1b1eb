// The writers of JSON into fixed-width units: on every path and every unit width that holds the
// text, the measured size and kind and the units written agree with the writer of UTF-8, and
// nothing is written past the measured units.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "read/json_component.h"
#include "read/json_component_testing.h"
#include "write/json_units.h"

namespace {

using vorlet::detail::ScanPath;

// The fuzzer's text as valid UTF-8, as every text from Python is: malformed bytes become U+FFFD.
std::string valid_utf8(const std::string& s) {
    std::string out;
    vorlet::utf8::for_each(s, [&](char32_t c) { vorlet::utf8::append(out, c); });
    return out;
}

template <class Unit>
void check_units(const vorlet::Vorlet& v, const std::u32string& expected) {
    constexpr std::size_t kMargin = 64;
    constexpr Unit canary = 0x55;
    for (const ScanPath path : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2}) {
        std::vector<Unit> out(expected.size() + kMargin, canary);
        vorlet::json_units::detail::write_spans(path, v, out.data(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) FUZZ_CHECK(out[i] == expected[i]);
        for (std::size_t i = expected.size(); i < out.size(); ++i) FUZZ_CHECK(out[i] == canary);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    vorlet::Vorlet v;
    const std::size_t spans = in.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t k = 0; k < spans && in.remaining_bytes() > 0; ++k) {
        const auto color = fuzz::pick_color(in);
        vorlet::Style style;
        const auto flags = in.ConsumeIntegral<std::uint8_t>();
        for (std::size_t f = 0; f < vorlet::decorations.size(); ++f) {
            style.*vorlet::decorations[f].flag = (flags >> f) & 1;
        }
        v.append(valid_utf8(fuzz::pick_text(in, 120)), color, style);
    }

    const std::string json = vorlet::json_testing::to_json(v);
    std::u32string expected;
    vorlet::utf8::for_each(json, [&](char32_t c) { expected.push_back(c); });
    char32_t widest = 0;
    for (const char32_t c : expected) widest = std::max(widest, c);

    const vorlet::JsonExtent plain =
        vorlet::json_units::detail::measure(ScanPath::Portable, v.text());
    for (const ScanPath path : {ScanPath::Sse2, ScanPath::Avx2}) {
        const vorlet::JsonExtent e = vorlet::json_units::detail::measure(path, v.text());
        FUZZ_CHECK(e.units == plain.units && e.max_char == plain.max_char);
    }
    const vorlet::JsonExtent extent = vorlet::measure_json(v);
    FUZZ_CHECK(extent.units == expected.size());
    FUZZ_CHECK(extent.max_char == (widest > 0xFFFF ? 0x10FFFF
                                   : widest > 0xFF ? 0xFFFF
                                   : widest > 0x7F ? 0xFF
                                                   : 0x7F));
    if (extent.max_char <= 0xFF) check_units<std::uint8_t>(v, expected);
    if (extent.max_char <= 0xFFFF) check_units<char16_t>(v, expected);
    check_units<char32_t>(v, expected);
    return 0;
}
