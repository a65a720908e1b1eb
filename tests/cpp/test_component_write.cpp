/*
 * Checks the component and Data writers against exact output. Small builders make immutable
 * components, and tables pair each one with a release and the text that release should get.
 * Parameterized tests run the rows through to_json, or through to_snbt and to_nbt, then repeat the
 * write by way of to_data and compare. NBT bytes are mostly judged by reading them back and
 * printing the tree, with a few tests spelling the bytes out. The remaining tests cover size and
 * nesting limits, very deep trees, and Data written without a component around it. Write errors
 * are turned into text, so a failure compares like any other result.
 */
#include "component/write/write_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nbt_testing.h"
#include "tree/json.h"
#include "tree/nbt.h"
#include "tree/snbt.h"

namespace vorlet::component {
namespace {

using namespace std::string_literals;

// ---- Building components and data ----

Version release(std::string_view name) {
    // An unknown release name marks the running test as failed but does not stop it. ASSERT macros
    // need a void function, so this one records the failure and carries on with newest_version.
    const std::optional<Version> v = parse_version(name);
    if (!v) ADD_FAILURE() << "not a release: " << name;
    return v.value_or(newest_version);
}

// Lets `f` fill a mutable Component, then moves it behind a pointer to const. After that the node
// can be shared between rows and parents, since no holder can change it.
template <class F>
Ptr node(Kind kind, F&& f) {
    Component c;
    c.kind = kind;
    f(c);
    return std::make_shared<const Component>(std::move(c));
}

Ptr text(std::string s) {
    // Capturing by reference and moving out of `s` is fine here because node() runs the lambda
    // once, before this function returns.
    return node(Kind::text, [&](Component& c) { c.content = std::move(s); });
}

// Content is set before `f` runs, so `f` can add style, children or other fields and may even
// replace the content.
template <class F>
Ptr text(std::string s, F&& f) {
    return node(Kind::text, [&](Component& c) {
        c.content = std::move(s);
        f(c);
    });
}

// A text component that stood for a plain value, as readers make one from `with: [1]`.
Ptr literal(std::string shown, Data value) {
    // Both forms are kept because the release decides which is written: literal("1", number("1"))
    // comes out as 1 from 1.20.3 and as {"text":"1"} in 1.20.2.
    return text(std::move(shown), [&](Component& c) { c.literal = std::move(value); });
}

Data number(std::string literal_text) {
    Data d;
    d.type = Data::Type::number;
    d.text = std::move(literal_text);
    return d;
}

// An integer whose NBT type is already fixed as int. A kept list of these stays [1,2], where the
// same values from number() turn into [B;1b,2b].
Data i32(std::int64_t v) {
    return Data::integer_value(Data::Type::int_, v);
}

Data str(std::string_view s) {
    return Data::string_value(s);
}

// Takes a vector of pairs, not a map, because the expected texts depend on members staying in the
// order given.
Data compound(std::vector<std::pair<std::string, Data>> members) {
    Data d = Data::compound();
    for (auto& [k, v] : members) d.add(k, std::move(v));
    return d;
}

Data list(std::vector<Data> items) {
    Data d = Data::list();
    d.items = std::move(items);
    return d;
}

// The array's type is on the outer value, and its elements are ordinary int Data in `items`. Apart
// from the type tag it has the same shape as list() of i32 values.
Data int_array(std::vector<std::int64_t> values) {
    Data d;
    d.type = Data::Type::int_array;
    for (std::int64_t v : values) d.items.push_back(i32(v));
    return d;
}

// Which argument matters depends on the action: `value` holds the URL, command, clipboard text or
// id, `page` serves change_page, and `data` holds an inline dialog, a custom payload or an
// unrecognised event as a whole.
std::shared_ptr<const ClickEvent> click(ClickEvent::Action action, std::string value,
                                        std::int32_t page = 0, Data data = {}) {
    auto e = std::make_shared<ClickEvent>();
    e->action = action;
    e->value = std::move(value);
    e->page = page;
    e->data = std::move(data);
    return e;
}

// `text` may be null, which stands for a tooltip event without its text; the writer is expected to
// drop such an event.
std::shared_ptr<const HoverEvent> show_text(Ptr text) {
    auto e = std::make_shared<HoverEvent>();
    e->action = HoverEvent::Action::show_text;
    e->name = "show_text";
    e->text = std::move(text);
    return e;
}

// `components` and `tag` can both be set on one event. The releases differ in which they read, so
// a single event can serve rows on both sides of 1.20.5.
std::shared_ptr<const HoverEvent> show_item(std::string id, std::int32_t count, Data components,
                                            std::optional<std::string> tag) {
    auto e = std::make_shared<HoverEvent>();
    e->action = HoverEvent::Action::show_item;
    e->name = "show_item";
    e->id = std::move(id);
    e->count = count;
    e->components = std::move(components);
    e->tag = std::move(tag);
    return e;
}

// `uuid` is Data because it may arrive as an int array or as a string, and the two are written
// differently. `name` may be null, and then no name is written.
std::shared_ptr<const HoverEvent> show_entity(std::string type, Data uuid, Ptr name) {
    auto e = std::make_shared<HoverEvent>();
    e->action = HoverEvent::Action::show_entity;
    e->name = "show_entity";
    e->entity_type = std::move(type);
    e->uuid = std::move(uuid);
    e->entity_name = std::move(name);
    return e;
}

// Event is deduced from the pointer, and deduction does no conversions, so the argument must
// already be a shared_ptr to const. The text is a fixed "x", so when a release drops the event,
// what remains is "x" or {"text":"x"}.
template <class Event>
Ptr with_event(std::shared_ptr<const Event> e) {
    return text("x", [&](Component& c) {
        if constexpr (std::is_same_v<Event, ClickEvent>) {
            c.style.click = e;
        } else {
            c.style.hover = e;
        }
    });
}

// Each int is eight hex digits read as a signed 32-bit value: f81d4fae is 4162670510, and
// subtracting 4294967296 gives -132296786. The next group, 7dec11d0, has its top bit clear and
// stays positive at 2112623056. Change both constants together.
const std::string uuid_text = "f81d4fae-7dec-11d0-a765-00a0c91e6bf6";
// The same UUID as Java's four ints, most significant first.
const std::vector<std::int64_t> uuid_ints = {-132296786, 2112623056, -1486552928, -920753162};

// ---- Tables: a component, a release, the exact text expected ----

struct Row {
    std::string name;
    Ptr component;
    std::string release;
    std::string expected;
    // GoogleTest finds this through argument-dependent lookup. Without it, a failing row would be
    // shown as a dump of the struct's raw bytes.
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name << " @ " << r.release; }
};

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within one instantiation. That is why rows say From1_20_3 and leave the dots to the release
// field.
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Folds both outcomes into one string, so an expected error can sit in a table beside expected
// output and a surprise error shows its message in the failed comparison.
std::string written(const Written& w) {
    if (const auto* e = std::get_if<WriteError>(&w)) return "<error: " + e->message + ">";
    return std::get<std::string>(w);
}

// ---- JSON ----

class JsonRows : public ::testing::TestWithParam<Row> {};

// The comparison is byte for byte, so member order and number spelling count as well as the value.
TEST_P(JsonRows, WritesExactlyAndParsesBack) {
    const Row& r = GetParam();
    const std::string json = to_json(*r.component, release(r.release));
    EXPECT_EQ(json, r.expected);
    const auto parsed = json::parse(json);
    // Guards the table as much as the writer: an expected string that is not valid JSON would
    // otherwise pass as long as the writer made the same mistake.
    EXPECT_TRUE(std::holds_alternative<json::Document>(parsed)) << json;
    // The Data tree holds the same value: written as JSON, it is the same text.
    EXPECT_EQ(data_to_json(to_data(*r.component, release(r.release))), json);
}

// Sets each style field once, so one component can show both the full member order and what an old
// release loses. In 1.15 the font and shadow colour disappear, and the colour falls back to a
// named one.
Ptr styled_everything() {
    return text("a", [](Component& c) {
        // For 1.15 this must become dark_green: (18,171,52) is at squared distance 324+1+2704 =
        // 3029 from (0,170,0), while green (85,255,85) is at 12634.
        c.style.color = TextColor::rgb(0x12, 0xAB, 0x34);
        // Written as a signed 32-bit int, so 0xFF000000 appears as 4278190080 - 4294967296 =
        // -16777216.
        c.style.shadow_color = 0xFF000000u;
        c.style.flags = {true, false, true, false, true};
        c.style.font = "minecraft:uniform";
        c.style.insertion = "ins";
        c.style.click = click(ClickEvent::Action::suggest_command, "/msg");
        c.style.hover = show_text(text("tip"));
        c.children = {text("b")};
    });
}

// Style, children and the bare string rule. From 1.20.3 a text component with nothing but its text
// is written as a plain string. The choice falls after unsupported members are dropped, so a
// shadow colour in 1.21.3 leaves just "a".
std::vector<Row> basics() {
    // String literals are split after \xA7 because a hex escape takes as many hex digits as
    // follow, and the next character, 'a', would be read as one of them.
    return {
        {"BareStringFrom1_20_3", text("hi"), "1.20.3", R"("hi")"},
        {"ObjectBefore1_20_3", text("hi"), "1.20.2", R"({"text":"hi"})"},
        {"EscapesWhatJsonMust",
         text("q\"b\\n\nc\x01\xC2\xA7"
              "a"),
         "1.21",
         "\"q\\\"b\\\\n\\nc\\u0001\xC2\xA7"
         "a\""},
        {"MembersInOneOrder", styled_everything(), "1.21.4",
         R"({"text":"a","color":"#12AB34","shadow_color":-16777216,"bold":true,"italic":false,)"
         R"("underlined":true,"strikethrough":false,"obfuscated":true,"font":"minecraft:uniform",)"
         R"("insertion":"ins","clickEvent":{"action":"suggest_command","value":"/msg"},)"
         R"("hoverEvent":{"action":"show_text","contents":"tip"},"extra":["b"]})"},
        {"OldReleaseDropsWhatItLacks", styled_everything(), "1.15",
         R"({"text":"a","color":"dark_green","bold":true,"italic":false,"underlined":true,)"
         R"("strikethrough":false,"obfuscated":true,"insertion":"ins",)"
         R"("clickEvent":{"action":"suggest_command","value":"/msg"},)"
         R"("hoverEvent":{"action":"show_text","value":{"text":"tip"}},"extra":[{"text":"b"}]})"},
        {"NamedColourEverywhere",
         text("a", [](Component& c) { c.style.color = TextColor::named(NamedColor{6}); }), "1.8",
         R"({"text":"a","color":"gold"})"},
        {"RgbFrom1_16", text("a", [](Component& c) { c.style.color = TextColor::rgb(1, 2, 255); }),
         "1.16", R"({"text":"a","color":"#0102FF"})"},
        // Nearer dark_blue (0,0,170) than blue (85,85,255) by Euclidean distance in RGB.
        {"RgbNearestNamedBefore1_16",
         text("a", [](Component& c) { c.style.color = TextColor::rgb(1, 2, 255); }), "1.15.2",
         R"({"text":"a","color":"dark_blue"})"},
        {"FontFrom1_16", text("a", [](Component& c) { c.style.font = "minecraft:alt"; }), "1.16",
         R"({"text":"a","font":"minecraft:alt"})"},
        {"ShadowZeroIsKept", text("a", [](Component& c) { c.style.shadow_color = 0; }), "1.21.4",
         R"({"text":"a","shadow_color":0})"},
        {"ShadowDroppedBefore1_21_4",
         text("a", [](Component& c) { c.style.shadow_color = 0x80FF0000u; }), "1.21.3", R"("a")"},
        {"ChildrenAsBareStrings",
         text(
             "a",
             [](Component& c) {
                 // One plain child and one bold child in the same list: JSON arrays may mix types,
                 // so "b" stays a bare string beside an object. The NBT table has the same mix
                 // with a different result.
                 c.children = {text("b"), text("c", [](Component& k) { k.style.flags[0] = true; })};
             }),
         "1.20.3", R"({"text":"a","extra":["b",{"text":"c","bold":true}]})"},
        {"NoEmptyExtra", text("", [](Component& c) { c.style.flags[1] = false; }), "1.21",
         R"({"text":"","italic":false})"},
    };
}
INSTANTIATE_TEST_SUITE_P(Basics, JsonRows, ::testing::ValuesIn(basics()), row_name);

// Three arguments carry a literal and the last is a real styled component, so one list covers
// both. Before 1.20.3 the literals are written through their text content, which makes true into
// {"text":"true"}.
Ptr translatable_with_plain_arguments() {
    return node(Kind::translatable, [](Component& c) {
        c.key = "chat.type.text";
        c.fallback = "%s: %s";
        c.args = {literal("1", number("1")), literal("true", Data::boolean_value(true)),
                  literal("a", str("a")), text("b", [](Component& k) { k.style.flags[0] = true; })};
    });
}

// The kinds of content other than plain text and objects, plus members kept from input that the
// component model has no field for.
std::vector<Row> contents() {
    return {
        {"PlainArgumentsFrom1_20_3", translatable_with_plain_arguments(), "1.20.3",
         R"({"translate":"chat.type.text","fallback":"%s: %s","with":[1,true,"a",)"
         R"({"text":"b","bold":true}]})"},
        {"ArgumentsAsComponentsBefore", translatable_with_plain_arguments(), "1.20.2",
         R"({"translate":"chat.type.text","fallback":"%s: %s","with":[{"text":"1"},)"
         R"({"text":"true"},{"text":"a"},{"text":"b","bold":true}]})"},
        {"NumberKeepsItsLiteral",
         node(Kind::translatable,
              [](Component& c) {
                  // The trailing zero is the point: a writer that went through a floating-point
                  // value would print 1.5 here.
                  c.key = "k";
                  c.args = {literal("1.50", number("1.50"))};
              }),
         "1.21", R"({"translate":"k","with":[1.50]})"},
        {"Keybind", node(Kind::keybind, [](Component& c) { c.key = "key.jump"; }), "1.21",
         R"({"keybind":"key.jump"})"},
        {"Score",
         node(Kind::score,
              [](Component& c) {
                  c.name = "@p";
                  c.objective = "kills";
                  c.score_value = "3";
              }),
         "1.12", R"({"score":{"name":"@p","objective":"kills","value":"3"}})"},
        {"SelectorWithSeparator",
         node(Kind::selector,
              [](Component& c) {
                  // The separator is a component of its own and follows the same bare string rule,
                  // hence ", " in 1.21.
                  c.pattern = "@a";
                  c.separator = text(", ");
              }),
         "1.21", R"({"selector":"@a","separator":", "})"},
        {"NbtWithSource",
         node(Kind::nbt,
              [](Component& c) {
                  // `source_named` makes the writer add the explicit "source" member after the
                  // member that holds the source's value.
                  c.path = "Items[0]";
                  c.source = NbtSource::storage;
                  c.source_value = "minecraft:s";
                  c.source_named = true;
                  c.interpret = true;
              }),
         "1.21",
         R"({"nbt":"Items[0]","interpret":true,"storage":"minecraft:s","source":"storage"})"},
        {"KeptMembersAfterStyle",
         text("a",
              [](Component& c) {
                  // Kept members go after the style and before "extra". The kept "type" does not
                  // appear in the output, while "zeta" keeps its 1e2 spelling and the nested null
                  // survives, since JSON can hold one.
                  c.style.flags[0] = true;
                  c.unknown = compound({{"zeta", number("1e2")},
                                        {"type", str("text")},
                                        {"nested", compound({{"n", Data::null_value()}})}});
                  c.children = {text("b")};
              }),
         "1.21", R"({"text":"a","bold":true,"zeta":1e2,"nested":{"n":null},"extra":["b"]})"},
        {"KeptMembersStopBareString",
         text("a",
              [](Component& c) {
                  // One kept member is enough to force the object form, because a bare string has
                  // nowhere to put it.
                  c.unknown = compound({{"k", str("v")}});
              }),
         "1.21", R"({"text":"a","k":"v"})"},
    };
}
INSTANTIATE_TEST_SUITE_P(Contents, JsonRows, ::testing::ValuesIn(contents()), row_name);

Ptr atlas_object() {
    return node(Kind::object, [](Component& c) {
        c.object = ObjectKind::atlas;
        c.sprite = "minecraft:item/diamond";
    });
}

Ptr player_head() {
    return node(Kind::object, [](Component& c) {
        c.object = ObjectKind::player;
        c.player = compound({{"name", str("Steve")}});
        c.hat = false;
        c.style.flags[0] = true;
        c.children = {text("!")};
    });
}

std::vector<Row> objects() {
    return {
        {"AtlasFrom1_21_9", atlas_object(), "1.21.9", R"({"sprite":"minecraft:item/diamond"})"},
        {"AtlasStandInBefore", atlas_object(), "1.21.8", R"("[item/diamond]")"},
        {"AtlasStandInOld", atlas_object(), "1.12", R"({"text":"[item/diamond]"})"},
        {"ExplicitAtlas",
         node(Kind::object,
              [](Component& c) {
                  // The object kind is left at its default, and the row expects the atlas form
                  // from it.
                  c.atlas = "minecraft:gui";
                  c.sprite = "hud/heart";
              }),
         "26.1", R"({"atlas":"minecraft:gui","sprite":"hud/heart"})"},
        {"PlayerFrom1_21_9", player_head(), "1.21.9",
         R"({"player":{"name":"Steve"},"hat":false,"bold":true,"extra":["!"]})"},
        {"PlayerStandInKeepsStyle", player_head(), "1.21.5",
         R"({"text":"[Steve head]","bold":true,"extra":["!"]})"},
        {"NamelessPlayer", node(Kind::object, [](Component& c) { c.object = ObjectKind::player; }),
         "1.21", R"("[player head]")"},
    };
}
INSTANTIATE_TEST_SUITE_P(Objects, JsonRows, ::testing::ValuesIn(objects()), row_name);

std::vector<Row> clicks() {
    using A = ClickEvent::Action;
    // Used on both sides of the layout change. It has a query and a fragment, which must pass
    // through unescaped.
    const auto url = with_event(click(A::open_url, "https://x.y/a?b=c#d"));
    // The page is a number in the component, but the older layout carries it as the string "3". A
    // page of 0 is dropped in 1.21.5.
    const auto page = with_event(click(A::change_page, "", 3));
    return {
        {"UrlCamelCase", url, "1.21.4",
         R"({"text":"x","clickEvent":{"action":"open_url","value":"https://x.y/a?b=c#d"}})"},
        {"UrlSnakeCase", url, "1.21.5",
         R"({"text":"x","click_event":{"action":"open_url","url":"https://x.y/a?b=c#d"}})"},
        {"UntrustedSchemeKeptBefore1_21_5", with_event(click(A::open_url, "ftp://x")), "1.21.4",
         R"({"text":"x","clickEvent":{"action":"open_url","value":"ftp://x"}})"},
        {"UntrustedSchemeDropped", with_event(click(A::open_url, "ftp://x")), "1.21.5", R"("x")"},
        {"UrlWithSpaceDropped", with_event(click(A::open_url, "https://x.y/a b")), "1.21.5",
         R"("x")"},
        {"PageAsString", page, "1.21.4",
         R"({"text":"x","clickEvent":{"action":"change_page","value":"3"}})"},
        {"PageAsInt", page, "1.21.5",
         R"({"text":"x","click_event":{"action":"change_page","page":3}})"},
        {"PageZeroDropped", with_event(click(A::change_page, "", 0)), "1.21.5", R"("x")"},
        {"Command", with_event(click(A::run_command, "/say hi")), "1.21.5",
         R"({"text":"x","click_event":{"action":"run_command","command":"/say hi"}})"},
        {"CommandWithSectionSignDropped",
         with_event(click(A::run_command,
                          "/say \xC2\xA7"
                          "a")),
         "1.21.5", R"("x")"},
        {"Clipboard", with_event(click(A::copy_to_clipboard, "v")), "1.21.5",
         R"({"text":"x","click_event":{"action":"copy_to_clipboard","value":"v"}})"},
        {"OpenFileNeverWritten", with_event(click(A::open_file, "/tmp/x")), "1.12",
         R"({"text":"x"})"},
        {"DialogById", with_event(click(A::show_dialog, "minecraft:menu")), "1.21.6",
         R"({"text":"x","click_event":{"action":"show_dialog","dialog":"minecraft:menu"}})"},
        {"DialogInline",
         with_event(click(A::show_dialog, "", 0, compound({{"type", str("minecraft:notice")}}))),
         "1.21.6",
         R"({"text":"x","click_event":{"action":"show_dialog","dialog":{"type":"minecraft:notice"}}})"},
        {"DialogDroppedBefore1_21_6", with_event(click(A::show_dialog, "minecraft:menu")), "1.21.5",
         R"("x")"},
        {"CustomWithPayload", with_event(click(A::custom, "my:id", 0, compound({{"n", i32(1)}}))),
         "1.21.6",
         R"({"text":"x","click_event":{"action":"custom","id":"my:id","payload":{"n":1}}})"},
        {"CustomWithBadIdDropped", with_event(click(A::custom, "Bad Id")), "1.21.6", R"("x")"},
        {"UnknownActionKeptWhereIgnored",
         with_event(
             click(A::other, "", 0, compound({{"action", str("foo")}, {"value", str("v")}}))),
         "1.20.2", R"({"text":"x","clickEvent":{"action":"foo","value":"v"}})"},
        {"UnknownActionDroppedWhereRefused",
         with_event(click(A::other, "", 0, compound({{"action", str("foo")}}))), "1.20.3",
         R"("x")"},
    };
}
INSTANTIATE_TEST_SUITE_P(Clicks, JsonRows, ::testing::ValuesIn(clicks()), row_name);

// Hover events change layout at 1.16 and again at 1.21.5. The payload changes on its own schedule
// in between, which is why one event appears in several rows.
std::vector<Row> hovers() {
    const auto tip = with_event(show_text(text("hi")));
    // Carries a tag and components together. Up to 1.20.4 only the tag is written, from 1.20.5
    // only the components. A count of 1 is left out, and a count above 99 drops the event from
    // 1.20.5 on.
    const auto item =
        with_event(show_item("minecraft:stone", 2, compound({{"k", i32(1)}}), "{a:1}"));
    // The int form of the UUID is written as hyphenated text up to 1.20.2 and as four ints from
    // 1.20.3.
    const auto entity_ints =
        with_event(show_entity("minecraft:pig", int_array(uuid_ints), text("Bob")));
    // A UUID that came as text stays text even where ints are allowed. The null name checks that
    // "name" is left out.
    const auto entity_text = with_event(show_entity("minecraft:pig", str(uuid_text), nullptr));
    // In 1.21.5 the entity members shift meaning: "id" holds the entity type and the UUID moves to
    // "uuid", where earlier releases use "type" and "id". An invalid item or entity id drops the
    // whole event, but an unparsable item tag drops just the tag.
    return {
        {"TextAsValueBefore1_16", tip, "1.15",
         R"({"text":"x","hoverEvent":{"action":"show_text","value":{"text":"hi"}}})"},
        {"TextAsContents", tip, "1.16",
         R"({"text":"x","hoverEvent":{"action":"show_text","contents":{"text":"hi"}}})"},
        {"TextAsBareContents", tip, "1.20.3",
         R"({"text":"x","hoverEvent":{"action":"show_text","contents":"hi"}})"},
        {"TextSnakeCase", tip, "1.21.5",
         R"({"text":"x","hover_event":{"action":"show_text","value":"hi"}})"},
        {"TextMissingDropped", with_event(show_text(nullptr)), "1.21", R"("x")"},
        {"ItemAsSnbtBefore1_16", item, "1.15",
         R"({"text":"x","hoverEvent":{"action":"show_item",)"
         R"("value":"{id:\"minecraft:stone\",Count:2b,tag:{a:1}}"}})"},
        {"ItemWithTag", item, "1.20.4",
         R"({"text":"x","hoverEvent":{"action":"show_item","contents":)"
         R"({"id":"minecraft:stone","count":2,"tag":"{a:1}"}}})"},
        {"ItemWithComponents", item, "1.20.5",
         R"({"text":"x","hoverEvent":{"action":"show_item","contents":)"
         R"({"id":"minecraft:stone","count":2,"components":{"k":1}}}})"},
        {"ItemInline", item, "1.21.5",
         R"({"text":"x","hover_event":{"action":"show_item","id":"minecraft:stone","count":2,)"
         R"("components":{"k":1}}})"},
        {"ItemCountOneLeftOut", with_event(show_item("stone", 1, {}, std::nullopt)), "1.21.5",
         R"({"text":"x","hover_event":{"action":"show_item","id":"stone"}})"},
        {"ItemBadTagLeftOut", with_event(show_item("stone", 1, {}, "{a:")), "1.20.2",
         R"({"text":"x","hoverEvent":{"action":"show_item","contents":{"id":"stone"}}})"},
        {"ItemCountOver99Dropped", with_event(show_item("stone", 100, {}, std::nullopt)), "1.20.5",
         R"("x")"},
        {"ItemCountOver99KeptBefore", with_event(show_item("stone", 100, {}, std::nullopt)),
         "1.20.4",
         R"({"text":"x","hoverEvent":{"action":"show_item","contents":{"id":"stone","count":100}}})"},
        {"AirDropped", with_event(show_item("minecraft:air", 1, {}, std::nullopt)), "1.21",
         R"("x")"},
        {"ItemBadIdDropped", with_event(show_item("Stone!", 1, {}, std::nullopt)), "1.20.3",
         R"("x")"},
        {"EntityAsSnbtBefore1_16", entity_ints, "1.15",
         R"({"text":"x","hoverEvent":{"action":"show_entity","value":)"
         R"("{type:\"minecraft:pig\",id:\")" +
             uuid_text + R"(\",name:'{\"text\":\"Bob\"}'}"}})"},
        {"EntityUuidStringBefore1_20_3", entity_ints, "1.20.2",
         R"({"text":"x","hoverEvent":{"action":"show_entity","contents":{"type":"minecraft:pig",)"
         R"("id":")" +
             uuid_text + R"(","name":{"text":"Bob"}}}})"},
        {"EntityUuidIntsFrom1_20_3", entity_ints, "1.20.3",
         R"({"text":"x","hoverEvent":{"action":"show_entity","contents":{"type":"minecraft:pig",)"
         R"("id":[-132296786,2112623056,-1486552928,-920753162],"name":"Bob"}}})"},
        {"EntityUuidTextStaysText", entity_text, "1.20.3",
         R"({"text":"x","hoverEvent":{"action":"show_entity","contents":{"type":"minecraft:pig",)"
         R"("id":")" +
             uuid_text + R"("}}})"},
        {"EntitySnakeCase", entity_ints, "1.21.5",
         R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:pig",)"
         R"("uuid":[-132296786,2112623056,-1486552928,-920753162],"name":"Bob"}})"},
        {"EntityUndashedUuidHyphenated",
         with_event(show_entity("pig", str("f81d4fae7dec11d0a76500a0c91e6bf6"), nullptr)), "1.21.5",
         R"({"text":"x","hover_event":{"action":"show_entity","id":"pig","uuid":")" + uuid_text +
             R"("}})"},
        {"EntityBadUuidDropped", with_event(show_entity("pig", str("nope"), nullptr)), "1.16",
         R"({"text":"x"})"},
        {"UnknownHoverKeptWhereIgnored", with_event([] {
             // Action and name stay at their defaults, and the event's whole content is in `data`,
             // which the writer is expected to copy out member by member.
             auto e = std::make_shared<HoverEvent>();
             e->data = compound({{"action", str("show_achievement")}, {"value", str("a")}});
             // The explicit type gives the lambda a pointer to const as its result; with_event
             // could not deduce Event from a shared_ptr<HoverEvent>.
             return std::shared_ptr<const HoverEvent>(e);
         }()),
         "1.12", R"({"text":"x","hoverEvent":{"action":"show_achievement","value":"a"}})"},
    };
}
INSTANTIATE_TEST_SUITE_P(Hovers, JsonRows, ::testing::ValuesIn(hovers()), row_name);

