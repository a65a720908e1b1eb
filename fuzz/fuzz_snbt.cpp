// SNBT: every input reads into a document or fails with a line and column inside the input,
// and the document printed as SNBT reads again to the same document (which checks, among
// others, that the text of every number reads back as its value, and that what bool() and
// uuid() make is a plain byte and int array). Strings read from valid UTF-8 are valid UTF-8.
#include <string>
#include <string_view>
#include <variant>

#include "../tests/cpp/nbt_testing.h"
#include "common.h"
#include "scan/utf8.h"
#include "tree/snbt.h"

namespace {

using vorlet::tree::Value;

void walk(Value v, int depth, bool valid) {
    FUZZ_CHECK(depth <= 513);
    std::size_t children = 0;
    for (const Value child : v) walk(child, depth + 1, valid), ++children;
    if (valid && v.is(vorlet::tree::Kind::string)) FUZZ_CHECK(fuzz::is_valid_utf8(v.as_string()));
    FUZZ_CHECK(children == v.size());
    (void)v.as_bool();
    (void)v.as_string();
    (void)v.unwrapped();
    (void)v.find("text");
}

// Columns count characters; one past the last one is the end of the input or the line.
void check_position(std::string_view input, const std::string& message) {
    const fuzz::LinePosition p = fuzz::line_position(input, message);
    const std::size_t start = p.line_start;
    const std::string_view rest = input.substr(start, input.find('\n', start) - start);
    FUZZ_CHECK(p.column >= 1 && p.column <= vorlet::utf8::count_scalars(rest) + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    auto parsed = vorlet::snbt::parse(s);
    if (auto* error = std::get_if<vorlet::snbt::Error>(&parsed)) {
        check_position(s, error->message);
        return 0;
    }
    const Value root = std::get<vorlet::tree::Document>(parsed).root();
    walk(root, 0, fuzz::is_valid_utf8(s));
    const std::string printed = nbt_testing::print(root);
    auto again = vorlet::snbt::parse(printed);
    if (auto* error = std::get_if<vorlet::snbt::Error>(&again)) {
        fuzz::fail("printed SNBT does not read", error->message, printed);
    }
    const std::string reprinted =
        nbt_testing::print(std::get<vorlet::tree::Document>(again).root());
    fuzz::check_same(printed, reprinted, "printed differently");
    return 0;
}
