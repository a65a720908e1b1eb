// Legacy text in both code characters, with the hex forms, and as the renderer reads it: never
// an empty span or two neighbours of one look, never more text than came in, and the same
// text as strip_codes wherever the two rules agree. The reader of code points reads valid text
// as the reader of UTF-8 does, and the JSON readers' rules read as the JSON readers' own reader
// (while both exist).
#include <string>
#include <string_view>

#include "common.h"
#include "model/text.h"
#include "read/dialect.h"
#include "read/json_component_testing.h"
#include "scan/utf8.h"

namespace {

// A "§" whose code character lies beyond the BMP: the renderer draws half of it as U+FFFD,
// where strip_codes drops it whole.
bool has_wide_code(std::string_view s) {
    for (std::size_t i = 0; (i = s.find("\xC2\xA7", i)) != std::string_view::npos; i += 2) {
        if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 2]) >= 0xF0) return true;
    }
    return false;
}

void check_spans(const vorlet::Vorlet& v, std::string_view input, bool valid) {
    FUZZ_CHECK(fuzz::is_canonical(v));
    const std::string plain = v.plain_text();
    FUZZ_CHECK(plain.size() <= input.size());
    if (valid) FUZZ_CHECK(fuzz::is_valid_utf8(plain));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    const bool valid = fuzz::is_valid_utf8(s);

    const vorlet::Vorlet section = vorlet::read_legacy(s, vorlet::CodeChar::section);
    const vorlet::Vorlet ampersand = vorlet::read_legacy(s, vorlet::CodeChar::ampersand);
    check_spans(section, s, valid);
    check_spans(ampersand, s, valid);
    // Without "&" the two code characters read alike.
    if (s.find('&') == std::string_view::npos) FUZZ_CHECK(section == ampersand);

    if (valid) {
        std::u32string wide;
        vorlet::utf8::for_each(s, [&wide](char32_t c) { wide.push_back(c); });
        for (const auto code_char : {vorlet::CodeChar::section, vorlet::CodeChar::ampersand}) {
            const auto read = vorlet::read_legacy(wide.data(), wide.size(), code_char);
            FUZZ_CHECK(read && *read == vorlet::read_legacy(s, code_char));
        }
    }

    const vorlet::Look inherited(vorlet::TextColor::named(vorlet::NamedColor{3}),
                                 vorlet::Style{.bold = true});
    vorlet::Vorlet scratch;
    for (const bool bare : {true, false}) {
        vorlet::Vorlet before, now;
        vorlet::component::append_legacy(s, inherited.color(), inherited.style(),
                                         bare ? vorlet::component::CodePolicy::bare_string
                                              : vorlet::component::CodePolicy::component_text,
                                         before, scratch);
        vorlet::append_legacy(now, s, inherited,
                              bare ? vorlet::bare_string_rules : vorlet::component_text_rules);
        FUZZ_CHECK(now == before);
    }

    vorlet::Vorlet rendered;
    const vorlet::Look base(vorlet::TextColor::rgb(1, 2, 3), vorlet::Style{.italic = true});
    vorlet::append_legacy(rendered, s, base, vorlet::LegacyRules{});
    check_spans(rendered, s, valid);
    if (valid && !has_wide_code(s)) FUZZ_CHECK(rendered.plain_text() == vorlet::strip_codes(s));
    return 0;
}
