// Legacy "§" text: the reader, the writer, and the two scans over UTF-8 and fixed-width text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "model/text.h"
#include "scan/utf8.h"

namespace {

std::vector<char32_t> scalars(std::string_view s) {
    std::vector<char32_t> out;
    vorlet::utf8::for_each(s, [&](char32_t c) { out.push_back(c); });
    return out;
}

// The fixed-width scans and reader over `cps` narrowed to Unit must match the UTF-8 ones.
template <class Unit>
void check_fixed(const std::vector<char32_t>& cps, const std::vector<char32_t>& stripped,
                 std::size_t count, const vorlet::Vorlet& parsed) {
    std::vector<Unit> in(cps.begin(), cps.end());
    std::vector<Unit> out(in.size() + 1);
    const std::size_t n = vorlet::strip_codes(in.data(), in.size(), out.data());
    FUZZ_CHECK(n <= in.size());
    FUZZ_CHECK(n == stripped.size());
    for (std::size_t k = 0; k < n; ++k) FUZZ_CHECK(char32_t{out[k]} == stripped[k]);
    FUZZ_CHECK(vorlet::count_visible_chars(in.data(), in.size()) == count);
    const std::optional<vorlet::Vorlet> from_units = vorlet::Vorlet::parse(in.data(), in.size());
    FUZZ_CHECK(from_units && *from_units == parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view section = "\xC2\xA7";

    const std::string stripped = vorlet::strip_codes(s);
    const std::size_t count = vorlet::count_visible_chars(s);
    FUZZ_CHECK(stripped.size() <= s.size());
    FUZZ_CHECK(count == vorlet::utf8::count_scalars(stripped));

    // The reader keeps what strip_codes keeps, plus a trailing lone "§".
    const vorlet::Vorlet v = vorlet::Vorlet::parse(s);
    const std::string plain = v.plain_text();
    const bool lone_tail = plain.size() == stripped.size() + section.size();
    FUZZ_CHECK(plain.size() == stripped.size() || lone_tail);
    FUZZ_CHECK(std::string_view(plain).substr(0, stripped.size()) == stripped);
    if (lone_tail) FUZZ_CHECK(std::string_view(plain).substr(stripped.size()) == section);
    for (const vorlet::SpanView span : v) {
        FUZZ_CHECK(!span.text.empty());
        FUZZ_CHECK(!span.color || span.color->is_named());
    }

    (void)v.to_legacy();
    // Malformed bytes need only not crash: a lone lead byte ending one span can pair up with a
    // continuation byte starting the next and make a new "§" in the written text.
    if (!fuzz::is_valid_utf8(s)) return 0;

    // Written back and read again, the text is the same.
    FUZZ_CHECK(vorlet::Vorlet::parse(v.to_legacy()).plain_text() == plain);
    const std::vector<char32_t> cps = scalars(s);
    const std::vector<char32_t> stripped_cps = scalars(stripped);
    FUZZ_CHECK(fuzz::is_valid_utf8(stripped));
    FUZZ_CHECK(count == stripped_cps.size());

    char32_t widest = 0;
    for (char32_t c : cps) widest = c > widest ? c : widest;
    check_fixed<char32_t>(cps, stripped_cps, count, v);
    if (widest <= 0xFFFF) check_fixed<char16_t>(cps, stripped_cps, count, v);
    if (widest <= 0xFF) check_fixed<std::uint8_t>(cps, stripped_cps, count, v);
    return 0;
}