// ---- NBT and SNBT ----

std::string nbt_printed(const std::string& bytes) {
    auto read = nbt::read(bytes);
    if (auto* e = std::get_if<nbt::Error>(&read)) return "<unreadable: " + e->message + ">";
    return nbt_testing::print(std::get<tree::Document>(read).root());
}

std::string snbt_printed(const std::string& text) {
    auto parsed = snbt::parse(text);
    if (auto* e = std::get_if<snbt::Error>(&parsed)) return "<unparsable: " + e->message + ">";
    return nbt_testing::print(std::get<tree::Document>(parsed).root());
}

// Rows here need release 1.20.3 or later, because to_nbt returns an error for older ones and the
// comparison of the two trees would fail.
class NbtRows : public ::testing::TestWithParam<Row> {};

// The SNBT is exact; read back, it is the same tree as the NBT bytes read back.
TEST_P(NbtRows, WritesExactlyAndReadsBack) {
    const Row& r = GetParam();
    const Version v = release(r.release);
    const std::string snbt = written(to_snbt(*r.component, v));
    EXPECT_EQ(snbt, r.expected);
    const std::string printed = snbt_printed(snbt);
    // A failed parse is reported as text starting with "<", which a printed tree does not begin
    // with. This shows a bad expected string directly, before it turns up as a mismatch with the
    // NBT.
    EXPECT_FALSE(printed.starts_with("<")) << printed;
    EXPECT_EQ(nbt_printed(written(to_nbt(*r.component, v))), printed);
    // The indirect route has to give the same text as the direct one. The form is named here,
    // while the JSON test leaves to_data on its default.
    EXPECT_EQ(written(data_to_snbt(to_data(*r.component, v, Form::nbt))), snbt);
}

