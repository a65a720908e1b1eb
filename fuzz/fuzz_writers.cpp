// The writers for other tools, and the MiniMessage reader. The input is read as MiniMessage
// and, byte by byte again, as random spans; every writer runs on both texts. Checked: MiniMessage
// reads back what it wrote, HTML holds only its own markup, terminal text only its own escapes
// (neither any bidi control), and legacy text reads back to the same spans in both modes
// wherever no span holds a "§" (which first_uncarried_span finds), carries the plain text
// between its codes and is the same written as units.
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "model/text.h"
#include "read/dialect.h"
#include "scan/utf8.h"
#include "write/writers.h"

namespace {

bool shown_control(char32_t c) {
    const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return (vorlet::utf8::is_control(c) && c != '\n' && c != '\t') || bidi;
}

// Our elements are <span ...>, </span> and <br>; outside them no markup character and only
// the five entities.
void check_html(std::string_view html) {
    FUZZ_CHECK(fuzz::is_valid_utf8(html));
    static constexpr std::string_view entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    static constexpr std::string_view attribute_chars =
        "abcdefghijklmnopqrstuvwxyz0123456789_ =\"#:;-";
    int depth = 0;
    for (std::size_t i = 0; i < html.size();) {
        const std::string_view rest = html.substr(i);
        if (rest.starts_with("<br>")) {
            i += 4;
        } else if (rest.starts_with("</span>")) {
            FUZZ_CHECK(--depth >= 0);
            i += 7;
        } else if (rest.starts_with("<span")) {
            const std::size_t end = rest.find('>');
            FUZZ_CHECK(end != std::string_view::npos);
            FUZZ_CHECK(rest.substr(5, end - 5).find_first_not_of(attribute_chars) ==
                       std::string_view::npos);
            FUZZ_CHECK(++depth == 1);
            i += end + 1;
        } else if (rest.front() == '&') {
            bool known = false;
            for (std::string_view e : entities) known = known || rest.starts_with(e);
            FUZZ_CHECK(known);
            ++i;
        } else {
            FUZZ_CHECK(std::string_view("<>\"'").find(rest.front()) == std::string_view::npos);
            const auto d = vorlet::utf8::decode(html, i);
            FUZZ_CHECK(!shown_control(d.cp));
            i += d.len;
        }
    }
    FUZZ_CHECK(depth == 0);
}

// Every control character but tab and newline is the start of one of our SGR escapes.
void check_ansi(std::string_view ansi) {
    FUZZ_CHECK(fuzz::is_valid_utf8(ansi));
    for (std::size_t i = 0; i < ansi.size();) {
        const auto d = vorlet::utf8::decode(ansi, i);
        if (d.cp == 0x1b) {
            const std::size_t end = ansi.find('m', i);
            FUZZ_CHECK(end != std::string_view::npos && ansi[i + 1] == '[');
            FUZZ_CHECK(ansi.substr(i + 2, end - i - 2).find_first_not_of("0123456789;") ==
                       std::string_view::npos);
            i = end + 1;
            continue;
        }
        FUZZ_CHECK(!shown_control(d.cp));
        i += d.len;
    }
}

// The legacy text written as units of one width, back in UTF-8.
template <class Unit>
std::string legacy_units(const vorlet::Vorlet& v, char32_t code_char) {
    const vorlet::units::Extent extent = vorlet::measure_legacy(v, code_char);
    std::vector<Unit> units(extent.units);
    vorlet::write_legacy(v, code_char, units.data(), units.size());
    std::string out;
    for (const Unit u : units) vorlet::utf8::append(out, u);
    return out;
}

// Every width is written, as narrow ones too must stay in their room; those that hold the text
// give the UTF-8 writer's text when the spans are valid UTF-8.
void check_legacy_units(const vorlet::Vorlet& v, char32_t code_char, const std::string& legacy,
                        bool valid) {
    const char32_t widest = vorlet::measure_legacy(v, code_char).max_char;
    auto check = [&](const std::string& written, char32_t holds) {
        if (valid && widest <= holds) FUZZ_CHECK(written == legacy);
    };
    check(legacy_units<std::uint8_t>(v, code_char), 0xFF);
    check(legacy_units<char16_t>(v, code_char), 0xFFFF);
    check(legacy_units<char32_t>(v, code_char), 0x10FFFF);
}

// Legacy codes removed, the plain text remains, unless the texts hold "§" or bytes that could
// pair up with a code into one.
void check_legacy(const vorlet::Vorlet& v) {
    bool valid = true, section = false;
    for (const vorlet::SpanView s : v) {
        valid = valid && fuzz::is_valid_utf8(s.text);
        section = section || s.text.find("\xC2\xA7") != std::string_view::npos;
    }
    FUZZ_CHECK(vorlet::first_uncarried_span(v).has_value() == section);
    const std::string ampersand = vorlet::to_legacy(v, U'&');
    check_legacy_units(v, U'&', ampersand, valid);
    const std::string legacy = vorlet::to_legacy(v, U'§');
    check_legacy_units(v, U'§', legacy, valid);
    if (valid && !section) {
        const vorlet::Vorlet expected = vorlet::testing::canonical(v);
        FUZZ_CHECK(vorlet::testing::canonical(
                       vorlet::read_legacy(ampersand, vorlet::CodeChar::ampersand)) == expected);
        FUZZ_CHECK(vorlet::testing::canonical(
                       vorlet::read_legacy(legacy, vorlet::CodeChar::section)) == expected);
    }
    const std::string plain = v.plain_text();
    if (valid && plain.find("\xC2\xA7") == std::string::npos) {
        FUZZ_CHECK(vorlet::strip_codes(legacy) == plain);
    }
}

void write_all(const vorlet::Vorlet& v) {
    check_legacy(v);
    check_html(vorlet::to_html(v, false));
    check_html(vorlet::to_html(v, true));
    for (auto mode : {vorlet::AnsiColors::truecolor, vorlet::AnsiColors::palette256,
                      vorlet::AnsiColors::named16, vorlet::AnsiColors::none}) {
        check_ansi(vorlet::to_ansi(v, mode));
    }
    const std::string mm = vorlet::to_minimessage(v);
    FUZZ_CHECK(vorlet::read_minimessage(mm) == vorlet::testing::canonical(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    const vorlet::Vorlet read = vorlet::read_minimessage(s);
    FUZZ_CHECK(fuzz::is_canonical(read));
    write_all(read);

    FuzzedDataProvider in(data, size);
    write_all(fuzz::pick_spans(in, 8, 24));
    return 0;
}
