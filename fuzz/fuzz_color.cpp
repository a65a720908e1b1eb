// Colour strings: names, "#RRGGBB", and the round trips through name() and to_hex().
#include <string>
#include <string_view>

#include "common.h"
#include "model/color.h"
#include "model/look.h"

// Feeds the same bytes to the three string readers and checks that whatever one accepts survives
// being written and read again. The bytes then go to code_action, singly and as one 32-bit value,
// to check the limits of its answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);

    if (const auto c = vorlet::TextColor::parse(s)) {
        // The temporary string from to_hex() lives until the full expression ends, so the view is
        // still valid while parse reads it.
        const auto again = vorlet::TextColor::parse(c->is_named() ? c->named_color().name()
                                                                  : std::string_view(c->to_hex()));
        FUZZ_CHECK(again && *again == *c);
        FUZZ_CHECK(c->to_hex().size() == 7 && c->to_hex()[0] == '#');
        (void)c->shadow_rgb();
    }
    if (const auto c = vorlet::TextColor::from_hex(s)) {
        FUZZ_CHECK(!c->is_named());
        FUZZ_CHECK(vorlet::TextColor::from_hex(c->to_hex()) == c);
        // Only parse() insists on the "#".
        FUZZ_CHECK((vorlet::TextColor::parse(s) == c) == (s[0] == '#'));
    }
    if (const auto n = vorlet::NamedColor::from_name(s)) {
        FUZZ_CHECK(n->index < vorlet::NamedColor::count);
        FUZZ_CHECK(vorlet::NamedColor::from_name(n->name()) == n);  // names ignore case
        const vorlet::CodeAction a = vorlet::code_action(static_cast<unsigned char>(n->code()));
        FUZZ_CHECK(a.kind == vorlet::CodeAction::color && a.index == n->index);
    }
    for (std::size_t i = 0; i < size; ++i) {
        const vorlet::CodeAction a = vorlet::code_action(data[i]);
        if (a.kind == vorlet::CodeAction::color) FUZZ_CHECK(a.index < vorlet::NamedColor::count);
    }
    if (size >= 4) {
        // May exceed any real code point. A lookup that cut it to a byte would take 0x163 for
        // 0x63, the code "c"; memcpy is used because data need not be aligned.
        char32_t cp;
        __builtin_memcpy(&cp, data, 4);
        if (vorlet::code_action(cp).kind != vorlet::CodeAction::none) FUZZ_CHECK(cp < 0x80);
    }
    return 0;
}