Ptr with_args(std::vector<Ptr> args) {
    return node(Kind::translatable, [&](Component& c) {
        c.key = "k";
        c.args = std::move(args);
    });
}

// Puts the value under "x" as a kept member, so the expected text shows how arbitrary Data is
// written after x: with no component rules applied to it.
Ptr keeping(Data unknown) {
    return text("a", [&](Component& c) { c.unknown = compound({{"x", std::move(unknown)}}); });
}

// How values are fitted to NBT types. Lists of mixed type have their non-compound elements wrapped
// as {"":value}. A compound that already looks like a wrapper is wrapped again, giving
// {"":{"":2}}, so it is not mistaken for a wrapped 2. Compounds in a list of one type stay as they
// are.
std::vector<Row> nbt_rows() {
    // JSON integers take the smallest type that holds them: 1 is a byte, 300 passes 127 and is a
    // short, 3000000000 passes 2147483647 and is a long. Equal types then form an array. 1.5 is
    // exact as a float, 0.1 is not and becomes a double. Integral spellings such as 1e2 and 1.0
    // count as integers. Nulls are left out.
    return {
        {"BareString", text("hi"), "1.20.3", R"("hi")"},
        {"BooleansAsBytes",
         text("a",
              [](Component& c) {
                  // The three empty entries are unset flags and must not be written, while the
                  // explicit false is written as 0b.
                  c.style.flags = {true, false, {}, {}, {}};
              }),
         "1.21", R"({text:"a",bold:1b,italic:0b})"},
        {"ShadowColourInt", text("a", [](Component& c) { c.style.shadow_color = 0xFF000000u; }),
         "1.21.4", R"({text:"a",shadow_color:-16777216})"},
        {"MixedExtraWrapsStrings",
         text(
             "",
             [](Component& c) {
                 // "a" alone could be a string, but its bold neighbour is a compound, so the
                 // string is wrapped to give the list one element type.
                 c.children = {text("a"), text("b", [](Component& k) { k.style.flags[0] = true; })};
             }),
         "1.21", R"({text:"",extra:[{"":"a"},{text:"b",bold:1b}]})"},
        {"ExtraOfOneTypeNotWrapped",
         text("",
              [](Component& c) {
                  // Both children reduce to strings, so the list already has one type and no
                  // wrapper is needed.
                  c.children = {text("a"), text("b")};
              }),
         "1.21", R"({text:"",extra:["a","b"]})"},
        {"IntArgumentsAsIntArray", with_args({literal("1", i32(1)), literal("2", i32(2))}), "1.21",
         R"({translate:"k",with:[I;1,2]})"},
        {"JsonNumbersSmallestType",
         with_args({literal("1", number("1")), literal("2", number("2"))}), "1.21",
         R"({translate:"k",with:[B;1b,2b]})"},
        {"MixedArgumentsWrapped",
         with_args({literal("1", i32(1)), literal("a", str("a")),
                    text("b", [](Component& k) { k.style.flags[0] = true; })}),
         "1.21", R"({translate:"k",with:[{"":1},{"":"a"},{text:"b",bold:1b}]})"},
        {"UuidIntArray", with_event(show_entity("minecraft:pig", int_array(uuid_ints), nullptr)),
         "1.21.5",
         R"({text:"x",hover_event:{action:"show_entity",id:"minecraft:pig",)"
         R"(uuid:[I;-132296786,2112623056,-1486552928,-920753162]}})"},
        {"KeptMixedListWrapped",
         keeping(list({i32(1), str("a"), compound({{"", i32(2)}}), compound({{"k", i32(3)}})})),
         "1.21", R"({text:"a",x:[{"":1},{"":"a"},{"":{"":2}},{k:3}]})"},
        {"KeptListOfOneTypeAsRead", keeping(list({compound({{"", i32(2)}}), compound({})})), "1.21",
         R"({text:"a",x:[{"":2},{}]})"},
        {"KeptTypedIntsStayAList", keeping(list({i32(1), i32(2)})), "1.21",
         R"({text:"a",x:[1,2]})"},
        {"KeptJsonIntsBecomeAnArray", keeping(list({number("1"), number("2")})), "1.21",
         R"({text:"a",x:[B;1b,2b]})"},
        {"KeptListsOfJsonIntsAreArrays",
         keeping(list({list({number("1")}), list({number("2"), Data::null_value()})})), "1.21",
         R"({text:"a",x:[[B;1b],[B;2b]]})"},
        {"KeptJsonIntsOfTwoSizesWrapped", keeping(list({number("1"), number("300")})), "1.21",
         R"({text:"a",x:[{"":1b},{"":300s}]})"},
        {"KeptJsonLongs", keeping(list({number("3000000000"), number("-3000000000")})), "1.21",
         R"({text:"a",x:[L;3000000000L,-3000000000L]})"},
        {"KeptJsonFractions", keeping(list({number("1.5"), number("0.1")})), "1.21",
         R"({text:"a",x:[{"":1.5f},{"":0.1d}]})"},
        {"KeptJsonIntegralForms", keeping(list({number("1e2"), number("1.0"), number("-0")})),
         "1.21", R"({text:"a",x:[B;100b,1b,0b]})"},
        {"KeptNullsLeftOut",
         keeping(compound({{"a", Data::null_value()}, {"b", list({Data::null_value(), i32(1)})}})),
         "1.21", R"({text:"a",x:{b:[1]}})"},
        {"KeptBooleansAsBytes", keeping(list({Data::boolean_value(true)})), "1.21",
         R"({text:"a",x:[B;1b]})"},
        {"QuotedKeysAndStrings", keeping(compound({{"a b", str("it's")}, {"", str("q\"")}})),
         "1.21", R"({text:"a",x:{"a b":"it's","":'q"'}})"},
    };
}
INSTANTIATE_TEST_SUITE_P(Nbt, NbtRows, ::testing::ValuesIn(nbt_rows()), row_name);

