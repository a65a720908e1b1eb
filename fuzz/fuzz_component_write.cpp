// The component writers: random components, written for a random release in every form, read
// back with the project's readers. JSON parses, SNBT parses, NBT reads (from 1.20.3, and is
// refused before) to the same tree as the SNBT, and the Data tree written out gives the same
// text as the direct writers.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "../tests/cpp/nbt_testing.h"
#include "common.h"
#include "component/write/write_component.h"
#include "tree/json.h"
#include "tree/nbt.h"
#include "tree/snbt.h"

namespace {

using namespace vorlet::component;

// Pieces of text that need care somewhere: quotes of both kinds, escapes, controls, NUL,
// "§", characters of two, three and four bytes, SNBT's syntax.
constexpr std::array<std::string_view, 18> pieces = {"a",
                                                     "Z9",
                                                     " ",
                                                     "\"",
                                                     "'",
                                                     "\\",
                                                     "\n",
                                                     std::string_view("\0", 1),
                                                     "\x01",
                                                     "\xC2\xA7",
                                                     "é",
                                                     "日",
                                                     "\xF0\x9F\x98\x80",
                                                     "{",
                                                     "[I;",
                                                     ":",
                                                     "#",
                                                     "_-.+"};

// Besides well-formed ids these hold one with capitals and a space, an empty one and a namespace
// with no path, so the writers meet ids they cannot take for granted.
constexpr std::array<std::string_view, 7> ids = {
    "minecraft:stone", "stone", "Bad Id", "minecraft:air", "my:x/y", "", "minecraft:"};

// Kept as text, because the spelling is what gets tested: "1.0", "1e2" and "-0" would lose theirs
// as a double, and 3000000000 is above the largest signed 32-bit value, 2147483647.
constexpr std::array<std::string_view, 9> json_numbers = {"1",   "-0",  "1.5",        "0.1",  "1e2",
                                                          "300", "1.0", "3000000000", "-2e-3"};

// 1.20.2 and 1.20.3 stand on either side of the NBT check in the entry point. Each entry must be
// one that parse_version accepts, since its result is dereferenced unchecked.
constexpr std::array<std::string_view, 12> releases = {"1.8",    "1.12",   "1.15",   "1.16",
                                                       "1.20.2", "1.20.3", "1.20.5", "1.21.4",
                                                       "1.21.5", "1.21.6", "1.21.9", "26.1"};

// Turns fuzzer bytes into components. The draws come from one provider in sequence, so adding or
// reordering a draw changes what a saved input builds. Once the bytes run out, a range gives its
// minimum and coin() gives false: counts fall to 0, optional parts stay unset and recursion stops
// early.
class Generator {
  public:
    explicit Generator(FuzzedDataProvider& in) : in_(in) {}

    // Joins 0 to 6 pieces; a count of 2 with indexes 13 and 14 gives "{[I;". Each piece is whole,
    // valid UTF-8, so any joining is valid too, which the UTF-8 check on the written JSON relies
    // on. The NUL piece survives because a string_view is appended by its length.
    std::string text() {
        std::string s;
        for (int n = in_.ConsumeIntegralInRange(0, 6); n > 0; --n) {
            s += pieces[in_.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];
        }
        return s;
    }
    std::string id() {
        return std::string(ids[in_.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)]);
    }
    bool coin() { return in_.ConsumeBool(); }

