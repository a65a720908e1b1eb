/*
 * Checks that text components read from JSON, SNBT, binary NBT, decoded trees and legacy-coded
 * strings give the expected model, and that resolving that model gives what the one-step flat
 * readers give. The show functions flatten a model into one line, so a table row is only an input
 * and the line it must yield. The differential tests read one input both ways and compare spans or
 * error messages, with and without the shared language and keybind tables. JSON rows there are
 * rewritten as SNBT and encoded as NBT, so one row exercises three readers. Other tests pin depth
 * limits, stack use, the expansion budget and member names.
 */
#include "component/read/read_component.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "component/read/resolve.h"
#include "describe.h"
#include "nbt_testing.h"
#include "read/component_members.h"
#include "text_testing.h"
#include "tree/json.h"
#include "tree/snbt.h"

namespace vorlet::component {
namespace {

using testing::describe;
using testing::repeat;
using Rows = std::vector<testing::Row>;

// ---- A component as one line, for the tables ----
//   kind and contents, then the style, the kept members and the children:
//   text "a" | translatable "k" fallback="f" with=(...) | keybind "k"
//   | score name/objective value="v" | selector "@p" sep=(...)
//   | nbt "path" entity="@s" named interpret sep=(...) | atlas "atlas" "sprite"
//   | player <data> nohat;  color=red shadow=#AARRGGBB bold !italic font="f" insertion="i"
//   click=action:... hover=action:...;  unknown={...};  [child, child]

void show(std::string& out, const Data& d);

// Nothing is escaped, so a quote or backslash inside the text appears as it is and the expected
// lines can be written as raw strings.
void show_string(std::string& out, std::string_view s) {
    out += '"';
    out += s;
    out += '"';
}

// Writes kept data in an SNBT-like notation that shows the type as well as the value, so 1, 1b and
// 1L stay distinct in an expected line. Lists and compounds recurse through this same overload.
void show(std::string& out, const Data& d) {
    using T = Data::Type;
    // Indexed by the numeric value of the type, so the order must follow the enumerators from null
    // up to double_. The first two entries are placeholders that are not used, because null and
    // boolean return before any lookup; an int gets no suffix.
    static constexpr std::string_view suffixes[] = {"", "", "b", "s", "", "L", "f", "d"};
    switch (d.type) {
        case T::null:
            out += "null";
            return;
        case T::boolean:
            out += d.flag ? "true" : "false";
            return;
        case T::byte:
        case T::short_:
        case T::int_:
        case T::long_:
            out += std::to_string(d.integer);
            out += suffixes[static_cast<std::size_t>(d.type)];
            return;
        case T::float_:
        case T::double_: {
            char buffer[32];
            // %g keeps six significant digits and picks its own notation, so 1e10d is shown as
            // 1e+10d here, although the component's own text for the same number is "1.0E10".
            std::snprintf(buffer, sizeof buffer, "%g", d.real);
            out += buffer;
            out += suffixes[static_cast<std::size_t>(d.type)];
            return;
        }
        // A number of this type is printed from its stored text and not from a value, which is how
        // 1.50, -0 and 1e2 keep their exact spelling in the expected lines.
        case T::number:
            out += d.text;
            return;
        case T::string:
            show_string(out, d.text);
            return;
        case T::compound:
            out += '{';
            for (std::size_t i = 0; i < d.items.size(); ++i) {
                if (i) out += ',';
                // Key i belongs to item i, as the two vectors run in parallel. Keys are written
                // bare, so an empty key leaves just the colon, as in {:"x"}.
                out += d.keys[i] + ':';
                show(out, d.items[i]);
            }
            out += '}';
            return;
        case T::list:
        case T::byte_array:
        case T::int_array:
        case T::long_array:
            out += '[';
            // The typed arrays share the list's code and differ only by this prefix, so that [1,2]
            // and [I;1,2] cannot be mistaken for each other in a comparison.
            if (d.type == T::byte_array) out += "B;";
            if (d.type == T::int_array) out += "I;";
            if (d.type == T::long_array) out += "L;";
            for (std::size_t i = 0; i < d.items.size(); ++i) {
                if (i) out += ',';
                show(out, d.items[i]);
            }
            out += ']';
            return;
    }
}

void show(std::string& out, const Component& c);

// A null pointer prints nothing at all, so an absent separator or entity name shows as a missing
// part of the line. The parentheses mark where the nested component ends and the outer one goes
// on.
void show_nested(std::string& out, std::string_view name, const Ptr& c) {
    if (!c) return;
    out += ' ';
    out += name;
    out += "=(";
    show(out, *c);
    out += ')';
}

// The name is printed from the event itself and the action only selects which fields follow, so an
// action the model does not know still shows under the name it was read with.
void show(std::string& out, const ClickEvent& click) {
    out += " click=" + click.name + ':';
    switch (click.action) {
        case ClickEvent::Action::change_page:
            out += std::to_string(click.page);
            return;
        case ClickEvent::Action::other:
            show(out, click.data);
            return;
        // The remaining actions carry one string, whatever their field was called in the input.
        // Data follows a plus sign only when there is some: an inline dialog gives
        // ""+{type:"m:n"}, a custom click with a payload gives "m:c"+[1], and one without a
        // payload gives "m:c" alone.
        default:
            show_string(out, click.value);
            if (!click.data.is(Data::Type::null)) {
                out += '+';
                show(out, click.data);
            }
            return;
    }
}

// Prints the fields that belong to the action and ignores the others, so a value left in a field
// of another action would not show up in a comparison.
void show(std::string& out, const HoverEvent& hover) {
    out += " hover=" + hover.name + ':';
    switch (hover.action) {
        case HoverEvent::Action::show_text:
            out += '(';
            // The pointer is followed without a check, because a show_text event is expected to
            // hold its text; input without usable text stays among the kept members instead of
            // becoming an event.
            show(out, *hover.text);
            out += ')';
            return;
        case HoverEvent::Action::show_item:
            show_string(out, hover.id);
            out += 'x' + std::to_string(hover.count);
            if (!hover.components.is(Data::Type::null)) {
                out += " components=";
                show(out, hover.components);
            }
            // The tag is a string holding SNBT source, so it is printed verbatim and any change of
            // spacing or quotes would show, whereas components is parsed data and goes through the
            // data printer.
            if (hover.tag) out += " tag=" + *hover.tag;
            return;
        case HoverEvent::Action::show_entity:
            show_string(out, hover.entity_type);
            out += " uuid=";
            show(out, hover.uuid);
            show_nested(out, "name", hover.entity_name);
            return;
        case HoverEvent::Action::other:
            show(out, hover.data);
            return;
    }
}

// Parts come out in a fixed order whatever their order in the input. Each part is printed only
// when it is set, so a style that says nothing adds nothing to the line.
void show(std::string& out, const TextStyle& style) {
    if (style.color) {
        out += " color=";
        // Named colors are printed by name and others as hex in upper case, so "#ff8800" in the
        // input is expected as #FF8800.
        out += style.color->is_named() ? std::string(style.color->named_color().name())
                                       : style.color->to_hex();
    }
    if (style.shadow_color) {
        // The text needs ten bytes: the number sign, eight hex digits and the terminator. Alpha
        // comes first here although it is last in the list form: [1.0,0.5,0,1] becomes #FFFF7F00,
        // with alpha FF, red FF, green 7F and blue 00.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "#%08X", *style.shadow_color);
        out += std::string(" shadow=") + buffer;
    }
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        // A decoration has three states. Unset prints nothing, true prints the name and false
        // prints the name after an exclamation mark, since switching a decoration off is different
        // from not mentioning it.
        if (style.flags[k]) {
            out += *style.flags[k] ? " " : " !";
            out += decorations[k].name;
        }
    }
    if (style.font) out += " font=\"" + *style.font + '"';
    if (style.insertion) out += " insertion=\"" + *style.insertion + '"';
    if (style.click) show(out, *style.click);
    if (style.hover) show(out, *style.hover);
}

// Prints the contents for the kind first, then style, kept members and children. Fields of other
// kinds are not looked at. Nested components come back through this overload, so the printer uses
// stack in proportion to the depth of the model.
void show(std::string& out, const Component& c) {
    // Indexed by the source's numeric value, so the order must stay that of the enumerators. It is
    // not the order in which the sources are tried, which begins with entity.
    static constexpr std::string_view sources[] = {"block", "entity", "storage"};
    switch (c.kind) {
        case Kind::text:
            out += "text ";
            show_string(out, c.content);
            // The literal records that the text came from a bare number or boolean: the input 1
            // gives text "1" literal=1, while "1" in quotes gives text "1" alone. A JSON null
            // leaves no mark, because a null literal also means there is none.
            if (!c.literal.is(Data::Type::null)) {
                out += " literal=";
                show(out, c.literal);
            }
            break;
        case Kind::translatable:
            out += "translatable ";
            show_string(out, c.key);
            if (c.fallback) out += " fallback=\"" + *c.fallback + '"';
            if (!c.args.empty()) {
                out += " with=(";
                for (std::size_t i = 0; i < c.args.size(); ++i) {
                    if (i) out += ", ";
                    show(out, *c.args[i]);
                }
                out += ')';
            }
            break;
        case Kind::keybind:
            out += "keybind ";
            show_string(out, c.key);
            break;
        case Kind::score:
            out += "score " + c.name + '/' + c.objective;
            if (c.score_value) out += " value=\"" + *c.score_value + '"';
            break;
        case Kind::selector:
            out += "selector ";
            show_string(out, c.pattern);
            show_nested(out, "sep", c.separator);
            break;
        case Kind::nbt:
            out += "nbt ";
            show_string(out, c.path);
            out += ' ';
            out += sources[static_cast<std::size_t>(c.source)];
            out += '=';
            show_string(out, c.source_value);
            if (c.source_named) out += " named";
            if (c.interpret) out += " interpret";
            show_nested(out, "sep", c.separator);
            break;
        case Kind::object:
            // An object is either an atlas sprite or a player. The hat is mentioned only when it
            // is off, because on is the default; an explicit "hat":true on a player would
            // therefore print the same as no member.
            if (c.object == ObjectKind::atlas) {
                out += "atlas ";
                show_string(out, c.atlas);
                out += ' ';
                show_string(out, c.sprite);
            } else {
                out += "player ";
                show(out, c.player);
                if (!c.hat) out += " nohat";
            }
            break;
    }
    show(out, c.style);
    // Null means that nothing was kept. Members the model could not place show here, so a reader
    // that drops one silently fails the comparison.
    if (!c.unknown.is(Data::Type::null)) {
        out += " unknown=";
        show(out, c.unknown);
    }
    if (!c.children.empty()) {
        out += " [";
        for (std::size_t i = 0; i < c.children.size(); ++i) {
            if (i) out += ", ";
            show(out, *c.children[i]);
        }
        out += ']';
    }
}

// Turns either outcome into one string, so a single equality check covers the model and the
// failure, and an unexpected error prints its message in place of the model.
std::string shown(const ReadResult& read) {
    if (const auto* error = std::get_if<ReadError>(&read)) return "error: " + error->message;
    std::string out;
    show(out, *std::get<Ptr>(read));
    return out;
}

// ---- Every form into the model ----

struct FormCase {
    // The source text as given to the reader: JSON for JsonForms, SNBT for NbtForms.
    std::string input;
    // The exact line that shown must return for the input.
    std::string model;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it a failing row would be reported as raw bytes of the struct. In this namespace plain
// testing means the project's own helpers, and GoogleTest is reached as ::testing.
void PrintTo(const FormCase& c, std::ostream* os) {
    testing::show_input(c.input, os);
}

// An empty fixture, so rows share no state. Several tables below are instantiated on it under
// their own prefixes, and the prefix in a failing test's name tells which table the row is in.
class JsonForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(JsonForms, ReadIntoTheModel) {
    EXPECT_EQ(shown(from_json(GetParam().input)), GetParam().model);
}

// A member counts as contents only if its value has a usable type: with "text":null and
// "translate":{}, both are passed over and kept, and "selector" wins. A "type" that agrees with
// the contents found is dropped, while one that disagrees is kept as unknown. An object with no
// contents at all is an empty text that still has its style.
INSTANTIATE_TEST_SUITE_P(
    Contents, JsonForms,
    ::testing::Values(
        FormCase{R"({"text":"hi"})", R"(text "hi")"}, FormCase{R"({"text":5})", R"(text "5")"},
        FormCase{R"({"translate":"chat.type.text","with":["Steve",{"text":"hi"}],)"
                 R"("fallback":"<%s> %s"})",
                 R"(translatable "chat.type.text" fallback="<%s> %s" )"
                 R"(with=(text "Steve", text "hi"))"},
        FormCase{R"({"translate":"k","with":[1,true,null,1.50]})",
                 R"(translatable "k" with=(text "1" literal=1, text "true" literal=true, )"
                 R"(text "", text "1.50" literal=1.50))"},
        FormCase{R"({"keybind":"key.jump"})", R"(keybind "key.jump")"},
        FormCase{R"({"score":{"name":"@p","objective":"kills","value":"12"}})",
                 R"(score @p/kills value="12")"},
        FormCase{R"({"score":{"name":"@p","objective":"kills"}})", R"(score @p/kills)"},
        FormCase{R"({"selector":"@a","separator":{"text":", ","color":"gray"}})",
                 R"(selector "@a" sep=(text ", " color=gray))"},
        FormCase{R"({"nbt":"Inventory[0]","entity":"@s","interpret":true,"separator":"|"})",
                 R"(nbt "Inventory[0]" entity="@s" interpret sep=(text "|"))"},
        FormCase{R"({"nbt":"x","block":"1 2 3"})", R"(nbt "x" block="1 2 3")"},
        FormCase{R"({"nbt":"x","storage":"m:s","source":"storage"})",
                 R"(nbt "x" storage="m:s" named)"},
        // Without "source" the game tries entity, block and storage in that order.
        FormCase{R"({"nbt":"x","storage":"m:s","block":"~ ~ ~"})",
                 R"(nbt "x" block="~ ~ ~" unknown={storage:"m:s"})"},
        FormCase{R"({"nbt":"x","storage":"m:s","block":"~ ~ ~","source":"storage"})",
                 R"(nbt "x" storage="m:s" named unknown={block:"~ ~ ~"})"},
        // Objects: "object" optional, the atlas and the hat by default.
        FormCase{R"({"object":"atlas","atlas":"minecraft:items","sprite":"item/apple"})",
                 R"(atlas "minecraft:items" "item/apple")"},
        FormCase{R"({"sprite":"block/stone"})", R"(atlas "minecraft:blocks" "block/stone")"},
        FormCase{R"({"object":"player","player":"Steve","hat":false})", R"(player "Steve" nohat)"},
        FormCase{R"({"player":{"name":"Alex","properties":[]}})",
                 R"(player {name:"Alex",properties:[]})"},
        // The first contents present wins, as in the game's walk; "type" changes nothing.
        FormCase{R"({"keybind":"k","translate":"t","text":"x"})",
                 R"(text "x" unknown={keybind:"k",translate:"t"})"},
        FormCase{R"({"type":"text","text":"x"})", R"(text "x")"},
        FormCase{R"({"type":"translatable","text":"x","translate":"t"})",
                 R"(text "x" unknown={type:"translatable",translate:"t"})"},
        FormCase{R"({"text":null,"translate":{},"selector":"@a"})",
                 R"(selector "@a" unknown={text:null,translate:{}})"},
        FormCase{R"({"color":"red"})", R"(text "" color=red)"}));

// Scalars keep the spelling of the source, and null and [] both give an empty text. Nested first
// elements collapse into one component: in [[{"text":"a"},"b"],"c"] the inner array becomes "a"
// with child "b", and "c" is then appended to the same "a". An array inside "extra" does not
// collapse into its parent but stays one child, so ["b","c"] is "b" with child "c".
INSTANTIATE_TEST_SUITE_P(
    Values, JsonForms,
    ::testing::Values(
        FormCase{R"("plain")", R"(text "plain")"}, FormCase{"-0", R"(text "-0" literal=-0)"},
        FormCase{"1e2", R"(text "1e2" literal=1e2)"},
        FormCase{"false", R"(text "false" literal=false)"}, FormCase{"null", R"(text "")"},
        FormCase{"[]", R"(text "")"},
        // An array is its first element; the rest follow its "extra" as its children.
        FormCase{R"(["a",{"text":"b","color":"red"},"c"])",
                 R"(text "a" [text "b" color=red, text "c"])"},
        FormCase{R"([{"text":"a","extra":["x"]},"b"])", R"(text "a" [text "x", text "b"])"},
        FormCase{R"([[{"text":"a"},"b"],"c"])", R"(text "a" [text "b", text "c"])"},
        FormCase{R"([["a"]])", R"(text "a")"}, FormCase{R"([[],"b"])", R"(text "" [text "b"])"},
        FormCase{R"({"text":"","extra":["a",["b","c"],[]]})",
                 R"(text "" [text "a", text "b" [text "c"], text ""])"},
        FormCase{R"({"text":"a","extra":[]})", R"(text "a")"}));

// The digits after the number sign are read as one hex value, not as shorthand, so "#fff" is
// 000FFF. An integer shadow color may be signed or unsigned: -16777216 is FF000000 in 32-bit two's
// complement, and 4294967295 is FFFFFFFF. A list component outside 0 to 1, as in [2,0,0,1], is not
// clamped; the whole member is kept as unknown.
INSTANTIATE_TEST_SUITE_P(
    Style, JsonForms,
    ::testing::Values(
        FormCase{R"({"text":"a","color":"#ff8800","bold":true,"italic":false,)"
                 R"("underlined":true,"strikethrough":false,"obfuscated":true})",
                 R"(text "a" color=#FF8800 bold !italic underlined !strikethrough obfuscated)"},
        FormCase{R"({"text":"a","color":"#fff"})", R"(text "a" color=#000FFF)"},
        FormCase{R"({"text":"a","font":"minecraft:uniform","insertion":"ins"})",
                 R"(text "a" font="minecraft:uniform" insertion="ins")"},
        FormCase{R"({"text":"a","shadow_color":-16777216})", R"(text "a" shadow=#FF000000)"},
        FormCase{R"({"text":"a","shadow_color":0})", R"(text "a" shadow=#00000000)"},
        FormCase{R"({"text":"a","shadow_color":4294967295})", R"(text "a" shadow=#FFFFFFFF)"},
        FormCase{R"({"text":"a","shadow_color":[1.0,0.5,0,1]})", R"(text "a" shadow=#FFFF7F00)"},
        // What the game does not read as a look is kept, and shows as the game shows it; a
        // number is a flag, as NBT's are.
        FormCase{R"({"text":"a","color":"GOLD","bold":1,"shadow_color":[2,0,0,1],"font":5})",
                 R"(text "a" bold unknown={color:"GOLD",shadow_color:[2,0,0,1],font:5})"},
        FormCase{R"({"text":"a","shadow_color":1.5,"insertion":null})",
                 R"(text "a" unknown={shadow_color:1.5,insertion:null})"}));

// The two spellings differ in how strict they are. The camelCase form takes its page as the string
// "5" and turns the number 7 into the text "7"; the snake_case form expects a page as a number.
// The cases that break these rules are in the KeptEvents table.
INSTANTIATE_TEST_SUITE_P(
    Clicks, JsonForms,
    ::testing::Values(
        // camelCase, 1.21.4 and older: every action's value under "value".
        FormCase{R"({"text":"a","clickEvent":{"action":"open_url","value":"https://x.y"}})",
                 R"(text "a" click=open_url:"https://x.y")"},
        FormCase{R"({"text":"a","clickEvent":{"action":"change_page","value":"5"}})",
                 R"(text "a" click=change_page:5)"},
        FormCase{R"({"text":"a","clickEvent":{"action":"copy_to_clipboard","value":7}})",
                 R"(text "a" click=copy_to_clipboard:"7")"},
        // snake_case, 1.21.5 on: the named fields.
        FormCase{R"({"text":"a","click_event":{"action":"open_url","url":"https://x.y"}})",
                 R"(text "a" click=open_url:"https://x.y")"},
        FormCase{R"({"text":"a","click_event":{"action":"open_file","path":"a.png"}})",
                 R"(text "a" click=open_file:"a.png")"},
        FormCase{R"({"text":"a","click_event":{"action":"run_command","command":"/help"}})",
                 R"(text "a" click=run_command:"/help")"},
        FormCase{R"({"text":"a","click_event":{"action":"suggest_command","command":"/t "}})",
                 R"(text "a" click=suggest_command:"/t ")"},
        FormCase{R"({"text":"a","click_event":{"action":"change_page","page":3}})",
                 R"(text "a" click=change_page:3)"},
        FormCase{R"({"text":"a","click_event":{"action":"copy_to_clipboard","value":"v"}})",
                 R"(text "a" click=copy_to_clipboard:"v")"},
        FormCase{R"({"text":"a","click_event":{"action":"show_dialog","dialog":"m:d"}})",
                 R"(text "a" click=show_dialog:"m:d")"},
        FormCase{R"({"text":"a","click_event":{"action":"show_dialog","dialog":{"type":"m:n"}}})",
                 R"(text "a" click=show_dialog:""+{type:"m:n"})"},
        FormCase{R"({"text":"a","click_event":{"action":"custom","id":"m:c","payload":[1]}})",
                 R"(text "a" click=custom:"m:c"+[1])"},
        FormCase{R"({"text":"a","click_event":{"action":"custom","id":"m:c"}})",
                 R"(text "a" click=custom:"m:c")"},
        // Both forms: the newer one counts, the older one is kept.
        FormCase{R"({"text":"a","clickEvent":{"action":"open_url","value":"old"},)"
                 R"("click_event":{"action":"open_url","url":"new"}})",
                 R"(text "a" click=open_url:"new" unknown={clickEvent:{action:"open_url",)"
                 R"(value:"old"}})"},
        // An unknown action is an event of its own, kept whole.
        FormCase{R"({"text":"a","clickEvent":{"action":"twitch_user_info","value":"x"}})",
                 R"(text "a" click=twitch_user_info:{action:"twitch_user_info",value:"x"})"},
        FormCase{R"({"text":"a","click_event":{"action":"m:x","a":1}})",
                 R"(text "a" click=m:x:{action:"m:x",a:1})"}));

// A string under "value" for an item or entity is itself SNBT and is parsed a second time. In that
// form the count is spelled "Count", the tag is kept as the exact slice of source without the
// space after it, and a name is read as JSON if it is JSON and as plain text otherwise, as with
// Bob. A missing count means 1, and a list of four integers is taken as a UUID in its int array
// form.
INSTANTIATE_TEST_SUITE_P(
    Hovers, JsonForms,
    ::testing::Values(
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_text","contents":"hi"}})",
                 R"(text "a" hover=show_text:(text "hi"))"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_text","value":{"text":"hi"}}})",
                 R"(text "a" hover=show_text:(text "hi"))"},
        // Senders for old and new clients at once write both; "contents" counts.
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_text","contents":"new",)"
                 R"("value":"old"}})",
                 R"(text "a" hover=show_text:(text "new"))"},
        FormCase{R"({"text":"a","hover_event":{"action":"show_text","value":["x","y"]}})",
                 R"(text "a" hover=show_text:(text "x" [text "y"]))"},
        // show_item in each version's form.
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item","contents":"minecraft:stone"}})",
                 R"(text "a" hover=show_item:"minecraft:stone"x1)"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item","contents":{"id":"m:s",)"
                 R"("count":3,"tag":"{Damage:2}"}}})",
                 R"(text "a" hover=show_item:"m:s"x3 tag={Damage:2})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item","contents":{"id":"m:s",)"
                 R"("components":{"minecraft:damage":2}}}})",
                 R"(text "a" hover=show_item:"m:s"x1 components={minecraft:damage:2})"},
        FormCase{R"({"text":"a","hover_event":{"action":"show_item","id":"m:s","count":2,)"
                 R"("components":{"m:c":{}}}})",
                 R"(text "a" hover=show_item:"m:s"x2 components={m:c:{}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item",)"
                 R"("value":"{id:\"minecraft:bow\",Count:2b,tag:{display:{Name:'x'}} }"}})",
                 R"(text "a" hover=show_item:"minecraft:bow"x2 tag={display:{Name:'x'}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item",)"
                 R"("value":{"text":"{id:\"minecraft:bow\"}"}}})",
                 R"(text "a" hover=show_item:"minecraft:bow"x1)"},
        // show_entity: "id" is the UUID before 1.21.5, the type from then on.
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_entity","contents":{)"
                 R"("type":"minecraft:pig","id":"0-0-0-0-1","name":"Pig"}}})",
                 R"(text "a" hover=show_entity:"minecraft:pig" uuid="0-0-0-0-1" )"
                 R"(name=(text "Pig"))"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_entity","contents":{)"
                 R"("type":"minecraft:pig","id":[1,2,3,-4]}}})",
                 R"(text "a" hover=show_entity:"minecraft:pig" uuid=[I;1,2,3,-4])"},
        FormCase{R"({"text":"a","hover_event":{"action":"show_entity","id":"minecraft:pig",)"
                 R"("uuid":"u","name":{"text":"P","color":"red"}}})",
                 R"(text "a" hover=show_entity:"minecraft:pig" uuid="u" )"
                 R"(name=(text "P" color=red))"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_entity","value":)"
                 R"("{type:\"minecraft:pig\",id:\"u\",name:\"{\\\"text\\\":\\\"Pig\\\"}\"}"}})",
                 R"(text "a" hover=show_entity:"minecraft:pig" uuid="u" name=(text "Pig"))"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_entity","value":)"
                 R"("{type:\"Pig\",id:\"u\",name:\"Bob\"}"}})",
                 R"(text "a" hover=show_entity:"Pig" uuid="u" name=(text "Bob"))"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_achievement","value":"a.b"}})",
                 R"(text "a" hover=show_achievement:{action:"show_achievement",value:"a.b"})"}));