TEST(NbtBytes, NetworkFormWithoutRootName) {
    using nbt_testing::Bytes;
    // The root is a tag byte followed directly by its payload. Classic NBT files put a name
    // between the two.
    EXPECT_EQ(written(to_nbt(*text("hi"), release("1.20.3"))),
              Bytes().tag(nbt::Tag::string).raw_string("hi").str());
    const Ptr bold = text("a", [](Component& c) { c.style.flags[0] = true; });
    // The final zero byte is the end tag that closes the compound; the byte before it is the value
    // of "bold".
    EXPECT_EQ(written(to_nbt(*bold, release("1.21"))), Bytes()
                                                           .tag(tree::Tag::compound)
                                                           .member(nbt::Tag::string, "text")
                                                           .raw_string("a")
                                                           .member(nbt::Tag::byte, "bold")
                                                           .u8(1)
                                                           .u8(0)
                                                           .str());
}

TEST(NbtBytes, ModifiedUtf8) {
    // The s suffix keeps the length, so the NUL inside the text is not taken as the end of the
    // string.
    const std::string s = "a\0b\xF0\x9F\x98\x80"s;  // NUL and U+1F600
    const std::string bytes = written(to_nbt(*text(s), release("1.21")));
    // The length 0x0A counts encoded bytes: 1 for 'a', 2 for NUL as C0 80, 1 for 'b', and 6 for
    // the emoji, which is written as the surrogates D83D and DE00 with three bytes each.
    EXPECT_EQ(bytes, "\x08\x00\x0A"s + "a\xC0\x80" + "b\xED\xA0\xBD\xED\xB8\x80");
    auto read = nbt::read(bytes);
    ASSERT_TRUE(std::holds_alternative<tree::Document>(read));
    // Reading must undo both special encodings and return the ordinary UTF-8 that went in.
    EXPECT_EQ(std::get<tree::Document>(read).root().as_string(), s);
}

