// Reading into the component model: every input reads as the flat reader of its form reads it
// (the same errors), every string the model holds is valid UTF-8, heights are right, and resolve
// gives the flat reader's spans (or its budget error), with and without a language. Input: one
// byte choosing the form (JSON, binary NBT, SNBT, legacy with "§", legacy with "&"), then the
// text or the bytes.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common.h"
#include "component/read/read_component.h"
#include "component/read/resolve.h"
#include "read/dialect.h"
#include "read/game_reading.h"

namespace {

using vorlet::ReadError;
using vorlet::ReadOptions;
using vorlet::Vorlet;
using namespace vorlet::component;

const vorlet::Language& fixed_language() {
    static const vorlet::Language table(std::vector<vorlet::StringTable::Entry>{
        {"chat.type.text", "<%s> %s"},
        {"r", "%1$s%1$s"},
        {"c",
         "\xC2\xA7"
         "c%s\xC2\xA7r!"},
        {"bad", "hi %"},
        {"k", "%2$s%s%s"},
        {"key.jump", "Jump %s"},
    });
    return table;
}

const vorlet::Keybinds& fixed_keybinds() {
    static const vorlet::Keybinds table(
        std::vector<vorlet::StringTable::Entry>{{"key.jump", "\xC2\xA7lSpace"}});
    return table;
}

void check_data(const Data& d) {
    FUZZ_CHECK(fuzz::is_valid_utf8(d.text));
    for (const std::string& key : d.keys) FUZZ_CHECK(fuzz::is_valid_utf8(key));
    if (d.is(Data::Type::compound)) FUZZ_CHECK(d.keys.size() == d.items.size());
    for (const Data& item : d.items) check_data(item);
}

void check_text(const std::string& s) {
    FUZZ_CHECK(fuzz::is_valid_utf8(s));
}

void check_text(const std::optional<std::string>& s) {
    if (s) check_text(*s);
}

// Every string valid; the height one more than the highest of what the node holds.
std::size_t check_node(const Component& c);

std::size_t check_nested(const Ptr& c) {
    return c ? check_node(*c) : 0;
}

std::size_t check_node(const Component& c) {
    for (const std::string* s : {&c.content, &c.key, &c.name, &c.objective, &c.pattern, &c.path,
                                 &c.source_value, &c.atlas, &c.sprite}) {
        check_text(*s);
    }
    check_text(c.fallback);
    check_text(c.score_value);
    check_text(c.style.font);
    check_text(c.style.insertion);
    for (const Data* d : {&c.literal, &c.player, &c.unknown}) check_data(*d);
    std::size_t below = check_nested(c.separator);
    for (const Ptr& p : c.args) below = std::max(below, check_nested(p));
    for (const Ptr& p : c.children) below = std::max(below, check_nested(p));
    if (const auto& click = c.style.click) {
        check_text(click->name);
        check_text(click->value);
        check_data(click->data);
    }
    if (const auto& hover = c.style.hover) {
        for (const std::string* s : {&hover->name, &hover->id, &hover->entity_type}) {
            check_text(*s);
        }
        check_text(hover->tag);
        for (const Data* d : {&hover->components, &hover->uuid, &hover->data}) check_data(*d);
        below = std::max(below, check_nested(hover->text));
        below = std::max(below, check_nested(hover->entity_name));
    }
    FUZZ_CHECK(c.height == below + 1);
    FUZZ_CHECK(c.height <= max_depth);
    return c.height;
}

void check_same(const std::variant<Vorlet, ReadError>& a,
                const std::variant<Vorlet, ReadError>& b) {
    FUZZ_CHECK(a.index() == b.index());
    if (const auto* error = std::get_if<ReadError>(&a)) {
        FUZZ_CHECK(error->message == std::get<ReadError>(b).message);
        return;
    }
    FUZZ_CHECK(std::get<Vorlet>(a) == std::get<Vorlet>(b));
}

// The model of a form with its flat reader: failures alike, or a model that resolves as the
// flat reading does (when the input's text is what the model holds: valid UTF-8).
template <class Flat>
void check_form(const ReadResult& model, Flat&& flat, bool compare, bool named_roots) {
    const std::variant<Vorlet, ReadError> plain = flat(ReadOptions{});
    if (const auto* error = std::get_if<ReadError>(&model)) {
        FUZZ_CHECK(std::holds_alternative<ReadError>(plain));
        FUZZ_CHECK(error->message == std::get<ReadError>(plain).message);
        return;
    }
    const Component& root = *std::get<Ptr>(model);
    check_node(root);
    // A named root tag, which only the model's reader takes.
    if (named_roots && std::holds_alternative<ReadError>(plain) &&
        std::get<ReadError>(plain).message != vorlet::budget_message) {
        return;
    }
    if (!compare) return;
    for (const ReadOptions& options :
         {ReadOptions{}, ReadOptions{&fixed_language(), &fixed_keybinds()}}) {
        check_same(resolve(root, options), flat(options));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool valid = fuzz::is_valid_utf8(s);
    switch (data[0] % 5) {
        case 0:
            check_form(
                from_json(s), [&](const ReadOptions& o) { return vorlet::read_json(s, o); }, valid,
                false);
            break;
        case 1:
            // Binary strings are decoded: the model holds what the flat reader reads.
            check_form(
                from_nbt(s), [&](const ReadOptions& o) { return vorlet::read_nbt(s, o); }, true,
                true);
            break;
        case 2:
            check_form(
                from_snbt(s), [&](const ReadOptions& o) { return vorlet::read_snbt(s, o); }, valid,
                false);
            break;
        default: {
            const auto code =
                data[0] % 5 == 3 ? vorlet::CodeChar::section : vorlet::CodeChar::ampersand;
            const Ptr model = from_legacy(s, code);
            check_node(*model);
            if (valid) {
                check_same(resolve(*model),
                           std::variant<Vorlet, ReadError>(vorlet::read_legacy(s, code)));
            }
            break;
        }
    }
    return 0;
}