// Events the model cannot hold as they are stay whole among the kept members.
INSTANTIATE_TEST_SUITE_P(
    KeptEvents, JsonForms,
    ::testing::Values(
        FormCase{R"({"text":"a","clickEvent":{"action":"open_url"}})",
                 R"(text "a" unknown={clickEvent:{action:"open_url"}})"},
        FormCase{R"({"text":"a","clickEvent":{"action":"open_url","value":"u","x":1}})",
                 R"(text "a" unknown={clickEvent:{action:"open_url",value:"u",x:1}})"},
        FormCase{R"({"text":"a","clickEvent":{"action":"change_page","value":"five"}})",
                 R"(text "a" unknown={clickEvent:{action:"change_page",value:"five"}})"},
        FormCase{R"({"text":"a","click_event":{"action":"change_page","page":"2"}})",
                 R"(text "a" unknown={click_event:{action:"change_page",page:"2"}})"},
        FormCase{R"({"text":"a","click_event":{"action":"open_url","value":"u"}})",
                 R"(text "a" unknown={click_event:{action:"open_url",value:"u"}})"},
        FormCase{R"({"text":"a","clickEvent":"open_url"})",
                 R"(text "a" unknown={clickEvent:"open_url"})"},
        FormCase{R"({"text":"a","clickEvent":{"value":"u"}})",
                 R"(text "a" unknown={clickEvent:{value:"u"}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_text"}})",
                 R"(text "a" unknown={hoverEvent:{action:"show_text"}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_text","contents":null}})",
                 R"(text "a" unknown={hoverEvent:{action:"show_text",contents:null}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item","contents":{"count":1}}})",
                 R"(text "a" unknown={hoverEvent:{action:"show_item",contents:{count:1}}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_item","value":"{id:1"}})",
                 R"(text "a" unknown={hoverEvent:{action:"show_item",value:"{id:1"}})"},
        FormCase{R"({"text":"a","hoverEvent":{"action":"show_entity","contents":{)"
                 R"("type":"m:pig","id":[1,2,3]}}})",
                 R"(text "a" unknown={hoverEvent:{action:"show_entity",contents:{type:"m:pig",)"
                 R"(id:[1,2,3]}}})"},
        FormCase{R"({"text":"a","hover_event":{"action":"show_item","id":"m:s","tag":"{}"}})",
                 R"(text "a" unknown={hover_event:{action:"show_item",id:"m:s",tag:"{}"}})"}));

