// SNBT: every input reads into a document or fails with a line and column inside the input,
// and the document printed as SNBT reads again to the same document (which checks, among
// others, that the text of every number reads back as its value).
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "../tests/cpp/nbt_testing.h"
#include "common.h"
#include "snbt.h"
#include "utf8.h"

namespace {

using vorlet::nbt::Value;

void walk(Value v, int depth) {
    FUZZ_CHECK(depth <= 513);
    std::size_t children = 0;
    for (const Value child : v) walk(child, depth + 1), ++children;
    FUZZ_CHECK(children == v.size());
    (void)v.as_bool();
    (void)v.as_string();
    (void)v.unwrap();
    (void)v.find("text");
}

void check_position(std::string_view input, const std::string& message) {
    static constexpr std::string_view at = " at line ";
    const std::size_t where = message.rfind(at);
    FUZZ_CHECK(where != std::string::npos && where > 0);
    unsigned long long line = 0, column = 0;
    int used = 0;
    FUZZ_CHECK(std::sscanf(message.c_str() + where + at.size(), "%llu column %llu%n", &line,
                           &column, &used) == 2);
    FUZZ_CHECK(where + at.size() + static_cast<std::size_t>(used) == message.size());
    FUZZ_CHECK(line >= 1 && column >= 1);
    std::size_t start = 0;
    for (unsigned long long l = 1; l < line; ++l) {
        const std::size_t nl = input.find('\n', start);
        FUZZ_CHECK(nl != std::string_view::npos);
        start = nl + 1;
    }
    // Columns count characters; one past the last one is the end of the input or the line.
    const std::string_view rest = input.substr(start, input.find('\n', start) - start);
    FUZZ_CHECK(column <= vorlet::utf8::count_scalars(rest) + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    auto parsed = vorlet::snbt::parse(s);
    if (auto* error = std::get_if<vorlet::snbt::Error>(&parsed)) {
        check_position(s, error->message);
        return 0;
    }
    const Value root = std::get<vorlet::nbt::Document>(parsed).root();
    walk(root, 0);
    const std::string printed = nbt_testing::print(root);
    auto again = vorlet::snbt::parse(printed);
    if (auto* error = std::get_if<vorlet::snbt::Error>(&again)) {
        std::fprintf(stderr, "printed SNBT does not read: %s\n%s\n", error->message.c_str(),
                     printed.c_str());
        std::abort();
    }
    const std::string reprinted = nbt_testing::print(std::get<vorlet::nbt::Document>(again).root());
    if (reprinted != printed) {
        std::fprintf(stderr, "printed differently:\n%s\n%s\n", printed.c_str(), reprinted.c_str());
        std::abort();
    }
    return 0;
}
