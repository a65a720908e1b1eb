// Binary NBT: every input reads into a document or fails naming a byte inside the input (with
// at most a hint after it). A document written back the way the game writes reads again to the
// same document, and no strict prefix of an input accepted in one form is accepted in that
// form, since every tag ends where its type says. A nameless tag always reads as itself; the
// named form is read only when the nameless one fails. Strings are valid UTF-8 whatever the
// bytes (modified UTF-8 decodes lone surrogates to U+FFFD).
#include <string>
#include <string_view>
#include <variant>

#include "../tests/cpp/nbt_testing.h"
#include "common.h"
#include "tree/nbt.h"

namespace {

using vorlet::nbt::Tag;
using vorlet::tree::Kind;
using vorlet::tree::Value;

// Runs every accessor on every node; returns the number of nodes.
std::size_t walk(Value v, int depth) {
    FUZZ_CHECK(depth <= 513);
    std::size_t nodes = 1, children = 0;
    for (const Value child : v) nodes += walk(child, depth + 1), ++children;
    FUZZ_CHECK(children == v.size());
    switch (v.kind()) {
        case Kind::object:
            FUZZ_CHECK(v.tag() == Tag::compound && children % 2 == 0);
            (void)v.find("text");
            (void)v.unwrapped();
            break;
        case Kind::array:
            FUZZ_CHECK(v.tag() == Tag::list || v.tag() == Tag::byte_array ||
                       v.tag() == Tag::int_array || v.tag() == Tag::long_array);
            break;
        case Kind::number:
            FUZZ_CHECK(!v.as_string().empty() && children == 0);
            (void)v.as_bool();
            break;
        case Kind::string:
            FUZZ_CHECK(v.tag() == Tag::string && children == 0);
            FUZZ_CHECK(!v.as_bool());
            FUZZ_CHECK(fuzz::is_valid_utf8(v.as_string()));
            break;
        case Kind::null:
        case Kind::boolean:
            FUZZ_CHECK(v.tag() == Tag::end && depth == 0);
            break;
    }
    return nodes;
}

// "<what> at byte N", then nothing, a hint ("; ...") or what the named reading was.
void check_offset(std::string_view input, const std::string& message) {
    static constexpr std::string_view at = " at byte ";
    const std::size_t where = message.find(at);
    FUZZ_CHECK(where != std::string::npos && where > 0);
    unsigned long long offset = 0;
    int used = 0;
    FUZZ_CHECK(std::sscanf(message.c_str() + where + at.size(), "%llu%n", &offset, &used) == 1);
    const std::string_view rest = std::string_view(message).substr(where + at.size() + used);
    FUZZ_CHECK(rest.empty() || rest.starts_with("; ") || rest.starts_with(" ("));
    FUZZ_CHECK(offset <= input.size());
}

bool accepted(std::string_view bytes, vorlet::nbt::Root root) {
    return std::holds_alternative<vorlet::tree::Document>(vorlet::nbt::read(bytes, root));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorlet::nbt::Root;
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    auto read = vorlet::nbt::read(s);
    const bool nameless = accepted(s, Root::nameless), named = accepted(s, Root::named);
    if (auto* error = std::get_if<vorlet::nbt::Error>(&read)) {
        FUZZ_CHECK(!nameless && !named);
        check_offset(s, error->message);
        for (const Root root : {Root::nameless, Root::named}) {
            check_offset(s, std::get<vorlet::nbt::Error>(vorlet::nbt::read(s, root)).message);
        }
        return 0;
    }
    FUZZ_CHECK(nameless || named);
    const Root form = nameless ? Root::nameless : Root::named;
    const Value root = std::get<vorlet::tree::Document>(read).root();
    const std::string printed = nbt_testing::print(root);
    fuzz::check_same(
        printed,
        nbt_testing::print(std::get<vorlet::tree::Document>(vorlet::nbt::read(s, form)).root()),
        "read differently in its own form");
    // Every node but the root and the list elements begins with at least one byte of its own.
    FUZZ_CHECK(walk(root, 0) <= 2 * size + 1);
    FUZZ_CHECK(!accepted(s.substr(0, size - 1), form) && !accepted(s.substr(0, size / 2), form));

    nbt_testing::Bytes again;
    if (!nbt_testing::Encoder::encode(root, again)) return 0;  // a string grew past 65535 bytes
    auto reread = vorlet::nbt::read(again.str());
    FUZZ_CHECK(std::holds_alternative<vorlet::tree::Document>(reread));
    const std::string after = nbt_testing::print(std::get<vorlet::tree::Document>(reread).root());
    fuzz::check_same(printed, after, "written back differently");
    return 0;
}