// Members no form has, in the order read; of a repeated member the last counts, in its place.
INSTANTIATE_TEST_SUITE_P(
    KeptMembers, JsonForms,
    ::testing::Values(
        FormCase{R"({"a":1,"text":"x","b":[true,{"c":null}]})",
                 R"(text "x" unknown={a:1,b:[true,{c:null}]})"},
        FormCase{R"({"text":"x","text":"y"})", R"(text "y")"},
        FormCase{R"({"a":1,"text":"x","a":2,"color":"nope","color":"red"})",
                 R"(text "x" color=red unknown={a:2})"},
        FormCase{R"({"color":"nope","text":"x","color":"bad"})",
                 R"(text "x" unknown={color:"bad"})"},
        FormCase{R"({"text":"x","extra":"y","with":["z"],"separator":null,"hat":true})",
                 R"(text "x" unknown={extra:"y",with:["z"],separator:null,hat:true})"},
        FormCase{R"({"selector":"@a","separator":null})",
                 R"(selector "@a" unknown={separator:null})"},
        FormCase{R"({"translate":"k","fallback":null,"with":"x"})",
                 R"(translatable "k" unknown={fallback:null,with:"x"})"},
        FormCase{R"({"nbt":"p","interpret":"yes","entity":5})",
                 R"(nbt "p" block="" unknown={interpret:"yes",entity:5})"},
        FormCase{R"({"sprite":"s","object":"thing","hat":true})",
                 R"(atlas "minecraft:blocks" "s" unknown={object:"thing",hat:true})"}));