    // Cases 0 to 7 are leaves and 8 to 11 hold items. At depth 0 the upper bound drops to 7, so
    // only leaves can be drawn and the recursion ends; a new leaf type must be numbered below the
    // containers, with both bounds moved.
    Data data(int depth) {
        Data d;
        switch (in_.ConsumeIntegralInRange(0, depth > 0 ? 11 : 7)) {
            case 0:
                return Data::null_value();
            case 1:
                return Data::boolean_value(coin());
            case 2:
                return Data::integer_value(Data::Type::byte, in_.ConsumeIntegral<std::int8_t>());
            case 3:
                return Data::integer_value(Data::Type::int_, in_.ConsumeIntegral<std::int32_t>());
            case 4:
                return Data::integer_value(Data::Type::long_, in_.ConsumeIntegral<std::int64_t>());
            case 5: {
                d.type = coin() ? Data::Type::float_ : Data::Type::double_;
                const double v = in_.ConsumeFloatingPoint<double>();
                // JSON has no form for NaN or infinity, so those become 0.5. The 1e30 bound also
                // keeps the narrowing to float below within range, as a float reaches about
                // 3.4e38.
                d.real = std::isfinite(v) && std::fabs(v) < 1e30 ? v : 0.5;
                // Rounds to a value a float can hold exactly: 0.1 becomes about 0.100000001, so
                // real never carries digits that its type cannot.
                if (d.type == Data::Type::float_) d.real = static_cast<float>(d.real);
                return d;
            }
            case 6:
                d.type = Data::Type::number;
                d.text = json_numbers[in_.ConsumeIntegralInRange<std::size_t>(
                    0, json_numbers.size() - 1)];
                return d;
            case 7:
                return Data::string_value(text());
            case 8:
            case 9: {
                d = Data::compound();
                // Keys come from text(), so they can be empty, hold quotes or repeat within one
                // compound.
                for (int n = in_.ConsumeIntegralInRange(0, 3); n > 0; --n)
                    d.add(text(), data(depth - 1));
                return d;
            }
            case 10: {
                d = Data::list();
                // Items are drawn independently, so one list may hold a byte next to a string or a
                // compound.
                for (int n = in_.ConsumeIntegralInRange(0, 4); n > 0; --n) {
                    d.items.push_back(data(depth - 1));
                }
                return d;
            }
            default: {
                // Both array types get int_ items, so a long_array made here holds only values in
                // the 32-bit range.
                d.type = coin() ? Data::Type::int_array : Data::Type::long_array;
                for (int n = in_.ConsumeIntegralInRange(0, 4); n > 0; --n) {
                    d.items.push_back(
                        Data::integer_value(Data::Type::int_, in_.ConsumeIntegral<std::int32_t>()));
                }
                return d;
            }
        }
    }

    // Fields are filled whatever the action is, so a writer also meets values that do not belong
    // to the action. The bound 8 is written by hand: an action numbered above it is never
    // generated.
    std::shared_ptr<const ClickEvent> click() {
        auto e = std::make_shared<ClickEvent>();
        e->action = static_cast<ClickEvent::Action>(in_.ConsumeIntegralInRange(0, 8));
        e->value = coin() ? std::string("https://x.y/") + text() : id();
        e->page = in_.ConsumeIntegralInRange(-1, 5);
        if (coin()) e->data = data(2);
        return e;
    }