TEST(WriteErrors, NbtRefusesReleasesBefore1_20_3) {
    EXPECT_EQ(written(to_nbt(*text("a"), release("1.20.2"))),
              "<error: 1.20.2 reads components as JSON, not NBT (NBT from 1.20.3)>");
    // SNBT has no such lower limit. The text comes out as an object because the bare string form
    // starts at 1.20.3.
    EXPECT_EQ(written(to_snbt(*text("a"), release("1.20.2"))), R"({text:"a"})");
}

TEST(WriteErrors, NbtStringTooLong) {
    const Ptr fits = text(std::string(65535, 'a'));
    // The size is one tag byte, two length bytes and the text. 65535 is the largest value the
    // 16-bit length can hold.
    EXPECT_EQ(written(to_nbt(*fits, release("1.21"))).size(), 3u + 65535u);
    // Two-byte characters count twice, NUL twice too.
    const Ptr long_one = text(std::string(65533, 'a') + "\xC3\xA9" + "\0"s);
    // 65533 + 2 + 2 = 65537 encoded bytes, although the text has just 65535 characters. A check on
    // the character count would let it through.
    EXPECT_EQ(written(to_nbt(*long_one, release("1.21"))),
              "<error: a string of 65537 bytes of modified UTF-8 is longer than NBT's 65535>");
}