// Malformed UTF-8 in the input becomes U+FFFD, one per byte, everywhere the model holds text.
TEST(ComponentRead, EveryStringIsValidUtf8) {
    // Two different faults: FF can never occur in UTF-8, and C3 announces a second byte that does
    // not follow. In the JSON below C3 stands directly before a closing quote, so a repair that
    // skipped the announced length would swallow the quote.
    const std::string bad = "a\xFF\xC3";
    const std::string good = "a\xEF\xBF\xBD\xEF\xBF\xBD";
    // The bad bytes go into a text, an unknown member's name and value, an insertion and a child,
    // because each of these reaches the model by its own path.
    const std::string json = R"({"text":")" + bad + R"(",")" + bad + R"(":")" + bad +
                             R"(","insertion":")" + bad + R"(","extra":[")" + bad + R"("]})";
    EXPECT_EQ(shown(from_json(json)), "text \"" + good + "\" insertion=\"" + good + "\" unknown={" +
                                          good + ":\"" + good + "\"} [text \"" + good + "\"]");
    EXPECT_EQ(shown(from_snbt("{text:\"" + bad + "\"}")), "text \"" + good + '"');
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xA7 escape. The single colored run becomes the root itself, so its text can be checked on
    // content directly.
    EXPECT_EQ(from_legacy("\xC2\xA7"
                          "c" +
                              bad,
                          CodeChar::section)
                  ->content,
              good);
}