    // Called from component() only when depth is above 0. The nested text and entity name are
    // built at depth - 1, so hovers inside hovers use up the same budget as children do.
    std::shared_ptr<const HoverEvent> hover(int depth) {
        auto e = std::make_shared<HoverEvent>();
        e->action = static_cast<HoverEvent::Action>(in_.ConsumeIntegralInRange(0, 3));
        if (coin()) e->text = component(depth - 1);
        e->id = id();
        // Covers a negative count, zero, and values above 127, the largest a signed byte holds.
        e->count = in_.ConsumeIntegralInRange(-1, 200);
        if (coin()) e->components = data(2);
        if (coin()) e->tag = coin() ? "{a:1,b:[I;1]}" : text();
        e->entity_type = id();
        // Four shapes of UUID: a dashed string, the same digits in capitals without dashes, four
        // 32-bit ints making up the 128 bits, and arbitrary data that is mostly no UUID at all.
        switch (in_.ConsumeIntegralInRange(0, 3)) {
            case 0:
                e->uuid = Data::string_value("f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
                break;
            case 1:
                e->uuid = Data::string_value("F81D4FAE7DEC11D0A76500A0C91E6BF6");
                break;
            case 2:
                e->uuid.type = Data::Type::int_array;
                for (int k = 0; k < 4; ++k) {
                    e->uuid.items.push_back(
                        Data::integer_value(Data::Type::int_, in_.ConsumeIntegral<std::int32_t>()));
                }
                break;
            default:
                e->uuid = data(1);
        }
        if (coin()) e->entity_name = component(depth - 1);
        if (coin()) e->data = data(2);
        return e;
    }

    // Sets the fields of every kind whichever kind was drawn, so leftovers of other kinds are
    // present when the writer picks what to use. At depth 0 there are no events, args, separator
    // or children; the data() trees have a small depth of their own.
    Ptr component(int depth) {
        auto c = std::make_shared<Component>();
        c->kind = static_cast<Kind>(in_.ConsumeIntegralInRange(0, 6));
        c->content = text();
        if (coin()) c->literal = data(0);
        c->key = text();
        c->name = text();
        c->objective = text();
        if (coin()) c->fallback = text();
        if (coin()) c->score_value = text();
        c->pattern = text();
        c->path = text();
        c->source = static_cast<NbtSource>(in_.ConsumeIntegralInRange(0, 2));
        c->source_value = text();
        c->interpret = coin();
        c->source_named = coin();
        c->object = coin() ? ObjectKind::atlas : ObjectKind::player;
        c->atlas = coin() ? "" : id();
        c->sprite = text();
        if (coin()) c->player = coin() ? Data::string_value(text()) : data(2);
        c->hat = coin();
        TextStyle& s = c->style;
        if (coin()) {
            s.color = coin() ? vorlet::TextColor::named(vorlet::NamedColor{
                                   in_.ConsumeIntegralInRange<std::uint8_t>(0, 15)})
                             : vorlet::TextColor::rgb(in_.ConsumeIntegral<std::uint8_t>(),
                                                      in_.ConsumeIntegral<std::uint8_t>(),
                                                      in_.ConsumeIntegral<std::uint8_t>());
        }
        if (coin()) s.shadow_color = in_.ConsumeIntegral<std::uint32_t>();
        // The first coin decides whether the flag is set and the second its value, so a flag can
        // be left as constructed, set to true or set to false.
        for (auto& flag : s.flags) {
            if (coin()) flag = coin();
        }
        if (coin()) s.font = id();
        if (coin()) s.insertion = text();
        if (depth > 0 && coin()) s.click = click();
        if (depth > 0 && coin()) s.hover = hover(depth);
        // A node can have up to nine components below it: three args, a separator, three children
        // and two in its hover. Depth caps the levels, and the input's length keeps the width in
        // check, as a spent provider yields no more of them.
        if (depth > 0) {
            for (int n = in_.ConsumeIntegralInRange(0, 3); n > 0; --n)
                c->args.push_back(component(depth - 1));
            if (coin()) c->separator = component(depth - 1);
            for (int n = in_.ConsumeIntegralInRange(0, 3); n > 0; --n)
                c->children.push_back(component(depth - 1));
        }
        if (coin()) c->unknown = data(2);
        return c;
    }

  private:
    FuzzedDataProvider& in_;
};

// Both trees are printed by the same function, so binary NBT and SNBT can be compared as plain
// strings.
std::string printed_nbt(const std::string& bytes) {
    auto read = vorlet::nbt::read(bytes);
    FUZZ_CHECK(std::holds_alternative<vorlet::tree::Document>(read));
    return nbt_testing::print(std::get<vorlet::tree::Document>(read).root());
}

std::string printed_snbt(const std::string& text) {
    auto parsed = vorlet::snbt::parse(text);
    FUZZ_CHECK(std::holds_alternative<vorlet::tree::Document>(parsed));
    return nbt_testing::print(std::get<vorlet::tree::Document>(parsed).root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Version v =
        *parse_version(releases[in.ConsumeIntegralInRange<std::size_t>(0, releases.size() - 1)]);
    Generator gen(in);
    const Ptr c = gen.component(in.ConsumeIntegralInRange(0, 8));

    const std::string json = to_json(*c, v);
    FUZZ_CHECK(fuzz::is_valid_utf8(json));
    FUZZ_CHECK(std::holds_alternative<vorlet::json::Document>(vorlet::json::parse(json)));
    // The direct writer and the way through the Data tree must agree to the byte, so a change of
    // key order or escaping in one has to be made in the other.
    FUZZ_CHECK(data_to_json(to_data(*c, v)) == json);

    const Written snbt = to_snbt(*c, v);
    FUZZ_CHECK(std::holds_alternative<std::string>(snbt));
    const std::string& snbt_text = std::get<std::string>(snbt);
    const std::string from_snbt = printed_snbt(snbt_text);
    // Form::nbt is asked for here, unlike for JSON above. If data_to_snbt fails, std::get throws,
    // which ends the run as a failed check would.
    FUZZ_CHECK(std::get<std::string>(data_to_snbt(to_data(*c, v, Form::nbt))) == snbt_text);

    const Written nbt = to_nbt(*c, v);
    // 1.20.2 must give a WriteError, while 1.20.3 itself is not less than the bound and must give
    // bytes.
    if (v < Version{1, 20, 3}) {
        FUZZ_CHECK(std::holds_alternative<WriteError>(nbt));
    } else {
        FUZZ_CHECK(std::holds_alternative<std::string>(nbt));
        FUZZ_CHECK(printed_nbt(std::get<std::string>(nbt)) == from_snbt);
    }

    // A string written whole reads back as itself.
    Component plain;
    plain.content = gen.text();
    const std::string plain_json = to_json(plain, v);  // the document points into it
    const auto bare = vorlet::json::parse(plain_json);
    FUZZ_CHECK(std::holds_alternative<vorlet::json::Document>(bare));
    const vorlet::json::Value root = std::get<vorlet::json::Document>(bare).root();
    // The writer may give a bare string or an object with "text"; either is accepted as long as
    // the content comes back unchanged.
    FUZZ_CHECK((root.is(vorlet::json::Kind::string) ? root : *root.find("text")).as_string() ==
               plain.content);
    return 0;
}