// A chain of children, `levels` components deep.
Ptr chain(std::size_t levels) {
    // The innermost component is bold so that it stays a compound. As a bare string it would add
    // no level, and the depth counts in the tests would be off by one.
    Ptr c = text("end", [](Component& k) { k.style.flags[0] = true; });
    for (std::size_t i = 1; i < levels; ++i) {
        // The lambda copies the old `c` into the children before the result is assigned to `c`, so
        // capturing it by reference is sound.
        c = text("", [&](Component& k) { k.children = {c}; });
    }
    return c;
}

TEST(WriteErrors, NestingTheReadersRefuse) {
    // Each level is a compound and a list: 256 levels fit the limit of 512, 257 do not.
    const Ptr fits = chain(256), deep = chain(257);
    const std::string bytes = written(to_nbt(*fits, release("1.21")));
    // Comparing the first 17 characters is enough to show that the bytes were readable; an error
    // text would start with "<".
    EXPECT_EQ(nbt_printed(bytes).substr(0, 17), R"({text:"",extra:[{)");
    EXPECT_TRUE(std::holds_alternative<tree::Document>(
        snbt::parse(written(to_snbt(*fits, release("1.21"))))));
    const std::string message = "<error: nesting deeper than 512 lists and compounds>";
    EXPECT_EQ(written(to_nbt(*deep, release("1.21"))), message);
    EXPECT_EQ(written(to_snbt(*deep, release("1.21"))), message);
}