// ---- NBT and SNBT ----

// The model of `snbt`, which its binary form written as the game writes it must share.
std::string read_both(const std::string& snbt) {
    // The SNBT reading is the reference; the binary reading is compared with it here, and the
    // caller compares it with the expected line.
    const std::string from_text = shown(from_snbt(snbt));
    const auto doc = snbt::parse(snbt);
    // Text that does not parse has no binary form to compare, so only the error line goes back to
    // the caller.
    if (!std::holds_alternative<tree::Document>(doc)) return from_text;
    nbt_testing::Bytes bytes;
    // EXPECT is needed here because the ASSERT macros return without a value and cannot be used in
    // a function that returns a string.
    EXPECT_TRUE(nbt_testing::Encoder::encode(std::get<tree::Document>(doc).root(), bytes));
    EXPECT_EQ(shown(from_nbt(bytes.str())), from_text) << snbt;
    return from_text;
}

// Kept apart from JsonForms because each row is read twice, as SNBT and as binary NBT, and both
// readings must give the same line.
class NbtForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(NbtForms, ReadIntoTheModel) {
    EXPECT_EQ(read_both(GetParam().input), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NbtForms,
    ::testing::Values(
        FormCase{R"("hi")", R"(text "hi")"}, FormCase{"3b", R"(text "3" literal=3b)"},
        FormCase{"1.5f", R"(text "1.5" literal=1.5f)"},
        FormCase{"1e10d", R"(text "1.0E10" literal=1e+10d)"},
        FormCase{"-7L", R"(text "-7" literal=-7L)"}, FormCase{"true", R"(text "1" literal=1b)"},
        // Bytes and any other number as flags, Java's byteValue() != 0.
        FormCase{
            R"({text:"a",bold:1b,italic:0b,underlined:256,strikethrough:0.5d,obfuscated:1.5f})",
            R"(text "a" bold !italic !underlined !strikethrough obfuscated)"},
        FormCase{R"({nbt:"p",entity:"@s",interpret:1b})", R"(nbt "p" entity="@s" interpret)"},
        FormCase{R"({player:"Steve",hat:0b})", R"(player "Steve" nohat)"},
        // Mixed lists: the game wraps the elements, which stand for their values.
        FormCase{R"([{text:"a",color:"red"},"b",5])",
                 R"(text "a" color=red [text "b", text "5" literal=5])"},
        FormCase{R"({translate:"k",with:[1,"x",{text:"y"}]})",
                 R"(translatable "k" with=(text "1" literal=1, text "x", text "y"))"},
        FormCase{R"({translate:"k",with:[I;1,2]})",
                 R"(translatable "k" with=(text "1" literal=1, text "2" literal=2))"},
        // A root compound with the single key "" stands for nothing: it is kept as it is.
        FormCase{R"({"":"x"})", R"(text "" unknown={:"x"})"},
        FormCase{R"({text:"a",q:[B;1b,2b],r:[L;3L],s:[{"":1},{"":"t"}]})",
                 R"(text "a" unknown={q:[B;1b,2b],r:[L;3L],s:[1,"t"]})"},
        FormCase{R"({text:"a",shadow_color:-1,hover_event:{action:"show_entity",)"
                 R"(id:"minecraft:pig",uuid:[I;1,2,3,4]}})",
                 R"(text "a" shadow=#FFFFFFFF hover=show_entity:"minecraft:pig" )"
                 R"(uuid=[I;1,2,3,4])"},
        FormCase{R"({text:"a",shadow_color:[1.0f,1.0f,1.0f,0.5f]})",
                 R"(text "a" shadow=#7FFFFFFF)"},
        FormCase{R"({text:"a",click_event:{action:"change_page",page:4}})",
                 R"(text "a" click=change_page:4)"}));

// Files put a name between the root's tag and its contents, while the network form leaves it out.
// No argument tells from_nbt which of the two it gets, so it has to find out from the bytes, and
// both must give the same model.
TEST(ComponentRead, NamedRootTagsReadWithTheirNameIgnored) {
    nbt_testing::Bytes named;
    named.tag(nbt::Tag::compound).string("root name");
    named.member(nbt::Tag::string, "text").string("hi");
    // The zero byte is the end tag that closes the compound.
    named.u8(0);
    EXPECT_EQ(shown(from_nbt(named.str())), R"(text "hi")");
    nbt_testing::Bytes network;
    // The first member follows the root's tag at once, with no name in between.
    network.tag(nbt::Tag::compound).member(nbt::Tag::string, "text").string("hi").u8(0);
    EXPECT_EQ(shown(from_nbt(network.str())), R"(text "hi")");
    // A string named root too.
    nbt_testing::Bytes string_root;
    // The first string is the empty root name and the second is the value. A reader that took the
    // first as the value would return an empty text.
    string_root.tag(nbt::Tag::string).string("").string("plain");
    EXPECT_EQ(shown(from_nbt(string_root.str())), R"(text "plain")");
}

// ---- Errors ----

TEST(ComponentRead, ErrorsAreTheReaders) {
    // A string tag that promises five bytes and delivers two. The length is passed explicitly
    // because the data contains a zero byte, at which a plain C string would end, and the literal
    // is split so that "a" and "b" are not taken as digits of the \x05 escape.
    const std::string truncated(
        "\x08\x00\x05"
        "ab",
        5);
    // Each pair holds the model reader's and the flat reader's result for the same broken input:
    // bad syntax, unclosed nesting, empty input and truncated data. The pair type only unites the
    // two result types, as neither reader is expected to succeed.
    const std::vector<std::pair<ReadResult, std::variant<Vorlet, ReadError>>> pairs = {
        {from_json("[1 2]"), read_json("[1 2]")},
        {from_json(repeat("[", 128)), read_json(repeat("[", 128))},
        {from_json(""), read_json("")},
        {from_nbt(truncated), read_nbt(truncated)},
        {from_nbt(""), read_nbt("")},
        {from_snbt("{text:\"a\",\n bold:}"), read_snbt("{text:\"a\",\n bold:}")},
    };
    for (const auto& [model, flat] : pairs) {
        // Both checks must stop the test on failure, because std::get on the wrong alternative
        // throws.
        ASSERT_TRUE(std::holds_alternative<ReadError>(model)) << shown(model);
        ASSERT_TRUE(std::holds_alternative<ReadError>(flat));
        EXPECT_EQ(std::get<ReadError>(model).message, std::get<ReadError>(flat).message);
    }
    // Comparing the readers with each other would not notice a message that changed in both, so
    // one is pinned as text. Column 4 is the "2" in [1 2], counted from 1.
    EXPECT_EQ(std::get<ReadError>(from_json("[1 2]")).message,
              "invalid JSON: expected `,` or `]` at line 1 column 4");
}

// A tree of `levels` components, each the only child of the one above, as a decoded object
// would build it (no reader's depth limit applies).
tree::Document nested_tree(std::size_t levels, bool data_only) {
    tree::Document doc;
    tree::Builder build(doc, tree::Wrappers::unwrapped, 4 * levels + 4);
    // Handles of the containers still open, outermost first. A component level adds two of them,
    // the object and its "extra" array, so the leaf ends up one component deeper than the number
    // of levels.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < levels; ++i) {
        if (data_only) {
            open.push_back(build.open(tree::Kind::array, tree::Tag::list));
            continue;
        }
        open.push_back(build.open(tree::Kind::object, tree::Tag::compound));
        build.string("extra");
        open.push_back(build.open(tree::Kind::array, tree::Tag::list));
    }
    build.string("leaf");
    // Containers are closed in the reverse order of opening, since an outer one can end only after
    // everything inside it has ended.
    while (!open.empty()) {
        build.close(open.back());
        open.pop_back();
    }
    return doc;
}

