/*
 * Tests reading MiniMessage into component trees and writing trees back. Trees are turned into a
 * short notation so that tables can state them and failures can show them. Reading is checked tag
 * by tag, then against the older span reader on fixed and random inputs, and writing against exact
 * text. Random trees then go through both directions: what they show must survive, and trees in
 * the reader's own form must come back equal. The last part checks depth limits, and the recorded
 * heights are verified along the way because the limits rest on them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "component/read/minimessage_component.h"
#include "write/writers.h"
#include "writers_testing.h"

namespace vorlet::component {
namespace {

// ---- Trees as short text, for tables and failures ----

std::string describe(const Ptr& c);

// Writes strings in single quotes and lists in brackets, with "[I;" for an int array. Other types
// come out as "?", so two of those cannot be told apart in a comparison.
std::string describe(const Data& d) {
    switch (d.type) {
        case Data::Type::null:
            return "null";
        case Data::Type::string:
            return "'" + d.text + "'";
        case Data::Type::list:
        case Data::Type::int_array: {
            std::string out = d.is(Data::Type::list) ? "[" : "[I;";
            for (std::size_t k = 0; k < d.size(); ++k) {
                // String items recurse; any other item is written as its integer.
                out += (k ? "," : "") + (d.items[k].is(Data::Type::string)
                                             ? describe(d.items[k])
                                             : std::to_string(d.items[k].integer));
            }
            return out + "]";
        }
        default:
            return "?";
    }
}

std::string hex8(std::uint32_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    // Goes from the top four bits down to the lowest, so zeros in front are kept: 0x80ff0000
    // becomes "#80ff0000". shift has to be signed, as the loop ends when it reaches -4.
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 15]);
    return out;
}

// Lists the set attributes in one fixed order, separated by spaces. Equal styles therefore give
// equal text, which show_into uses to compare looks.
std::string describe(const TextStyle& s) {
    std::vector<std::string> parts;
    if (s.color) {
        std::string name(s.color->is_named() ? s.color->named_color().name() : "");
        // Named colours appear by name and others as hex, so a named colour and the same RGB value
        // stay different in the notation.
        if (!s.color->is_named()) append_hex(name, s.color->rgb(), HexCase::lower);
        parts.push_back(name);
    }
    if (s.shadow_color) parts.push_back("shadow=" + hex8(*s.shadow_color));
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        // Three states: an unset flag is left out, true gives "bold" and false gives "!bold".
        // Leaving out false would hide the difference between inheriting a look and turning it
        // off.
        if (s.flags[k])
            parts.push_back((*s.flags[k] ? "" : "!") + std::string(decorations[k].name));
    }
    if (s.font) parts.push_back("font=" + *s.font);
    if (s.insertion) parts.push_back("ins=" + *s.insertion);
    if (s.click) {
        const ClickEvent& e = *s.click;
        std::string p = "click=" + e.name + ":";
        // A page is kept as a number of its own and not in value, so it has to be fetched from
        // there.
        if (e.action == ClickEvent::Action::change_page) {
            p += std::to_string(e.page);
        } else {
            p += e.value;
        }
        // Data follows a "+", as in "click=custom:my:id+'pay:load'".
        if (!e.data.is(Data::Type::null)) p += "+" + describe(e.data);
        parts.push_back(p);
    }
    if (s.hover) {
        const HoverEvent& e = *s.hover;
        std::string p = "hover=" + e.name + ":";
        switch (e.action) {
            case HoverEvent::Action::show_text:
                p += describe(e.text);
                break;
            case HoverEvent::Action::show_item:
                p += e.id + "*" + std::to_string(e.count);
                // The tag appears just when it is set, so an empty tag still shows as a "+" with
                // nothing after it.
                if (e.tag) p += "+" + *e.tag;
                break;
            case HoverEvent::Action::show_entity:
                p += e.entity_type + "," + describe(e.uuid);
                if (e.entity_name) p += "," + describe(e.entity_name);
                break;
            case HoverEvent::Action::other:
                p += describe(e.data);
                break;
        }
        parts.push_back(p);
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::string describe(const Ptr& c) {
    // read() gives a null pointer after a failure, and entity names and separators may be null
    // too; the test then fails on a comparison instead of crashing.
    if (!c) return "nullptr";
    std::string out;
    switch (c->kind) {
        case Kind::text:
            out = "\"" + c->content + "\"";
            break;
        case Kind::translatable:
            // Reads as tr(key|or=fallback|argument|...), with each argument described as a whole
            // tree.
            out = "tr(" + c->key;
            if (c->fallback) out += "|or=" + *c->fallback;
            for (const Ptr& a : c->args) out += "|" + describe(a);
            out += ")";
            break;
        case Kind::keybind:
            out = "key(" + c->key + ")";
            break;
        case Kind::score:
            out = "score(" + c->name + "|" + c->objective + ")";
            break;
        case Kind::selector:
            out =
                "sel(" + c->pattern + (c->separator ? "|sep=" + describe(c->separator) : "") + ")";
            break;
        case Kind::nbt:
            out = "nbt(" +
                  std::string(c->source == NbtSource::block    ? "block"
                              : c->source == NbtSource::entity ? "entity"
                                                               : "storage") +
                  "|" + c->source_value + "|" + c->path +
                  (c->separator ? "|sep=" + describe(c->separator) : "") +
                  (c->interpret ? "|interpret" : "") + ")";
            break;
        case Kind::object:
            out = "object(" + c->sprite + ")";
            break;
    }
    // Braces and brackets appear when there is something to put in them, so a plain text is just
    // its quoted content. "a"{red}["b"] is a red "a" with the child "b".
    const std::string style = describe(c->style);
    if (!style.empty()) out += "{" + style + "}";
    if (!c->children.empty()) {
        out += "[";
        for (std::size_t k = 0; k < c->children.size(); ++k) {
            out += (k ? ", " : "") + describe(c->children[k]);
        }
        out += "]";
    }
    return out;
}

// Adds a failure and returns null instead of throwing, so callers that go on to dereference the
// tree check it first.
Ptr read(std::string_view text) {
    auto result = from_minimessage(text);
    if (const ReadError* e = std::get_if<ReadError>(&result)) {
        ADD_FAILURE() << "read failed: " << e->message;
        return nullptr;
    }
    return std::get<Ptr>(result);
}

std::string write(const Ptr& c) {
    // No text is returned when writing the tree would pass the writer's budget. The empty fallback
    // lets the test continue after the recorded failure.
    const std::optional<std::string> text = to_minimessage(*c);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// The heights a tree should record, from its parts'.
bool heights_right(const Ptr& c) {
    // A null part is fine and adds no height. A node without parts must record 1, and any other
    // node one more than its highest part.
    if (!c) return true;
    std::uint16_t below = 0;
    bool right = true;
    // Checks the part's own subtree before using its height, so a wrong value deep down is found
    // even if the heights above it fit.
    const auto see = [&](const Ptr& p) {
        if (!p) return;
        right = right && heights_right(p);
        below = std::max(below, p->height);
    };
    for (const Ptr& p : c->children) see(p);
    for (const Ptr& p : c->args) see(p);
    see(c->separator);
    // Hover texts and entity names are trees as well and count toward the height just as children
    // do.
    if (c->style.hover) {
        see(c->style.hover->text);
        see(c->style.hover->entity_name);
    }
    return right && c->height == below + 1;
}

// ---- Reading, tag by tag ----

struct ReadCase {
    std::string name;
    std::string input;
    std::string tree;
    // GoogleTest finds this function through the argument's type and prints the case's name in
    // place of the raw bytes of the struct.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ComponentMiniMessageReader : public ::testing::TestWithParam<ReadCase> {};

// Compares the whole tree through its notation, then checks the heights, which the notation does
// not show.
TEST_P(ComponentMiniMessageReader, Reads) {
    const Ptr c = read(GetParam().input);
    EXPECT_EQ(describe(c), GetParam().tree);
    EXPECT_TRUE(heights_right(c));
}

// The expected side is describe()'s notation. Closing "red" in "<red><bold>a</red>b" also ends
// bold, so "b" has no style; an empty root then holds both texts.
INSTANTIATE_TEST_SUITE_P(
    Structure, ComponentMiniMessageReader,
    ::testing::Values(
        ReadCase{"empty", "", R"("")"}, ReadCase{"plain", "plain", R"("plain")"},
        ReadCase{"a tag's content is its node's", "<red>Hi", R"("Hi"{red})"},
        ReadCase{"siblings under an empty root", "<red>a</red><blue>b",
                 R"(""["a"{red}, "b"{blue}])"},
        ReadCase{"the first plain text is the root's", "a<red>b</red>c", R"("a"["b"{red}, "c"])"},
        ReadCase{"nesting", "<red>a<bold>b</bold>c", R"("a"{red}["b"{bold}, "c"])"},
        ReadCase{"tags around one node are its style", "<red><bold><u>x",
                 R"("x"{red bold underlined})"},
        ReadCase{"a style set in both stays nested", "<red><blue>x", R"(""{red}["x"{blue}])"},
        ReadCase{"negations are false", "<bold>a<!bold>b</!bold>c<italic:false>d",
                 R"("a"{bold}["b"{!bold}, "c", "d"{!italic}])"},
        ReadCase{"negated false is true", "<!bold:false>x", R"("x"{bold})"},
        ReadCase{"closing pops the tags above", "<red><bold>a</red>b", R"(""["a"{red bold}, "b"])"},
        ReadCase{"reset closes all", "<red>a<bold>b<reset>c", R"(""["a"{red}["b"{bold}], "c"])"},
        ReadCase{"self-closed style is nothing", "a<bold/>b<hover:show_text:x/>c", R"("abc")"},
        ReadCase{"names fold capitals", "<RED>x</Red>y", R"(""["x"{red}, "y"])"},
        ReadCase{"escapes and newlines are text", R"(\<red>a\\b\c<newline>d<br/>)",
                 "\"<red>a\\b\\c\nd\n\""},
        ReadCase{"unknown tags and stray closings", "<foo>a</foo></bold>b", R"("<foo>a</foo>b")"},
        ReadCase{"bad arguments and negations make text",
                 "<color:nope>a<!red>b<!hover>c<shadow>d<!shadow:red>e",
                 R"("<color:nope>a<!red>b<!hover>c<shadow>d<!shadow:red>e")"},
        ReadCase{"unterminated tag is text", "<red>a<b", R"("a<b"{red})"},
        ReadCase{"malformed UTF-8 is U+FFFD", "a\xff\xfe b", "\"a\xEF\xBF\xBD\xEF\xBF\xBD b\""}));

// A gradient gives each character its place: for "abc" from #ff0000 to #0000ff, "b" is halfway,
// and 127.5 rounds to 0x80. A shadow written as #11223344 has its opacity last but is kept with it
// first, as #44112233. Without an opacity it gets 0x40, 0.5 becomes 0x80, and a negated shadow is
// an explicit 0 rather than unset.
INSTANTIATE_TEST_SUITE_P(
    Colors, ComponentMiniMessageReader,
    ::testing::Values(
        ReadCase{"spellings", "<color:#FF8800>a<c:gold>b<colour:red>c",
                 R"("a"{#ff8800}["b"{gold}["c"{red}]])"},
        ReadCase{"gradient colours each character", "<gradient:#ff0000:#0000ff>abc</gradient>d",
                 R"(""["a"{#ff0000}, "b"{#800080}, "c"{#0000ff}, "d"])"},
        ReadCase{"gradient runs of one colour", "<gradient:#ff0000:#ff0000>ab", R"("ab"{#ff0000})"},
        ReadCase{"gradient inside a style", "<bold><gradient:#000000:#ffffff>ab",
                 R"(""{bold}["a"{#000000}, "b"{#ffffff}])"},
        ReadCase{"gradient under a style", "<gradient:#000000:#ffffff><bold>ab",
                 R"(""{bold}["a"{#000000}, "b"{#ffffff}])"},
        ReadCase{"inner colours count toward the length",
                 "<gradient:#000000:#ffffff>a<red>b</red>c",
                 R"(""["a"{#000000}, "b"{red}, "c"{#ffffff}])"},
        ReadCase{"contents count no characters", "<gradient:#000000:#ffffff>a<key:key.jump/>b",
                 R"(""["a"{#000000}, key(key.jump), "b"{#ffffff}])"},
        ReadCase{"rainbow", "<rainbow>ab", R"(""["a"{#ff0000}, "b"{#00ffff}])"},
        ReadCase{"transition is one colour", "<transition:#000000:#ffffff:0.5>xy",
                 R"("xy"{#808080})"},
        ReadCase{
            "shadow colours", "<shadow:red>a<shadow:#11223344>b<shadow:#ff0000:0.5>c<!shadow>d",
            R"("a"{shadow=#40ff5555}["b"{shadow=#44112233}["c"{shadow=#80ff0000}["d"{shadow=#00000000}]]])"}));

// Arguments split at ":" are joined again where an action takes one value, so an unquoted address
// keeps its colons. Arguments that do not fit, like the page "five", are kept as a list in data
// instead of being lost.
INSTANTIATE_TEST_SUITE_P(
    Events, ComponentMiniMessageReader,
    ::testing::Values(
        ReadCase{"unquoted URL", "<click:open_url:https://x.y/z>go",
                 R"("go"{click=open_url:https://x.y/z})"},
        ReadCase{"quoted command", R"(<click:run_command:'/say \'hi\''>x)",
                 R"("x"{click=run_command:/say 'hi'})"},
        ReadCase{
            "every value action",
            "<click:open_file:/tmp/a><click:suggest_command:/tp><click:copy_to_clipboard:a:b>"
            "<click:show_dialog:minecraft:d>x",
            R"(""{click=open_file:/tmp/a}[""{click=suggest_command:/tp}[""{click=copy_to_clipboard:a:b}["x"{click=show_dialog:minecraft:d}]]])"},
        ReadCase{"page", "<click:change_page:5>x", R"("x"{click=change_page:5})"},
        ReadCase{"page that is no number", "<click:change_page:five>x",
                 R"("x"{click=change_page:+['five']})"},
        ReadCase{"custom", "<click:custom:'my:id':pay:load>x",
                 R"("x"{click=custom:my:id+'pay:load'})"},
        ReadCase{"unknown action", "<click:teleport:1:2>x", R"("x"{click=teleport:+['1','2']})"},
        ReadCase{"events without arguments change nothing",
                 "<click>a</click><hover>b</hover><insert>c</insert><font>d", R"("abcd")"},
        ReadCase{"show_text", "<hover:show_text:'<red>hi'>x", R"("x"{hover=show_text:"hi"{red}})"},
        ReadCase{"show_text's text may be empty", "<hover:show_text>x",
                 R"("x"{hover=show_text:""})"},
        ReadCase{"show_item with a split id", "<hover:show_item:minecraft:diamond:3>x",
                 R"("x"{hover=show_item:minecraft:diamond*3})"},
        ReadCase{"show_item with a tag", "<hover:show_item:'minecraft:stone':2:{a:1,b:2}>x",
                 R"("x"{hover=show_item:minecraft:stone*2+{a:1,b:2}})"},
        ReadCase{"show_item with a bad count", "<hover:show_item:'stone':many>x",
                 R"("x"{hover=show_item:['stone','many']})"},
        ReadCase{
            "show_entity",
            "<hover:show_entity:minecraft:pig:0b3c5b64-2e2f-4a8c-9e6e-1c3f5a7b9d0e:'<gold>Pig'>x",
            R"("x"{hover=show_entity:minecraft:pig,'0b3c5b64-2e2f-4a8c-9e6e-1c3f5a7b9d0e',"Pig"{gold}})"},
        ReadCase{"show_entity without uuid", "<hover:show_entity:'minecraft:pig'>x",
                 R"("x"{hover=show_entity:minecraft:pig,null})"},
        ReadCase{"unknown hover", "<hover:show_achievement:a.b>x",
                 R"("x"{hover=show_achievement:['a.b']})"},
        ReadCase{"insertion and font", "<insert:a:b><insertion:c><font:minecraft:uniform>x",
                 R"(""{ins=a:b}["x"{font=minecraft:uniform ins=c}])"}));

// A content tag takes the following text as children until it is closed; "/>" ends it at once.
// Nested arguments are parsed as MiniMessage, and quoting matters: 'interpret' in quotes is a
// separator, while the bare word is a flag.
INSTANTIATE_TEST_SUITE_P(
    Contents, ComponentMiniMessageReader,
    ::testing::Values(
        ReadCase{"keybind", "<key:key.jump>", R"(key(key.jump))"},
        ReadCase{"contents hold what follows until closed", "<key:key.jump>a</key>b",
                 R"(""[key(key.jump)["a"], "b"])"},
        ReadCase{"self-closed contents", "<key:key.jump/>b", R"(""[key(key.jump), "b"])"},
        ReadCase{"styled contents", "<red><lang:item.x/></red>", R"(tr(item.x){red})"},
        ReadCase{"translation arguments are MiniMessage", "<tr:chat.type.text:'<red>Steve':hi/>",
                 R"(tr(chat.type.text|"Steve"{red}|"hi"))"},
        ReadCase{"fallback", "<lang_or:my.key:'Fall:back':x/>", R"(tr(my.key|or=Fall:back|"x"))"},
        ReadCase{"fallback needs a key and itself", "<tr_or:k>", R"("<tr_or:k>")"},
        ReadCase{"selector joins its brackets", "<selector:@e[type=minecraft:pig]/>",
                 R"(sel(@e[type=minecraft:pig]))"},
        ReadCase{"selector separator", "<sel:@a:'<gray>, '/>", R"(sel(@a|sep=", "{gray}))"},
        ReadCase{"score", "<score:@p:kills/><score:onlyname>",
                 R"(""[score(@p|kills), "<score:onlyname>"])"},
        ReadCase{"nbt", "<nbt:entity:@s:Inventory[0].id:', ':interpret/>",
                 R"(nbt(entity|@s|Inventory[0].id|sep=", "|interpret))"},
        ReadCase{"data, storage", "<data:storage:'minecraft:st':'a.b'/>",
                 R"(nbt(storage|minecraft:st|a.b))"},
        ReadCase{"quoted interpret is a separator", "<nbt:block:'~ ~ ~':x:'interpret'/>",
                 R"(nbt(block|~ ~ ~|x|sep="interpret"))"},
        ReadCase{"nbt needs a known source", "<nbt:chest:a:b/>", R"("<nbt:chest:a:b/>")"}));

// ---- Resolving against the span reader ----

// What the tree shows: text contents in the looks they inherit.
void resolve_into(const Component& c, Look look, Vorlet& out) {
    // Starts from the look passed down and lets the node's own settings win. look is a copy, so a
    // child's changes do not reach its siblings.
    std::optional<TextColor> color = look.color();
    Style style = look.style();
    if (c.style.color) color = c.style.color;
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        // An unset flag keeps the inherited value, while an explicit false turns it off.
        if (c.style.flags[k]) style.*decorations[k].flag = *c.style.flags[k];
    }
    const Look mine(color, style);
    // Nodes of other kinds add no text of their own, but their children are still visited. Joining
    // neighbours of equal look lets the result match spans that were cut at other places.
    if (c.kind == Kind::text) out.append_joined(c.content, mine);
    for (const Ptr& child : c.children) resolve_into(*child, mine, out);
}

// The root begins with the default look, as there is nothing to inherit from.
Vorlet resolve(const Ptr& c) {
    Vorlet out;
    resolve_into(*c, Look(), out);
    return out;
}

// Inputs the span reader also reads: no translation, keybind, score, selector, nbt, insertion,
// shadow or transition tags, which it takes as text.
const std::vector<std::string> kSharedInputs = {
    "<red>Hello <bold>World</bold>!",
    "<red><bold>a</red>b<italic>c</bold>d",
    "<bold>a<!bold>b</!bold>c<bold:false>d",
    "<i>a<em>b<u>c<st>d<obf>e",
    "a</bold>b</foo><foo>",
    R"(\<red>a\\b\c)",
    "a <b c <red>x",
    "<hover:show_text:'<red>hi'>x</hover>y<click:run_command:'/say \\'hi\\''>z",
    "a<hover:show_text:'oops>x",
    "<gradient:#ff0000:#00ff00:#0000ff>abcde",
    "<gradient:#000000:#ffffff>a<red>b</red>c<gradient:red:blue>de</gradient>f",
    "<gradient:#000000:#ffffff:-0.25>ab<bold>c<reset>d",
    "<rainbow:!2>abcd</rainbow><rainbow:5>😀é",
    "<gradient:red>a<gradient:red:blue:2>b",
    "<red/><bold/><gradient/>x<newline>y<br/>",
};

// The fatal assertion leaves just this function, not the calling test; it keeps a failed read from
// being dereferenced.
void expect_resolves_as_span_reader(const std::string& input) {
    const Ptr c = read(input);
    ASSERT_TRUE(c) << input;
    // Two separate readers must agree here on the text and looks of the same input; heights are
    // checked in addition.
    EXPECT_EQ(resolve(c), read_minimessage(input)) << input;
    EXPECT_TRUE(heights_right(c)) << input;
}

TEST(ComponentMiniMessageResolve, SharedInputsShowAsTheSpanReaderShows) {
    for (const std::string& input : kSharedInputs) expect_resolves_as_span_reader(input);
}

TEST(ComponentMiniMessageResolve, RandomInputsShowAsTheSpanReaderShows) {
    // Besides whole tags there are halves, such as a hover with an open quote and the "'>" that
    // could close it. Random joins therefore give unterminated tags, quotes that run over other
    // tags, and closings in the wrong order.
    const std::vector<std::string> pieces = {"a",
                                             "bc",
                                             "é",
                                             "😀",
                                             " ",
                                             "\\<",
                                             "\\\\",
                                             "\\x",
                                             "<",
                                             ">",
                                             ":",
                                             "'",
                                             "\"",
                                             "/",
                                             "\n",
                                             "<red>",
                                             "</red>",
                                             "<#ff8800>",
                                             "</#FF8800>",
                                             "<color:blue>",
                                             "</color>",
                                             "<c:#123456>",
                                             "<colour:nope>",
                                             "<bold>",
                                             "</bold>",
                                             "<b>",
                                             "<!italic>",
                                             "</!italic>",
                                             "<u:false>",
                                             "<st:true>",
                                             "<obf>",
                                             "</obf>",
                                             "<bold:maybe>",
                                             "<reset>",
                                             "<newline>",
                                             "<br/>",
                                             "<gradient>",
                                             "<gradient:red:blue>",
                                             "<gradient:#000000:#ffffff:0.5>",
                                             "<gradient:red:blue:-0.3>",
                                             "</gradient>",
                                             "<rainbow>",
                                             "<rainbow:!2>",
                                             "</rainbow>",
                                             "<hover:show_text:'<red>x'>",
                                             "<hover:show_item:stone:2>",
                                             "<hover:foo>",
                                             "<hover>",
                                             "</hover>",
                                             "<click:run_command:/x>",
                                             "<click:open_url:'https://a.b'>",
                                             "<click>",
                                             "</click>",
                                             "<insert:x>",
                                             "</insert>",
                                             "<font:uniform>",
                                             "</font>",
                                             "<foo>",
                                             "</foo>",
                                             "<bold/>",
                                             "<red/>",
                                             "<gradient:red:blue/>",
                                             "<!hover>",
                                             "<RED>",
                                             "<Bold>",
                                             "<hover:show_text:'",
                                             "<click:x:\"",
                                             "'>",
                                             "\">"};
    // A fixed seed repeats the inputs with the same standard library. The distributions may be
    // implemented differently elsewhere, so another library can produce other inputs.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 5000; ++round) {
        std::string input;
        for (int n = length(rng); n > 0; --n) input += pieces[piece(rng)];
        expect_resolves_as_span_reader(input);
        // Stops at the first failing input; otherwise one defect could fill the log with thousands
        // of reports.
        if (HasFailure()) return;
    }
}

// ---- Writing ----

struct Styled {
    // The finished style. The setters return the object itself so that calls can be chained, and
    // .s at the end takes the style out.
    TextStyle s;
    Styled& color(TextColor c) {
        s.color = c;
        return *this;
    }
    // k is the index into decorations: the cases below use 0 for bold and 1 for italic. Passing
    // false sets the flag to off, which differs from not calling this.
    Styled& flag(std::size_t k, bool on) {
        s.flags[k] = on;
        return *this;
    }
    Styled& click(ClickEvent e) {
        // The event moves into an object of its own that copies of the style then share.
        s.click = std::make_shared<ClickEvent>(std::move(e));
        return *this;
    }
    Styled& hover(HoverEvent e) {
        s.hover = std::make_shared<HoverEvent>(std::move(e));
        return *this;
    }
};

// A node with heights set, as the model's builders make them.
Ptr made(Component c) {
    std::uint16_t below = 0;
    // Null separators and hover parts are passed over, so a node without parts ends up with height
    // 1.
    const auto see = [&below](const Ptr& p) {
        if (p) below = std::max(below, p->height);
    };
    for (const Ptr& p : c.children) see(p);
    for (const Ptr& p : c.args) see(p);
    see(c.separator);
    if (c.style.hover) {
        see(c.style.hover->text);
        see(c.style.hover->entity_name);
    }
    c.height = static_cast<std::uint16_t>(below + 1);
    // The node is const from here on, so its height has to be right before this point and its
    // parts have to be built first.
    return std::make_shared<const Component>(std::move(c));
}

// Builds through made(), so the height already includes the children and any hover in the style.
Ptr text(std::string content, TextStyle style = {}, std::vector<Ptr> children = {}) {
    Component c;
    c.content = std::move(content);
    c.style = std::move(style);
    c.children = std::move(children);
    return made(std::move(c));
}

ClickEvent click(ClickEvent::Action action, std::string value, Data data = {}) {
    ClickEvent e;
    e.action = action;
    // The name is looked up by the action's number; the action other gets the placeholder "x",
    // which a caller can replace afterwards. The writer and describe() both need the name, so it
    // must fit the action.
    e.name = action == ClickEvent::Action::other
                 ? "x"
                 : std::string(click_action_names[static_cast<std::size_t>(action)]);
    e.value = std::move(value);
    e.data = std::move(data);
    return e;
}

HoverEvent show_text(Ptr c) {
    HoverEvent e;
    e.action = HoverEvent::Action::show_text;
    e.name = "show_text";
    e.text = std::move(c);
    return e;
}

struct WriteCase {
    std::string name;
    // A function rather than a tree, so the nodes are built inside the running test and not while
    // the cases are being registered.
    std::function<Ptr()> tree;
    std::string expected;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class ComponentMiniMessageWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ComponentMiniMessageWriter, Writes) {
    EXPECT_EQ(write(GetParam().tree()), GetParam().expected);
}

// Index 12 is the colour that the expected texts below spell as "red".
const TextColor kRed = TextColor::named(NamedColor{12});

// The expected text is exact, so the order of the tags, the choice of quotes and the escapes are
// part of what is tested.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentMiniMessageWriter,
    ::testing::Values(
        WriteCase{"text is escaped", [] { return text(R"(a<b\c>)"); }, R"(a\<b\\c>)"},
        WriteCase{"a tag per attribute, closed in turn",
                  [] {
                      // The child sets italic to false and gets a tag of its own, nested in the
                      // parent's tags. Tags are closed in the reverse of the order they were
                      // opened in.
                      return text("a", Styled().color(kRed).flag(0, true).s,
                                  {text("b", Styled().flag(1, false).s)});
                  },
                  "<red><bold>a<!italic>b</!italic></bold></red>"},
        WriteCase{"RGB, shadow, font and insertion",
                  [] {
                      TextStyle s = Styled().color(TextColor::rgb(255, 136, 0)).s;
                      // Opacity is the top byte here but comes last in the tag, hence "#ff000080"
                      // in the expected text.
                      s.shadow_color = 0x80FF0000;
                      s.font = "minecraft:uniform";
                      s.insertion = "a b";
                      return text("x", s);
                  },
                  "<#ff8800><shadow:#ff000080><font:minecraft:uniform><insert:a b>x</insert></font>"
                  "</shadow></#ff8800>"},
        WriteCase{
            "arguments are quoted when they must be",
            [] {
                return text(
                    "x",
                    Styled().click(click(ClickEvent::Action::open_url, "https://x.y/?q='1'")).s);
            },
            R"(<click:open_url:"https://x.y/?q='1'">x</click>)"},
        WriteCase{"nested MiniMessage takes the quote that needs fewer escapes",
                  [] {
                      return text(
                          "x", Styled().hover(show_text(text("it's", Styled().color(kRed).s))).s);
                  },
                  R"(<hover:show_text:"<red>it's</red>">x</hover>)"},
        WriteCase{"page",
                  [] {
                      ClickEvent e = click(ClickEvent::Action::change_page, "");
                      // The writer must take the number from page; value is left empty.
                      e.page = 3;
                      return text("x", Styled().click(e).s);
                  },
                  "<click:change_page:3>x</click>"},
        WriteCase{"contents tags close themselves, or hold their children",
                  [] {
                      Component tr;
                      tr.kind = Kind::translatable;
                      tr.key = "k";
                      // The ":" in the fallback and in the argument would split them in two, so
                      // both are quoted, while the key "k" is not.
                      tr.fallback = "f:b";
                      tr.args = {text("a:b")};
                      Component key;
                      key.kind = Kind::keybind;
                      key.key = "key.jump";
                      // A node with children keeps its tag open around them; the translation
                      // before it has none and closes itself.
                      key.children = {text("!")};
                      return text("", {}, {made(tr), made(key)});
                  },
                  "<lang_or:k:'f:b':'a:b'/><key:key.jump>!</key>"},
        WriteCase{"selector, score and nbt quote what may hold \":\"",
                  [] {
                      Component sel;
                      sel.kind = Kind::selector;
                      sel.pattern = "@e";
                      sel.separator = text(", ");
                      Component score;
                      score.kind = Kind::score;
                      score.name = "@p";
                      score.objective = "kills";
                      Component nbt;
                      nbt.kind = Kind::nbt;
                      nbt.source = NbtSource::storage;
                      nbt.source_value = "minecraft:s";
                      nbt.path = "a.b";
                      // This separator is spelled like the flag set on the next line. It has to be
                      // quoted, or it would be read back as the flag; the two stand side by side
                      // in the expected text.
                      nbt.separator = text("interpret");
                      nbt.interpret = true;
                      return text("", {}, {made(sel), made(score), made(nbt)});
                  },
                  "<selector:'@e':, /><score:'@p':kills/>"
                  "<nbt:storage:'minecraft:s':'a.b':'interpret':interpret/>"},
        WriteCase{
            "a UUID of four ints as text",
            [] {
                HoverEvent e;
                e.action = HoverEvent::Action::show_entity;
                e.name = "show_entity";
                e.entity_type = "minecraft:pig";
                e.uuid.type = Data::Type::int_array;
                // The four ints are the UUID's 32-bit groups, read as signed numbers. The third is
                // negative because its top bit is set: -0x6191e3c1 has the same bits as
                // 0x9e6e1c3f, which appears as "9e6e-1c3f".
                for (const std::int64_t v : {0x0b3c5b64, 0x2e2f4a8c, -0x6191e3c1, 0x5a7b9d0e}) {
                    e.uuid.items.push_back(Data::integer_value(Data::Type::int_, v));
                }
                return text("x", Styled().hover(e).s);
            },
            "<hover:show_entity:'minecraft:pig':0b3c5b64-2e2f-4a8c-9e6e-1c3f5a7b9d0e>x"
            "</hover>"},
        WriteCase{"what MiniMessage cannot hold is left out",
                  [] {
                      // A dialog given as a compound has no spelling as a tag argument, so the
                      // click is dropped and "x" stays.
                      Data dialog = Data::compound();
                      dialog.add("type", Data::string_value("notice"));
                      Component object;
                      object.kind = Kind::object;
                      object.sprite = "block/stone";
                      // The object node itself is left out, but its child still has to be written,
                      // which is where "after" comes from.
                      object.children = {text("after")};
                      object.unknown = Data::compound();
                      return text(
                          "x", Styled().click(click(ClickEvent::Action::show_dialog, "", dialog)).s,
                          {made(object)});
                  },
                  "xafter"}));

TEST(ComponentMiniMessageWriter, PassesNoBudgetForTreesThatExpand) {
    // Shared nodes: 2^40 leaves in a tree of 41 nodes.
    Ptr shared = text("a");
    // Each level holds the level below it twice, so the number of leaves doubles 40 times while
    // memory grows by one node. Writing has to give up instead of following all paths.
    for (int k = 0; k < 40; ++k) shared = text("", Styled().flag(0, k % 2).s, {shared, shared});
    EXPECT_FALSE(to_minimessage(*shared).has_value());
    // Hover texts in hover texts, each level's escapes doubling the last's.
    Ptr nested = text("<'\"\\");
    // Starts with a bracket, both quotes and a backslash, characters that may need escaping again
    // at each level of quoting, so 60 levels cannot be written in full.
    for (int k = 0; k < 60; ++k) nested = text("x", Styled().hover(show_text(nested)).s);
    EXPECT_FALSE(to_minimessage(*nested).has_value());
}

// ---- Round trips ----

// Random trees of everything MiniMessage holds, in all their shapes.
class RandomTrees {
  public:
    explicit RandomTrees(unsigned seed) : rng_(seed) {}

    // Each call continues the same random sequence, so the n-th tree depends on the seed and on
    // the calls before it.
    Ptr next() { return node(0); }

  private:
    // Both ends are included: pick(0, 3) can give 0, 1, 2 or 3.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // True once in the given number of tries on average, so chance(5) is one in five.
    bool chance(int in) { return pick(0, in - 1) == 0; }

    std::string string() {
        static const std::vector<std::string> pieces = {"a",
                                                        "b",
                                                        " ",
                                                        "<",
                                                        "\\",
                                                        "'",
                                                        "\"",
                                                        ":",
                                                        "/",
                                                        "[",
                                                        "]",
                                                        "{",
                                                        "}",
                                                        "§",
                                                        "é",
                                                        "\n",
                                                        ">",
                                                        "interpret",
                                                        "minecraft:stone",
                                                        "@e[type=pig]",
                                                        "#ff0000",
                                                        "!"};
        std::string s;
        // The bound 21 is the last index of the 22 pieces and has to change with the list. Zero
        // rounds give an empty string, which is wanted as a case.
        for (int n = pick(0, 4); n > 0; --n) s += pieces[static_cast<std::size_t>(pick(0, 21))];
        return s;
    }

    Data strings() {
        Data list = Data::list();
        for (int n = pick(0, 2); n > 0; --n) list.items.push_back(Data::string_value(string()));
        return list;
    }

    // Trees inside attributes, arguments and separators. From depth 5 on this returns a bare text,
    // which ends the recursion: nodes at depth 4 and below have no children but can still carry
    // hovers that lead back here.
    Ptr root(int depth) { return depth < 5 ? node(depth + 1) : text(string()); }

    TextStyle style(int depth) {
        TextStyle s;
        if (chance(3)) {
            s.color = chance(2)
                          ? TextColor::named(NamedColor{static_cast<std::uint8_t>(pick(0, 15))})
                          : TextColor::rgb(static_cast<std::uint8_t>(pick(0, 255)), 0,
                                           static_cast<std::uint8_t>(pick(0, 255)));
        }
        // A third of the shadows are 0, the value a negated shadow tag reads as; pure random
        // numbers would almost never hit it.
        if (chance(8)) s.shadow_color = chance(3) ? 0u : static_cast<std::uint32_t>(rng_());
        for (auto& flag : s.flags) {
            // Set in one case out of five, and then on or off with equal chance, so explicit
            // negations occur too.
            if (chance(5)) flag = chance(2);
        }
        if (chance(8)) s.font = string();
        if (chance(8)) s.insertion = string();
        if (chance(6)) {
            // The range covers all actions, with other among them. The branches below then keep to
            // the fields the text format can carry for each action, because anything else would be
            // lost on the way and look like a defect.
            ClickEvent e = click(static_cast<ClickEvent::Action>(pick(0, 8)), string());
            if (e.action == ClickEvent::Action::change_page) {
                // A page lives in its number, so the random value made above is cleared; the
                // reader would not bring it back.
                e.value.clear();
                e.page = pick(-5, 100000);
            } else if (e.action == ClickEvent::Action::custom && chance(2)) {
                e.data = Data::string_value(string());
            } else if (e.action == ClickEvent::Action::other) {
                e.value.clear();
                e.name = "teleport";
                e.data = strings();
            }
            s.click = std::make_shared<ClickEvent>(std::move(e));
        }
        if (chance(6)) {
            HoverEvent e;
            e.action = static_cast<HoverEvent::Action>(pick(0, 3));
            e.name = e.action == HoverEvent::Action::other
                         ? "show_achievement"
                         : std::string(hover_action_names[static_cast<std::size_t>(e.action)]);
            switch (e.action) {
                case HoverEvent::Action::show_text:
                    e.text = root(depth);
                    break;
                case HoverEvent::Action::show_item:
                    e.id = string();
                    // Half of the items get a count of 1 and the rest a random one, zero and
                    // negatives included.
                    e.count = chance(2) ? 1 : pick(-3, 64);
                    if (chance(2)) e.tag = string();
                    break;
                case HoverEvent::Action::show_entity:
                    e.entity_type = string();
                    // Stops before the name when there is no UUID. The tag's arguments go by
                    // position, with the name after the UUID, so a name alone would have no place.
                    if (chance(3)) break;
                    e.uuid = Data::string_value(string());
                    if (chance(2)) e.entity_name = root(depth);
                    break;
                case HoverEvent::Action::other:
                    e.data = strings();
                    break;
            }
            s.hover = std::make_shared<HoverEvent>(std::move(e));
        }
        return s;
    }

    Ptr node(int depth) {
        Component c;
        // Above depth 4 half of the numbers, 1 to 5, pick the special kinds and the rest fall
        // through to text. Deeper nodes are texts. Objects are not generated because the writer
        // leaves them out.
        switch (depth < 4 ? pick(0, 9) : 0) {
            case 1:
                c.kind = Kind::translatable;
                c.key = string();
                if (chance(3)) c.fallback = string();
                for (int n = pick(0, 2); n > 0; --n) c.args.push_back(root(depth));
                break;
            case 2:
                c.kind = Kind::keybind;
                c.key = string();
                break;
            case 3:
                c.kind = Kind::score;
                c.name = string();
                c.objective = string();
                break;
            case 4:
                c.kind = Kind::selector;
                c.pattern = string();
                if (chance(2)) c.separator = root(depth);
                break;
            case 5:
                c.kind = Kind::nbt;
                // The three sources, picked by their number in the enum.
                c.source = static_cast<NbtSource>(pick(0, 2));
                c.source_value = string();
                c.path = string();
                c.interpret = chance(2);
                if (chance(2)) c.separator = root(depth);
                break;
            default:
                c.content = string();
        }
        c.style = style(depth);
        // Nodes from depth 4 on get no children, which together with root() keeps the trees
        // finite.
        if (depth < 4) {
            for (int n = pick(0, 3); n > 0; --n) c.children.push_back(node(depth + 1));
        }
        return made(std::move(c));
    }

    std::mt19937 rng_;
};

// What a tree shows, events and contents included: runs of text, each with every attribute it
// inherits, and hover texts, arguments and separators shown the same way.
std::string show(const Ptr& c);

void show_into(const Component& c, TextStyle inherited,
               std::vector<std::pair<std::string, std::string>>& runs) {
    // The parameter is a copy, so this node can overwrite it with its own settings and then hand
    // it to its children.
    TextStyle& s = inherited;
    if (c.style.color) s.color = c.style.color;
    if (c.style.shadow_color) s.shadow_color = c.style.shadow_color;
    for (std::size_t k = 0; k < s.flags.size(); ++k) {
        if (c.style.flags[k]) s.flags[k] = c.style.flags[k];
    }
    if (c.style.font) s.font = c.style.font;
    if (c.style.insertion) s.insertion = c.style.insertion;
    if (c.style.click) s.click = c.style.click;
    if (c.style.hover) {
        // Hover texts compared by what they show.
        HoverEvent h = *c.style.hover;
        // Replaces the hover's tree by a flat text of what it shows. Two hovers built differently
        // but looking the same then compare equal.
        if (h.text) h.text = text(show(h.text));
        if (h.entity_name) h.entity_name = text(show(h.entity_name));
        s.hover = std::make_shared<HoverEvent>(std::move(h));
    }
    const std::string look = describe(s);
    std::string shown;
    if (c.kind == Kind::text) {
        shown = c.content;
    } else {
        Component bare = c;
        // The style is already in look and the children follow as runs of their own; keeping them
        // here would list them twice and make mere differences in shape count.
        bare.style = {};
        bare.children.clear();
        for (Ptr& a : bare.args) a = text(show(a));
        if (bare.separator) bare.separator = text(show(bare.separator));
        // The \x01 marks set a content node apart from ordinary text beside it, since the
        // generator's strings do not contain that character. made() sets the height anew for the
        // replaced parts.
        shown = "\x01" + describe(made(bare)) + "\x01";
    }
    // An empty text adds no run, so a styled node around nothing is the same as no node.
    if (!shown.empty()) {
        // Neighbours with the same look are joined, which makes "ab" equal to "a" followed by "b".
        if (!runs.empty() && runs.back().first == look) {
            runs.back().second += shown;
        } else {
            runs.emplace_back(look, shown);
        }
    }
    for (const Ptr& child : c.children) show_into(*child, inherited, runs);
}

std::string show(const Ptr& c) {
    std::vector<std::pair<std::string, std::string>> runs;
    // Starts with an empty style, so the result depends on the tree alone.
    show_into(*c, {}, runs);
    std::string out;
    for (const auto& [look, shown] : runs) out += "{" + look + "}" + shown;
    return out;
}

bool is_plain(const Ptr& c) {
    return c->kind == Kind::text && c->style.empty() && c->children.empty();
}

// One bit for each attribute that is set, whatever its value: an explicit false counts. The flags
// fill the bits from 0 and colour begins at bit 5, so a sixth flag would collide with it.
std::uint32_t attribute_bits(const TextStyle& s) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < s.flags.size(); ++k)
        bits |= std::uint32_t{s.flags[k].has_value()} << k;
    bits |= std::uint32_t{s.color.has_value()} << 5 |
            std::uint32_t{s.shadow_color.has_value()} << 6 |
            std::uint32_t{s.font.has_value()} << 7 | std::uint32_t{s.insertion.has_value()} << 8 |
            std::uint32_t{s.click != nullptr} << 9 | std::uint32_t{s.hover != nullptr} << 10;
    return bits;
}

// The shapes that read back as they are, as minimessage_component.h states them: no child is a
// text without style but plain text; no plain text follows a plain text, nor starts the
// children of a text; a styled empty text with one child shares an attribute with it; a root
// that is an empty text without style does not have exactly one child.
bool canonical(const Ptr& c, bool is_root) {
    const bool empty_text = c->kind == Kind::text && c->content.empty();
    if (!is_root && c->kind == Kind::text && c->style.empty() &&
        (c->content.empty() || !c->children.empty())) {
        return false;
    }
    if (empty_text && c->children.size() == 1 &&
        (c->style.empty()
             ? is_root
             : (attribute_bits(c->style) & attribute_bits(c->children[0]->style)) == 0)) {
        return false;
    }
    for (std::size_t k = 0; k < c->children.size(); ++k) {
        // The first child is compared with the parent and later ones with their left neighbour, as
        // these are the places where the reader would join the texts.
        const bool after_text = k == 0 ? c->kind == Kind::text : is_plain(c->children[k - 1]);
        if (after_text && is_plain(c->children[k])) return false;
        if (!canonical(c->children[k], false)) return false;
    }
    // Arguments, separators and hover texts are parsed as documents of their own, so the rule for
    // roots applies to them and not the one for children.
    const auto root_ok = [](const Ptr& p) { return !p || canonical(p, true); };
    for (const Ptr& a : c->args) {
        if (!root_ok(a)) return false;
    }
    if (c->style.hover &&
        !(root_ok(c->style.hover->text) && root_ok(c->style.hover->entity_name))) {
        return false;
    }
    return root_ok(c->separator);
}

TEST(ComponentMiniMessageRoundTrip, GeneratedTrees) {
    RandomTrees trees(11);
    // Counts the generated trees that are already in the reader's form, so the strictest check
    // below cannot silently become rare.
    int exact = 0;
    for (int round = 0; round < 3000; ++round) {
        const Ptr c = trees.next();
        const std::string written = write(c);
        const Ptr back = read(written);
        ASSERT_TRUE(back) << written;
        // Every tree shows the same after the trip, and what the reader makes is its own form.
        EXPECT_EQ(show(back), show(c)) << written;
        EXPECT_TRUE(canonical(back, true)) << describe(back);
        EXPECT_TRUE(heights_right(back)) << written;
        // Trees of that form come back equal.
        if (canonical(c, true)) {
            ++exact;
            EXPECT_TRUE(equal(back, c)) << written << "\n" << describe(c) << "\n" << describe(back);
        }
        // A second trip starts from the reader's own form and has to be exact, which means the
        // form is stable.
        const Ptr again = read(write(back));
        EXPECT_TRUE(equal(again, back)) << describe(back) << "\n" << describe(again);
        // Ends at the first bad tree, so the log shows one case with its text and both notations.
        if (HasFailure()) return;
    }
    EXPECT_GT(exact, 300);  // the generator reaches the exact case often enough to mean something
}

// ---- Limits ----

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

struct DepthCase {
    std::string name;
    std::string input;
    std::string error;  // empty: reads
    friend void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }
};

class ComponentMiniMessageDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ComponentMiniMessageDepth, EndsWithAClearError) {
    const auto result = from_minimessage(GetParam().input);
    // An empty message marks an input at or below the limits; then the height has to stay within
    // max_depth. Otherwise the whole error is compared, position included.
    if (GetParam().error.empty()) {
        ASSERT_TRUE(std::holds_alternative<Ptr>(result));
        EXPECT_TRUE(heights_right(std::get<Ptr>(result)));
        EXPECT_LE(std::get<Ptr>(result)->height, max_depth);
    } else {
        ASSERT_TRUE(std::holds_alternative<ReadError>(result));
        EXPECT_EQ(std::get<ReadError>(result).message, GetParam().error);
    }
}

// Tags that set a style both set: a level of the tree each, but for the innermost, which the
// text takes in.
const std::string kLevels = "<red><blue>";
const std::string kTooDeep = "invalid MiniMessage: components nest deeper than 512";

INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentMiniMessageDepth,
    ::testing::Values(
        DepthCase{"the deepest tree", repeat(kLevels, 256) + "x", ""},
        DepthCase{"one level more fails at its outermost tag",
                  "a" + repeat(kLevels, 256) + "<red>x", kTooDeep + " at line 1 column 2"},
        DepthCase{"the outermost tag of the levels too many",
                  "\n" + repeat(kLevels, 256) + "<red><blue>", kTooDeep + " at line 2 column 6"},
        DepthCase{"nested MiniMessage adds its levels to those around it",
                  "<hover:show_text:'" + repeat(kLevels, 255) + "<red>x'>y", ""},
        DepthCase{"nested MiniMessage one level deeper",
                  "é<hover:show_text:'" + repeat(kLevels, 256) + "x'>y",
                  kTooDeep + " at line 1 column 2"},
        DepthCase{"tags without style are no level", repeat("<hover>", 8192) + "x", ""},
        DepthCase{"but open tags have a limit", repeat("<hover>", 8193) + "x",
                  "invalid MiniMessage: tags nest deeper than 8192 at line 1 column " +
                      std::to_string(8192 * 7 + 1)},
        DepthCase{"many closed tags are no depth",
                  repeat("<bold/>", 5000) + repeat("</bold>", 5000), ""}));

TEST(ComponentMiniMessageDepth, TheDeepestTreesWithEveryAttributeReadBack) {
    // Setting each attribute on each level gives the longest run of open tags that a tree of this
    // height needs, so the limit on open tags must leave room for it.
    TextStyle every;
    every.color = TextColor::rgb(1, 2, 3);
    every.shadow_color = 0x11223344;
    for (auto& flag : every.flags) flag = true;
    every.font = "f";
    every.insertion = "i";
    every.click = std::make_shared<ClickEvent>(click(ClickEvent::Action::run_command, "/c"));
    every.hover = std::make_shared<HoverEvent>(show_text(text("h")));
    // Wraps the tree until it is as high as allowed. Parent and child share attributes, so the
    // reader must not fold the empty levels together and equality can be asked for.
    Ptr c = text("x", every);
    while (c->height < max_depth) c = text("", every, {c});
    const Ptr back = read(write(c));
    // Checked before comparing, because a tree refused by the reader comes back as a null pointer.
    ASSERT_TRUE(back);
    EXPECT_TRUE(equal(back, c));
}

}  // namespace
}  // namespace vorlet::component
