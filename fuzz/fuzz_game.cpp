// The game's reading of JSON components: every input reads into spans or fails with the JSON
// reader's own error (as the game reads JSON) or a budget's, with a fixed language or with one
// read from the input. What is read from valid UTF-8 is valid UTF-8, and never more characters
// than max_chars. Input: a component, or a language file, a NUL byte and a component.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common.h"
#include "read/game_reading.h"
#include "scan/utf8.h"
#include "tree/json.h"

namespace {

// Patterns that repeat, nest, misuse "%" and hold codes.
const vorlet::Language& fixed_language() {
    static const vorlet::Language table(std::vector<vorlet::StringTable::Entry>{
        {"chat.type.text", "<%s> %s"},
        {"r", "%1$s%1$s"},
        {"c",
         "\xC2\xA7"
         "c%s\xC2\xA7r!\xC2\xA7"},
        {"bad", "hi %"},
        {"k", "%2$s%s%s"},
        {"key.jump", "Jump"},
    });
    return table;
}

const vorlet::Keybinds& fixed_keybinds() {
    static const vorlet::Keybinds table(
        std::vector<vorlet::StringTable::Entry>{{"key.jump", "\xC2\xA7lSpace"}});
    return table;
}

// Small enough that repeated arguments and long patterns meet it.
constexpr std::size_t kMaxChars = 2000;

void check(std::string_view json, vorlet::ReadOptions options, bool valid_text) {
    const auto parsed = vorlet::json::parse(json, vorlet::json::game);
    for (const std::size_t max_chars : {vorlet::default_max_chars, kMaxChars}) {
        options.max_chars = max_chars;
        const auto result = vorlet::read_json(json, options);
        if (const auto* error = std::get_if<vorlet::ReadError>(&result)) {
            if (const auto* parse_error = std::get_if<vorlet::ParseError>(&parsed)) {
                FUZZ_CHECK(error->message == parse_error->display());
            } else {
                FUZZ_CHECK(error->message == vorlet::budget_message ||
                           error->message == vorlet::output_budget_message(max_chars));
            }
            continue;
        }
        FUZZ_CHECK(std::holds_alternative<vorlet::tree::Document>(parsed));
        const vorlet::Vorlet& v = std::get<vorlet::Vorlet>(result);
        FUZZ_CHECK(fuzz::is_canonical(v));
        FUZZ_CHECK(vorlet::utf8::count_scalars(v.text()) <= max_chars);
        if (valid_text) FUZZ_CHECK(fuzz::is_valid_utf8(v.plain_text()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    const bool valid = fuzz::is_valid_utf8(s);
    const std::size_t nul = s.find('\0');
    if (nul == std::string_view::npos) {
        check(s, {}, valid);
        check(s, {&fixed_language(), &fixed_keybinds()}, valid);
        return 0;
    }
    const std::string_view file = s.substr(0, nul), component = s.substr(nul + 1);
    auto language = vorlet::Language::from_json(file);
    if (auto* error = std::get_if<vorlet::ParseError>(&language)) {
        FUZZ_CHECK(error->message.find(" at line ") != std::string::npos);
        check(component, {}, valid);
        return 0;
    }
    const vorlet::Language& lang = std::get<vorlet::Language>(language);
    for (std::size_t i = 0; i < lang.size(); ++i) {
        FUZZ_CHECK(lang.find(lang.entry(i).key) == lang.entry(i).value);
    }
    check(component, {&lang, &fixed_keybinds()}, valid);
    return 0;
}