TEST(ComponentRead, DeepTreesEndWithAClearError) {
    // max_depth components: the root and max_depth - 1 levels of "extra" under it.
    const tree::Document deepest = nested_tree(max_depth - 1, false);
    // The tree is passed straight to from_tree, so that the limit met here is the model's own and
    // not that of a text parser.
    const ReadResult ok = from_tree(deepest.root(), 0);
    ASSERT_TRUE(std::holds_alternative<Ptr>(ok)) << shown(ok);
    // Height counts components from the root to the deepest leaf with both ends included, so a
    // component without children has height 1.
    EXPECT_EQ(std::get<Ptr>(ok)->height, max_depth);
    // One more level gives max_depth + 1 components. The temporary document lives until the end of
    // the full expression, so the root taken from it stays valid while it is read.
    EXPECT_EQ(shown(from_tree(nested_tree(max_depth, false).root(), 0)),
              "error: " + std::string(depth_message));

    // Kept data as deep as the game's NBT allows, and deeper.
    const auto kept = [](std::size_t levels) {
        tree::Document doc;
        tree::Builder build(doc, tree::Wrappers::unwrapped, levels + 8);
        // An object without contents reads as an empty text and "data" is no known member, so the
        // arrays under it must be held as kept data and meet the data limit instead of the
        // component limit.
        const std::size_t root = build.open(tree::Kind::object, tree::Tag::compound);
        build.string("data");
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < levels; ++i) open.push_back(build.open(tree::Kind::array));
        while (!open.empty()) {
            build.close(open.back());
            open.pop_back();
        }
        build.close(root);
        return doc;
    };
    // Only the arrays are counted against this limit: nbt::max_depth of them pass although the
    // root object lies around them, and one more fails with the message for data.
    EXPECT_TRUE(std::holds_alternative<Ptr>(from_tree(kept(nbt::max_depth).root(), 0)));
    EXPECT_EQ(shown(from_tree(kept(nbt::max_depth + 1).root(), 0)),
              "error: " + std::string(data_depth_message));
}

// Guards against recursion in reading and resolving. Code that used a stack frame per level could
// pass on the main thread's larger stack and fail only in a caller with a small one.
TEST(ComponentRead, ReadsAndResolvesTheDeepestTreesOnASmallStack) {
    std::string deep_nbt;
    // Each round opens two containers, a compound and its list, so half of nbt::max_depth rounds
    // make the text as deep as the NBT limit. Only the innermost string has visible text, and its
    // color has to be inherited through every level.
    for (std::size_t i = 0; i < nbt::max_depth / 2; ++i) deep_nbt += "{color:\"red\",extra:[";
    deep_nbt += "\"deep\"";
    for (std::size_t i = 0; i < nbt::max_depth / 2; ++i) deep_nbt += "]}";
    struct Job {
        std::string snbt;
        // Filled by the thread and read only after the join, so no lock is needed.
        std::vector<Rows> results;
    } job{deep_nbt, {}};
    // Reading and resolving keep their work on the heap; 256 KiB also covers the destructor,
    // which recurses once per level.
    pthread_attr_t attr;
    // The pthread interface is used directly because std::thread has no way to set the stack size.
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // The lambda captures nothing, since only then does it convert to the plain function pointer
    // pthread_create takes; the job travels through the void pointer instead.
    auto body = [](void* p) -> void* {
        auto& job = *static_cast<Job*>(p);
        // Both trees are built before the first pass and destroyed when the loop ends, still on
        // this thread, so their destructors run on the small stack too. The JSON input is 126
        // arrays that are each the first element of the one around them.
        for (const ReadResult& read :
             {from_snbt(job.snbt), from_json(repeat("[", 126) + "\"a\"" + repeat("]", 126))}) {
            const auto resolved = resolve(*std::get<Ptr>(read));
            job.results.push_back(describe(std::get<Vorlet>(resolved)));
        }
        return nullptr;
    };
    // The job lives in this function's frame, so the thread has to be joined before the function
    // returns.
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Stops the test before the indexing below if the thread did not deliver both results.
    ASSERT_EQ(job.results.size(), 2u);
    EXPECT_EQ(job.results[0], (Rows{{"deep", "red", ""}}));
    EXPECT_EQ(job.results[1], (Rows{{"a", "", ""}}));
}

// ---- resolve against the flat readers ----

const Language& language() {
    // Static because the options hold only a pointer to the table, which must stay valid for every
    // test that uses them. The patterns are chosen for edge cases: "r" repeats an argument, "c"
    // puts legacy codes around one, "bad" ends in a lone percent sign, and "key.sneak" is a key
    // name that looks like a pattern.
    static const Language table(std::vector<StringTable::Entry>{
        {"chat.type.text", "<%s> %s"},
        {"death.attack.player", "%1$s was slain by %2$s"},
        {"r", "%1$s%1$s"},
        {"c",
         "\xC2\xA7"
         "c%s\xC2\xA7r!"},
        {"bad", "hi %"},
        {"key.jump", "Jump"},
        {"key.sneak", "Sneak %s"},
    });
    return table;
}

const Keybinds& keybinds() {
    // "key.jump" is also in the language table but with another text, so a resolver that prefers a
    // different table than the flat reader gives different spans.
    static const Keybinds table(std::vector<StringTable::Entry>{{"key.jump", "\xC2\xA7lSpace"}});
    return table;
}

// resolve of the model equals the flat reading, span for span (or both fail alike).
void expect_same(const ReadResult& model, const std::variant<Vorlet, ReadError>& flat,
                 const ReadOptions& options, const std::string& input) {
    // The flat reader does everything in one step, so its failure may correspond to either step of
    // the model: reading the input, or resolving it, as when the expansion budget runs out.
    // Whichever step fails must give the same message.
    if (const auto* error = std::get_if<ReadError>(&flat)) {
        const std::variant<Vorlet, ReadError> resolved =
            std::holds_alternative<Ptr>(model)
                ? resolve(*std::get<Ptr>(model), options)
                : std::variant<Vorlet, ReadError>(std::get<ReadError>(model));
        ASSERT_TRUE(std::holds_alternative<ReadError>(resolved)) << input;
        EXPECT_EQ(std::get<ReadError>(resolved).message, error->message) << input;
        return;
    }
    // The flat reading succeeded, so from here on a failure in either step of the model is a
    // mismatch.
    ASSERT_TRUE(std::holds_alternative<Ptr>(model)) << input << ": " << shown(model);
    const auto resolved = resolve(*std::get<Ptr>(model), options);
    ASSERT_TRUE(std::holds_alternative<Vorlet>(resolved))
        << input << ": " << std::get<ReadError>(resolved).message;
    // Both results are turned into rows and compared as such, so a failure prints the differing
    // spans.
    EXPECT_EQ(describe(std::get<Vorlet>(resolved)), describe(std::get<Vorlet>(flat))) << input;
}

void expect_same_json(const std::string& json, const ReadOptions& options) {
    // The options go to the flat reader and to resolve but not to from_json: the model is
    // independent of language, and translations are looked up only when it is resolved.
    expect_same(from_json(json), read_json(json, options), options, json);
}