// Cycles through children, arguments, hover text and entity names, so a writer that recursed for
// any one of them would use stack in proportion to max_depth.
TEST(DeepTrees, WrittenWithoutRecursion) {
    // As deep as a tree may be, through every kind of nesting the writers walk.
    Ptr c = text("end");
    for (std::size_t i = 1; i < max_depth; ++i) {
        const Ptr inner = c;
        switch (i % 4) {
            case 0:
                c = text("", [&](Component& k) { k.children = {inner}; });
                break;
            case 1:
                c = with_args({inner, text("b")});
                break;
            case 2:
                c = text("", [&](Component& k) { k.style.hover = show_text(inner); });
                break;
            default:
                c = text("", [&](Component& k) {
                    k.style.hover = show_entity("pig", str(uuid_text), inner);
                });
                break;
        }
    }
    // Starts at 1.16 because older releases write entity names without hover events, which would
    // cut the chain before it reaches "end".
    for (const char* r : {"1.16", "1.20.2", "1.21.4", "26.1"}) {
        const std::string json = to_json(*c, release(r));
        // "end" occurs once in the input, as the innermost text. Finding it shows that no level
        // was dropped, and having the first and last match agree shows that no subtree was written
        // twice.
        EXPECT_NE(json.find("\"end\""), std::string::npos) << r;
        EXPECT_EQ(json.find("\"end\""), json.rfind("\"end\"")) << r;
    }
}

