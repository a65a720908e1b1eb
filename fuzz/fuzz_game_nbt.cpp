// The game's reading of components from NBT and SNBT: every input reads into spans or fails
// with its reader's own error or a budget's, a value reads the same from SNBT as from its
// binary form, and no read gives more characters than max_chars (a small one for the second
// half of the form byte's values). Input: one byte choosing the form (even: SNBT, odd: binary
// NBT), then the text or the bytes.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../tests/cpp/nbt_testing.h"
#include "common.h"
#include "read/game_reading.h"
#include "scan/utf8.h"
#include "tree/nbt.h"
#include "tree/snbt.h"

namespace {

// Patterns that repeat, nest and misuse "%".
const vorlet::Language& fixed_language() {
    static const vorlet::Language table(std::vector<vorlet::StringTable::Entry>{
        {"chat.type.text", "<%s> %s"},
        {"r", "%1$s%1$s"},
        {"bad", "%"},
        {"k", "%2$s%s"},
    });
    return table;
}

const vorlet::Keybinds& fixed_keybinds() {
    static const vorlet::Keybinds table(
        std::vector<vorlet::StringTable::Entry>{{"key.jump", "Space"}});
    return table;
}

vorlet::ReadOptions options{&fixed_language(), &fixed_keybinds()};

// A failed read is the reader's failure, or a budget's when the document was read.
template <class Error>
void check_outcome(const std::variant<vorlet::Vorlet, vorlet::ReadError>& result,
                   const std::variant<vorlet::tree::Document, Error>& parsed) {
    if (const auto* error = std::get_if<vorlet::ReadError>(&result)) {
        if (const auto* reader_error = std::get_if<Error>(&parsed)) {
            FUZZ_CHECK(error->message == reader_error->display());
        } else {
            FUZZ_CHECK(error->message == vorlet::budget_message ||
                       error->message == vorlet::output_budget_message(options.max_chars));
        }
        return;
    }
    FUZZ_CHECK(std::holds_alternative<vorlet::tree::Document>(parsed));
    const vorlet::Vorlet& v = std::get<vorlet::Vorlet>(result);
    FUZZ_CHECK(fuzz::is_canonical(v));
    FUZZ_CHECK(vorlet::utf8::count_scalars(v.text()) <= options.max_chars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
    options.max_chars = data[0] < 128 ? vorlet::default_max_chars : 2000;
    if (data[0] % 2 == 1) {
        check_outcome(vorlet::read_nbt(s, options), vorlet::nbt::read(s));
        return 0;
    }
    const auto parsed = vorlet::snbt::parse(s);
    const auto result = vorlet::read_snbt(s, options);
    check_outcome(result, parsed);
    // Binary strings hold UTF-16 units: only valid UTF-8 survives the trip to them unchanged.
    if (!std::holds_alternative<vorlet::Vorlet>(result) || !fuzz::is_valid_utf8(s)) return 0;

    // The binary form as the game writes it reads to the same spans.
    nbt_testing::Bytes bytes;
    if (!nbt_testing::Encoder::encode(std::get<vorlet::tree::Document>(parsed).root(), bytes)) {
        return 0;  // a string grew past 65535 bytes
    }
    const auto binary = vorlet::read_nbt(bytes.str(), options);
    FUZZ_CHECK(std::holds_alternative<vorlet::Vorlet>(binary));
    FUZZ_CHECK(std::get<vorlet::Vorlet>(binary) == std::get<vorlet::Vorlet>(result));
    return 0;
}