// `json` in SNBT (numbers as doubles, or ints when whole), for the NBT rows of the corpus.
void to_snbt(std::string& out, tree::Value v) {
    switch (v.kind()) {
        case tree::Kind::null:
            // SNBT has no null, so an empty string takes its place. Both readers get the same
            // substitute, so the comparison still holds.
            out += "\"\"";
            return;
        case tree::Kind::boolean:
            out += v.as_bool() ? "true" : "false";
            return;
        case tree::Kind::number: {
            const std::string_view text = v.as_string();
            out += text;
            // A fraction or an exponent makes the number a double, so 1.50 is written as 1.50d,
            // while 12 stays bare and is read as an integer.
            if (text.find_first_of(".eE") != std::string_view::npos) out += 'd';
            return;
        }
        case tree::Kind::string:
            nbt_testing::print_quoted(out, v.as_string());
            return;
        case tree::Kind::array: {
            out += '[';
            bool first = true;
            for (const tree::Value e : v) {
                if (!first) out += ',';
                first = false;
                to_snbt(out, e);
            }
            out += ']';
            return;
        }
        case tree::Kind::object:
            out += '{';
            // Iterating an object yields keys and values in turn. The key is read first, the
            // iterator is then advanced to the value inside the loop body, and the loop's own
            // increment moves on to the next key.
            for (auto it = v.begin(), e = v.end(); it != e; ++it) {
                if (it != v.begin()) out += ',';
                nbt_testing::print_quoted(out, (*it).as_string());
                out += ':';
                to_snbt(out, *++it);
            }
            out += '}';
            return;
    }
}

// The SNBT text is compared first, errors included, and then the same document in binary form.
void expect_same_nbt(const std::string& snbt, const ReadOptions& options) {
    expect_same(from_snbt(snbt), read_snbt(snbt, options), options, snbt);
    const auto doc = snbt::parse(snbt);
    nbt_testing::Bytes bytes;
    // The order of the two conditions matters, because std::get is valid only once the parse is
    // known to have succeeded. Text that does not parse or has no binary form ends here, with the
    // SNBT comparison already made.
    if (!std::holds_alternative<tree::Document>(doc) ||
        !nbt_testing::Encoder::encode(std::get<tree::Document>(doc).root(), bytes)) {
        return;
    }
    expect_same(from_nbt(bytes.str()), read_nbt(bytes.str(), options), options, snbt);
}

const std::vector<ReadOptions>& option_sets() {
    // The empty set makes keys and fallbacks show as they are, and the second supplies both
    // tables. The addresses stay valid because both tables are function-local statics.
    static const std::vector<ReadOptions> sets = {{}, {&language(), &keybinds()}};
    return sets;
}

// The parameter is a JSON text without an expected result, since the flat reader supplies it.
class Differential : public ::testing::TestWithParam<std::string> {};

TEST_P(Differential, ResolveIsTheFlatReading) {
    for (const ReadOptions& options : option_sets()) {
        expect_same_json(GetParam(), options);
        const auto doc = json::parse(GetParam());
        // A row that is not valid JSON has already been compared by its error above and cannot be
        // rewritten as SNBT.
        if (!std::holds_alternative<tree::Document>(doc)) continue;
        std::string snbt;
        to_snbt(snbt, std::get<tree::Document>(doc).root());
        expect_same_nbt(snbt, options);
    }
}

// A new case needs only its JSON. The rows cover patterns with missing, repeated and nested
// arguments, malformed percent signs, legacy codes inside texts and scores, nested and empty
// arrays, and members with unusable values.
INSTANTIATE_TEST_SUITE_P(
    Rows, Differential,
    ::testing::Values(
        R"({"translate":"chat.type.text","with":[{"text":"Steve","color":"aqua"},"hi"]})",
        R"({"translate":"death.attack.player","color":"red","underlined":true,)"
        R"("with":[{"text":"A","bold":true},{"text":"B","underlined":false}],"extra":["!"]})",
        R"({"translate":"r","with":[{"text":"x","extra":["y"]}],"color":"gold"})",
        R"({"translate":"c","with":["arg"],"italic":true})", R"({"translate":"bad","with":["a"]})",
        R"({"translate":"%s%s","with":["a"]})",
        R"({"translate":"my.key","fallback":"{%s|%1$s}","with":[["a","b"]]})",
        R"({"translate":"my.key","fallback":null})", R"({"translate":"a§%%"})",
        R"({"keybind":"key.jump"})", R"({"keybind":"key.sneak"})", R"({"keybind":"x%"})",
        R"({"score":{"name":"a","objective":"b","value":"§c12"},"bold":true})",
        R"({"selector":"@p","separator":"x"})", R"({"nbt":"a.b","entity":"@s"})",
        R"({"object":"atlas","sprite":"s","extra":["after"]})",
        R"(["a",{"text":"b","color":"red","extra":["c"]},[["d"],"e"],[]])",
        R"([[{"text":"a","color":"red"},"b"],"c"])", R"([[],"b",[]])", "[]", "null", "1.50",
        R"({"text":"§cRed §lbold§r back","italic":true,"extra":["§nd",{"text":"e","bold":false}]})",
        R"({"color":"GOLD","text":"x","bold":"true","extra":[{"text":"y","color":"#fff"}]})",
        R"({"text":"x","clickEvent":{"action":"open_url","value":"u"},"insertion":"i"})",
        R"({"text":"a","text":{},"translate":"t"})", R"("\u00a7cX§")"));

// Each level repeats its argument four times, so 40 levels would expand to 4^40 copies of "x". The
// test can finish only if both readers count the repeats and give up when the budget is spent.
TEST(ComponentRead, ResolveChargesRepeatsAsTheFlatReading) {
    std::string bomb;
    for (int i = 0; i < 40; ++i) bomb += R"({"translate":"%1$s%1$s%1$s%1$s","with":[)";
    bomb += R"("x")";
    for (int i = 0; i < 40; ++i) bomb += "]}";
    // Repeats of an argument with many members: charged for the members as read.
    std::string wide = R"({"text":"")";
    // Twenty thousand members that the flat reading has no use for, beside an empty text. The
    // output stays empty however often this is repeated, so only a charge for members read can
    // account for the work.
    for (int i = 0; i < 20000; ++i) wide += R"(,"m)" + std::to_string(i) + R"(":0)";
    wide += "}";
    std::string members;
    // Six levels of four repeats make 4^6 = 4096 copies of the wide object.
    for (int i = 0; i < 6; ++i) members += R"({"translate":"%1$s%1$s%1$s%1$s","with":[)";
    members += wide;
    for (int i = 0; i < 6; ++i) members += "]}";
    expect_same_json(bomb, {});
    expect_same_json(members, {});
    // Reading the model succeeds, since nothing is expanded yet; the budget error comes from
    // resolve. Pinning the message makes sure the comparisons above were not merely two equal
    // results of another kind.
    EXPECT_EQ(std::get<ReadError>(resolve(*std::get<Ptr>(from_json(bomb)))).message,
              budget_message);
}

// The charges are the flat reading's to the unit: at the padding where the flat reading first
// passes the budget, and on either side of it, resolve does the same.
TEST(ComponentRead, ResolveMeetsTheBudgetWhereTheFlatReadingDoes) {
    // 4^5 copies of an argument held in arrays, with members and text whose length varies.
    const auto make = [](std::size_t padding) {
        std::string s;
        for (int i = 0; i < 5; ++i) s += R"({"translate":"%1$s%1$s%1$s%1$s","with":[)";
        // The argument mixes what may be charged differently: nested arrays, an empty array, an
        // unknown member, a style and text. One more padding character is repeated in all 1024
        // copies, so a small difference in charging moves the limit.
        s += R"([[[")" + std::string(padding, 'x') + R"(",{"a":1,"text":"y","bold":true}],[]]])";
        for (int i = 0; i < 5; ++i) s += "]}";
        return s;
    };
    const auto fails = [&](std::size_t padding) {
        return std::holds_alternative<ReadError>(read_json(make(padding)));
    };
    // Bisects for the exact padding at which the flat reading starts to fail. Throughout, ok
    // succeeds and bad fails, which the two checks establish; this relies on failure being
    // monotonic in the padding. The range of 4096 is halved twelve times and ends with bad equal
    // to ok + 1.
    std::size_t ok = 0, bad = 1 << 12;
    ASSERT_FALSE(fails(ok));
    ASSERT_TRUE(fails(bad));
    while (bad - ok > 1) {
        const std::size_t mid = (ok + bad) / 2;
        (fails(mid) ? bad : ok) = mid;
    }
    // Tests the two paddings on each side of the limit. The subtraction is unsigned, so a change
    // to the argument above must leave the limit high enough that ok is at least 1.
    for (const std::size_t padding : {ok - 1, ok, bad, bad + 1})
        expect_same_json(make(padding), {});
}

