// JSON components: every input reads into spans or fails with a position inside the input, the
// one-pass reader gives exactly what the walk over the value tree gives (the same spans, or the
// same failure), and what the writer makes of the spans reads again. (Not always to the same
// spans: "translate" keeps its "§" codes, which the writer hands on as text.) The game's reading
// (json::game) accepts all the strict one does and more (lone surrogate escapes, numbers of any
// size): what it accepts from valid UTF-8 decodes to valid UTF-8, its flags are exactly its
// numbers and booleans, and its failures name a column counted in characters.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "../tests/cpp/describe.h"
#include "common.h"
#include "read/json_component.h"
#include "read/json_component_testing.h"
#include "scan/utf8.h"
#include "tree/json.h"

namespace {

// A reading's outcome as one line: its spans as rows, or its failure.
std::string outcome(const std::variant<vorlet::Vorlet, vorlet::ParseError>& r) {
    if (const auto* error = std::get_if<vorlet::ParseError>(&r)) return "error: " + error->message;
    std::string out;
    for (const auto& row : vorlet::testing::describe(std::get<vorlet::Vorlet>(r))) {
        out += "{\"" + row.text + "\", \"" + row.color + "\", \"" + row.flags + "\"} ";
    }
    return out;
}

// Walks every node so that each accessor runs on every kind.
std::size_t walk(vorlet::json::Value v, int depth) {
    FUZZ_CHECK(depth < 200);
    std::size_t n = 1;
    switch (v.kind()) {
        case vorlet::json::Kind::array:
        case vorlet::json::Kind::object: {
            std::size_t children = 0;
            for (const auto child : v) n += walk(child, depth + 1), ++children;
            FUZZ_CHECK(children == v.size());
            if (v.is(vorlet::json::Kind::object)) {
                FUZZ_CHECK(children % 2 == 0);
                (void)v.find("text");
                (void)v.find("extra");
            }
            break;
        }
        default:
            (void)v.as_bool();
            (void)v.as_string();
            FUZZ_CHECK(v.size() == 0);
    }
    return n;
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
    FUZZ_CHECK(line >= 1);
    // Find the start of line `line`; the column then counts bytes on that line.
    std::size_t start = 0;
    for (unsigned long long l = 1; l < line; ++l) {
        const std::size_t nl = input.find('\n', start);
        FUZZ_CHECK(nl != std::string_view::npos);
        start = nl + 1;
    }
    FUZZ_CHECK(column <= input.size() - start);
    FUZZ_CHECK(input.substr(start, column).find('\n') == std::string_view::npos);
}

// The game's reading: every string valid UTF-8 (when the input is), and a flag on exactly the
// numbers and booleans.
void check_game_values(vorlet::json::Value v, bool valid, int depth) {
    FUZZ_CHECK(depth < 200);
    const vorlet::json::Kind k = v.kind();
    FUZZ_CHECK(v.flag().has_value() ==
               (k == vorlet::json::Kind::number || k == vorlet::json::Kind::boolean));
    if (k == vorlet::json::Kind::string && valid) FUZZ_CHECK(fuzz::is_valid_utf8(v.as_string()));
    for (const auto child : v) check_game_values(child, valid, depth + 1);
}

void check_game(std::string_view s, bool strict_accepted) {
    const auto game = vorlet::json::parse(s, vorlet::json::game);
    if (const auto* error = std::get_if<vorlet::ParseError>(&game)) {
        FUZZ_CHECK(!strict_accepted);
        const fuzz::LinePosition p = fuzz::line_position(s, error->message);
        const std::size_t end = std::min(s.find('\n', p.line_start), s.size());
        FUZZ_CHECK(p.column <=
                   vorlet::utf8::count_scalars(s.substr(p.line_start, end - p.line_start)));
        return;
    }
    check_game_values(std::get<vorlet::json::Document>(game).root(), fuzz::is_valid_utf8(s), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);

    auto doc = vorlet::json::parse(s);
    if (auto* d = std::get_if<vorlet::json::Document>(&doc)) walk(d->root(), 0);
    check_game(s, std::holds_alternative<vorlet::json::Document>(doc));

    auto parsed = vorlet::try_parse_json_component(s);
    FUZZ_CHECK(doc.index() == parsed.index());
    const auto one_pass = vorlet::read_json_component(s);
    if (one_pass != parsed) {
        fuzz::fail("the one-pass reader and the tree walk differ", outcome(one_pass),
                   outcome(parsed));
    }
    if (auto* error = std::get_if<vorlet::ParseError>(&parsed)) {
        FUZZ_CHECK(*error == std::get<vorlet::ParseError>(doc));
        check_position(s, error->message);
        return 0;
    }
    const std::string json = vorlet::json_testing::to_json(std::get<vorlet::Vorlet>(parsed));
    auto again = vorlet::try_parse_json_component(json);
    if (auto* error = std::get_if<vorlet::ParseError>(&again)) {
        std::fprintf(stderr, "written JSON does not read: %s\n%s\n", error->message.c_str(),
                     json.c_str());
        std::abort();
    }
    return 0;
}