// Before 1.16 an entity's name is JSON text inside SNBT inside the hover's JSON: escaped once
// per level, names holding names would grow exponentially. A tooltip cannot be hovered, so
// the name is written without hover events.
TEST(DeepTrees, OldEntityNamesDoNotNest) {
    Ptr c = text("end");
    for (std::size_t i = 1; i < max_depth; ++i) {
        c = text("", [&](Component& k) { k.style.hover = show_entity("pig", str(uuid_text), c); });
    }
    // The expected text does not depend on max_depth. The outermost hover is written, and the
    // component it names loses its own hover and becomes {"text":""}, so nothing deeper is
    // reached.
    const std::string json = to_json(*c, release("1.15"));
    EXPECT_EQ(json, R"({"text":"","hoverEvent":{"action":"show_entity","value":)"
                    R"("{type:\"pig\",id:\")" +
                        uuid_text + R"(\",name:'{\"text\":\"\"}'}"}})");
}

// ---- Bare data ----

struct DataRow {
    // One value with its JSON and SNBT. `snbt` may hold an error text in the form written() gives,
    // for values SNBT cannot express.
    std::string name;
    Data value;
    std::string json, snbt;
    friend void PrintTo(const DataRow& r, std::ostream* os) { *os << r.name; }
};

class BareData : public ::testing::TestWithParam<DataRow> {};

TEST_P(BareData, WritesEachForm) {
    const DataRow& r = GetParam();
    EXPECT_EQ(data_to_json(r.value), r.json);
    EXPECT_EQ(written(data_to_snbt(r.value)), r.snbt);
    // With no SNBT there is no tree to compare the NBT with. The NBT form of a null root has its
    // own test.
    if (r.snbt.starts_with("<error")) return;
    EXPECT_EQ(nbt_printed(written(data_to_nbt(r.value))), snbt_printed(r.snbt));
}

// For float and double values only, since it fills `real`. A float is stored widened, so 0.1f is
// held as about 0.100000001, and the writers must narrow it again to print 0.1.
Data typed(Data::Type type, double real) {
    Data d;
    d.type = type;
    d.real = real;
    return d;
}

// The same value can lose detail in JSON and keep it in SNBT: type suffixes and the array's I;
// prefix appear only in the latter. The JSON literal -1.25e-3 is repeated as it stands in JSON but
// becomes the double -0.00125d in SNBT.
INSTANTIATE_TEST_SUITE_P(
    Kept, BareData,
    ::testing::Values(
        DataRow{"Numbers",
                compound({{"b", Data::integer_value(Data::Type::byte, -1)},
                          {"s", Data::integer_value(Data::Type::short_, 2)},
                          {"l", Data::integer_value(Data::Type::long_, 3)},
                          {"f", typed(Data::Type::float_, 0.1f)},
                          {"d", typed(Data::Type::double_, 1e10)}}),
                R"({"b":-1,"s":2,"l":3,"f":0.1,"d":1.0E10})", R"({b:-1b,s:2s,l:3L,f:0.1f,d:1.0E10d})"},
        DataRow{"Arrays",
                [] {
                    // An array inside a list checks that the array keeps its own type as an
                    // element and is not flattened into a list of ints.
                    Data d = int_array({1, -2});
                    return list({d});
                }(),
                R"([[1,-2]])", R"([[I;1,-2]])"},
        DataRow{"JsonValues",
                compound({{"t", Data::boolean_value(true)}, {"n", number("-1.25e-3")}}),
                R"({"t":true,"n":-1.25e-3})", R"({t:1b,n:-0.00125d})"},
        DataRow{"NullHasNoSnbt", Data::null_value(), "null", "<error: SNBT has no null>"}),
    [](const ::testing::TestParamInfo<DataRow>& info) { return info.param.name; });

TEST(BareDataNbt, NullIsTheEndTag) {
    // The s suffix matters: a plain "\0" would compare as an empty string, not as one zero byte.
    EXPECT_EQ(written(data_to_nbt(Data::null_value())), "\0"s);
}

// The text forms have no infinities or NaN: they write the nearest finite value of the type.
// Binary NBT holds them as they are.
TEST(BareDataText, NonFiniteAsNearestFinite) {
    // Division by zero yields negative infinity and NaN under IEEE arithmetic. The two elements
    // also differ in type, so the NBT forms must wrap them.
    const Data d =
        list({typed(Data::Type::double_, -1.0 / 0.0), typed(Data::Type::float_, 0.0 / 0.0)});
    // Negative infinity becomes the lowest finite double and NaN becomes 0.0. JSON needs no
    // wrappers for the mixed list.
    EXPECT_EQ(data_to_json(d), "[-1.7976931348623157E308,0.0]");
    EXPECT_EQ(written(data_to_snbt(d)), R"([{"":-1.7976931348623157E308d},{"":0.0f}])");
    // Goes through the binary form and back, where both values survive unchanged, so this result
    // is meant to differ from the SNBT text above.
    EXPECT_EQ(nbt_printed(written(data_to_nbt(d))), R"([{"":-Infinityd},{"":NaNf}])");
}

}  // namespace
}  // namespace vorlet::component