// A tree as the bindings build one from decoded objects: numbers are flags, every wrapper-like
// list element stands for its value.
TEST(ComponentRead, FromTreeReadsDecodedObjects) {
    tree::Document doc;
    tree::Builder build(doc, tree::Wrappers::unwrapped, 16);
    const std::size_t root = build.open(tree::Kind::object, tree::Tag::compound);
    build.string("text");
    build.string("a");
    build.string("bold");
    // An integer where a boolean is expected: 1 has to switch bold on, as it does in NBT.
    build.number(tree::Tag::int_, "1", true);
    build.string("extra");
    const std::size_t extra = build.open(tree::Kind::array, tree::Tag::list);
    // A compound whose only key is the empty string, holding 7L. It must read as the bare number
    // and not as a component with an unknown member, while the plain string after it stays as it
    // is.
    const std::size_t wrapper = build.open(tree::Kind::object, tree::Tag::compound);
    build.string("");
    build.number(tree::Tag::long_, "7", true);
    build.close(wrapper);
    build.string("b");
    build.close(extra);
    build.close(root);
    const ReadResult read = from_tree(doc.root(), 42);
    EXPECT_EQ(shown(read), R"(text "a" bold [text "7" literal=7L, text "b"])");
    // 42 is an arbitrary number given by the caller. A tree has no source text to measure, so
    // from_tree has to pass the size on unchanged.
    EXPECT_EQ(std::get<Ptr>(read)->source_size, 42u);
    EXPECT_EQ(std::get<Ptr>(read)->height, 2u);
}

TEST(ComponentRead, ResolveIsTheFlatReadingOnEveryCorpusLine) {
    // The path starts from the name the compiler was given for this source, so the source tree
    // must still be reachable under that name when the test runs.
    const std::filesystem::path corpus =
        std::filesystem::path(__FILE__).parent_path() / "../../bench/data/components.jsonl";
    std::ifstream in(corpus);
    ASSERT_TRUE(in) << corpus;
    std::size_t lines = 0;
    // The count goes up only after a line has passed every check, because the break below skips
    // the increment.
    for (std::string line; std::getline(in, line); ++lines) {
        for (const ReadOptions& options : option_sets()) {
            expect_same_json(line, options);
            std::string snbt;
            // The line is assumed to be valid JSON; std::get throws if it is not, which fails the
            // test.
            to_snbt(snbt, std::get<tree::Document>(json::parse(line)).root());
            expect_same_nbt(snbt, options);
        }
        // Its legacy text reads back as legacy text does.
        const std::string legacy = std::get<Vorlet>(read_json(line)).to_legacy();
        // Reading legacy text returns the component directly with no error alternative, so the
        // pointer can be followed without a check.
        const Ptr model = from_legacy(legacy, CodeChar::section);
        EXPECT_EQ(describe(std::get<Vorlet>(resolve(*model))),
                  describe(read_legacy(legacy, CodeChar::section)))
            << line;
        // Stops at the first bad line, so that one defect does not print thousands of failures.
        // The final count then fails as well and tells how many lines passed before it.
        if (::testing::Test::HasFailure()) break;
    }
    // Also catches a corpus that is empty or cut short, for which the loop alone would pass
    // without checking much.
    EXPECT_EQ(lines, 5000u);
}

// The parameter is legacy text, compared with read_legacy in the same way as the JSON rows are
// with their flat reader.
class LegacyDifferential : public ::testing::TestWithParam<std::string> {};

TEST_P(LegacyDifferential, ResolveIsReadLegacy) {
    // Every row is read under both code characters, so also under the one it was not written for.
    for (const CodeChar code : {CodeChar::section, CodeChar::ampersand}) {
        const Ptr model = from_legacy(GetParam(), code);
        EXPECT_EQ(describe(std::get<Vorlet>(resolve(*model))),
                  describe(read_legacy(GetParam(), code)))
            << GetParam();
    }
}

// Beside ordinary codes, the rows hold a code character at the very end, an unknown code, a
// doubled code character, both hex notations, an upper case code and a section sign directly
// before a four-byte character, where stepping by one byte would cut the character apart.
INSTANTIATE_TEST_SUITE_P(Rows, LegacyDifferential,
                         ::testing::Values("", "plain", "§cred §lbold §rplain",
                                           "&cred &lbold &rplain &z &", "§x§f§f§e§f§d§5Kittens",
                                           "&#ff8800orange &x&1&2&3&4&5&6hex", "§", "a§",
                                           "§l§obo§cc", "§\xF0\x9F\x98\x80x", "§K\xE2\x84\xAA",
                                           "a&&cb"));

TEST(ComponentRead, LegacyRunsAreTextComponents) {
    // Empty input still gives a component, an empty text, and never a null pointer.
    EXPECT_EQ(shown(from_legacy("", CodeChar::section)), R"(text "")");
    // A single run becomes the root itself, without an empty parent around it.
    EXPECT_EQ(shown(from_legacy("§cred", CodeChar::section)), R"(text "red" color=red)");
    // Several runs become children of an empty root, one for each run and each with its complete
    // style. The color before "c" also ends the bold that "b" had, so the last child is not bold.
    EXPECT_EQ(shown(from_legacy("a&lb&#ff8800c", CodeChar::ampersand)),
              R"(text "" [text "a", text "b" bold, text "c" color=#FF8800])");
}

// ---- The member a key names, for each reading ----

TEST(MemberLookup, EveryNameReadsBackAsItsMember) {
    // The position in the members table doubles as the enumerator's value, so table and enum must
    // be kept in the same order. A name listed twice would fail here as well, because one name
    // cannot lead back to two positions.
    for (std::size_t m = 0; m < member_count; ++m) {
        EXPECT_EQ(member_of<Reading::model>(members[m].name), static_cast<Member>(m))
            << members[m].name;
    }
}

TEST(MemberLookup, EachReadingNamesOnlyTheMembersItLooksAt) {
    using M = std::optional<Member>;
    // One key with the member each reading should find for it.
    struct Case {
        std::string_view key;
        M contract, game, model;
    };
    // An empty optional says that the reading does not look at the key at all.
    const M none;
    const Case cases[] = {
        {"text", Member::text, Member::text, Member::text},
        {"translate", Member::translate, Member::translate, Member::translate},
        {"strikethrough", Member::strikethrough, Member::strikethrough, Member::strikethrough},
        {"fallback", none, Member::fallback, Member::fallback},
        {"nbt", none, Member::nbt, Member::nbt},
        {"separator", none, none, Member::separator},
        {"clickEvent", none, none, Member::click_event_camel},
        {"click_event", none, none, Member::click_event},
        {"type", none, none, Member::type},
        // Near misses: a prefix, a longer key, another case, nothing, longer than any name.
        {"tex", none, none, none},
        {"texts", none, none, none},
        {"Text", none, none, none},
        {"", none, none, none},
        {"strikethroughs", none, none, none},
    };
    for (const Case& c : cases) {
        // The reading is a template argument fixed at compile time, so the three are written out
        // instead of looped over.
        EXPECT_EQ(member_of<Reading::contract>(c.key), c.contract) << c.key;
        EXPECT_EQ(member_of<Reading::game>(c.key), c.game) << c.key;
        EXPECT_EQ(member_of<Reading::model>(c.key), c.model) << c.key;
    }
}

}  // namespace
}  // namespace vorlet::component
