// The component model as MiniMessage (the rules are in minimessage_component.h): each node as
// the tags of its style around its contents and children, so that the reader rebuilds it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "component/read/minimessage_component.h"
#include "write/minimessage_syntax.h"
#include "write/writer_common.h"

namespace vorlet::component {
namespace {

using minimessage::name_of;
using minimessage::TagName;

// How an argument is written. The reader joins the arguments of some places with ":" again
// (`rest`), and takes the unquoted arguments of others for pieces of one id (`quoted`).
enum class Quote : std::uint8_t { when_needed, rest, always };

// True for an empty list too, since all_of finds no item to refuse; an event of an unlisted action
// with no payload items is then written as its name alone.
bool is_string_list(const Data& d) {
    return d.is(Data::Type::list) &&
           std::all_of(d.items.begin(), d.items.end(),
                       [](const Data& item) { return item.is(Data::Type::string); });
}

// A UUID held as four ints, in its hyphenated form.
std::string uuid_text(const Data& uuid) {
    // The caller must pass exactly four ints: they give 32 digits, and the insert offsets below
    // need that many, because std::string::insert throws when the offset is past the end.
    std::string hex;
    for (const Data& part : uuid.items) {
        // Keeps the low 32 bits, so a negative int prints as its bit pattern: -1 becomes eight f
        // digits.
        const auto bits = static_cast<std::uint32_t>(part.integer);
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex.push_back(writer::kHexDigits[(bits >> shift) & 15]);
        }
    }
    // Goes from the back so that a hyphen just inserted does not move the offsets still to come.
    // The groups come out as 8-4-4-4-12 digits.
    for (const std::size_t at : {20, 16, 12, 8}) hex.insert(at, 1, '-');
    return hex;
}

// The size the writer may reach for a tree: see to_minimessage.
class Budget {
  public:
    // One MiB plus 64 characters per unit of weight. A lone unstyled text "hi" weighs 32 + 2 = 34,
    // so its limit is 1048576 + 2176 = 1050752 characters.
    explicit Budget(const Component& root) { limit_ = (std::size_t{1} << 20) + 64 * weigh(root); }
    std::size_t limit() const { return limit_; }

  private:
    std::size_t weigh(const Component& c) {
        // A node reached by several pointers is weighed once, although the writer prints it at
        // each place it is reached. A tree that shares its nodes heavily can thus pass the limit
        // while its own data is small.
        if (!seen_.insert(&c).second) return 0;
        std::size_t w = 32 + c.content.size() + c.key.size() + c.name.size() + c.objective.size() +
                        c.pattern.size() + c.path.size() + c.source_value.size() +
                        c.fallback.value_or("").size();
        const TextStyle& s = c.style;
        w += s.font.value_or("").size() + s.insertion.value_or("").size();
        if (s.click) w += s.click->name.size() + s.click->value.size() + 16;
        const auto weigh_ptr = [this](const Ptr& p) { return p ? weigh(*p) : 0; };
        if (s.hover) {
            w += s.hover->name.size() + s.hover->id.size() + s.hover->entity_type.size() +
                 s.hover->tag.value_or("").size() + 64;
            w += weigh_ptr(s.hover->text) + weigh_ptr(s.hover->entity_name);
        }
        for (const Ptr& p : c.args) w += weigh_ptr(p);
        for (const Ptr& p : c.children) w += weigh_ptr(p);
        return w + weigh_ptr(c.separator);
    }

    // The nodes already weighed, by address and not by value: two equal but separate nodes both
    // count.
    std::unordered_set<const Component*> seen_;
    std::size_t limit_ = 0;
};

// Builds the text by recursion: node() wraps contents() in the style's tags, contents() writes the
// tag of the kind and goes back to node() for the children. A component inside an argument gets a
// Writer of its own, because its finished text has to be quoted as a whole. The limit is tested on
// entering a node, so the text can run past it by what one node writes itself before the recursion
// stops.
class Writer {
  public:
    explicit Writer(std::size_t limit) : limit_(limit) {}

    // Writes `c`; false once the text passes the limit.
    bool write(const Component& c) {
        node(c);
        // Tested once more at the end, since arguments and closing tags written after the last
        // node() call may be what passes the limit.
        return !over();
    }
    std::string& text() { return out_; }

  private:
    bool over() const { return too_large_ || out_.size() > limit_; }

    // ":" and the argument, in quotes unless it is plain.
    void arg(std::string_view s, Quote quote = Quote::when_needed) {
        // Example: "a:b" is written as :'a:b' by default but as :a:b with Quote::rest. An empty
        // string becomes :'' under each mode, so the argument keeps its position.
        out_.push_back(':');
        bool plain = quote != Quote::always && !s.empty();
        for (const char c : s) {
            // A slash forces quotes because a bare one at the end, followed by the ">" of open(),
            // would look like the "/>" that contents_tag() writes for a tag without children.
            if (c == '<' || c == '>' || c == '\'' || c == '"' || c == '\\' || c == '/' ||
                (c == ':' && quote != Quote::rest)) {
                plain = false;
                break;
            }
        }
        if (plain) {
            out_ += s;
            return;
        }
        const auto singles = std::count(s.begin(), s.end(), '\'');
        const auto doubles = std::count(s.begin(), s.end(), '"');
        // Takes the quote that occurs less often, to save escapes; a tie goes to the single quote.
        // For "it's" there is one single and no double, so the result is :"it's" without a
        // backslash.
        const char q = doubles < singles ? '"' : '\'';
        out_.push_back(q);
        for (const char c : s) {
            // The backslash itself must be escaped as well, or one that ends the argument would
            // escape the closing quote. Nested components pass through here once per level, so
            // their quotes and backslashes multiply with depth.
            if (c == q || c == '\\') out_.push_back('\\');
            out_.push_back(c);
        }
        out_.push_back(q);
    }

    // A component in an argument: its own MiniMessage, quoted.
    void arg(const Ptr& c, Quote quote = Quote::when_needed) {
        Writer inner(limit_);
        // A null pointer leaves the inner text empty, which is then written as an empty quoted
        // argument and not left out.
        if (c) inner.node(*c);
        if (inner.over()) {
            // The inner text is dropped here, so out_ alone would not show the overflow; the flag
            // makes over() true for this writer and, through the same test, for each writer around
            // it.
            too_large_ = true;
            return;
        }
        // A component whose whole text is "interpret" would otherwise look the same as the bare
        // flag that contents() appends to an nbt tag.
        if (quote != Quote::always && inner.out_ == "interpret") quote = Quote::always;
        arg(inner.out_, quote);
    }

    // Ends an opening tag whose "<", name and arguments are already in out_, and records the name
    // to close it with. Call it only when the opening was written, or the closing tags no longer
    // match.
    void open(std::string_view name, std::vector<std::string>& closers) {
        out_.push_back('>');
        closers.emplace_back(name);
    }

    // The attributes of a style, in the order their tags are written: colour, shadow, the
    // decorations, font, insertion, click, hover.
    static constexpr std::size_t kAttributes = 6 + decorations.size();

    // Maps an index to a field: 0 and 1 are the colours, the decorations start at 2, and the other
    // four follow them. attribute() uses the same numbers and dereferences without a test, so the
    // two must change together.
    static bool sets(const TextStyle& s, std::size_t attribute) {
        if (attribute >= 2 && attribute < 2 + decorations.size()) {
            return s.flags[attribute - 2].has_value();
        }
        switch (attribute) {
            case 0:
                return s.color.has_value();
            case 1:
                return s.shadow_color.has_value();
            case 2 + decorations.size():
                return s.font.has_value();
            case 3 + decorations.size():
                return s.insertion.has_value();
            case 4 + decorations.size():
                return s.click != nullptr;
            default:
                return s.hover != nullptr;
        }
    }

    void node(const Component& c) {
        if (over()) return;
        // The reader gives each tag's node the one node it holds, unless that node sets the
        // tag's attribute too: an empty text whose one child shares an attribute with it keeps
        // the child apart only when a shared attribute's tag is the innermost.
        std::size_t last = kAttributes;
        // Example: an empty red and bold text holds one blue child. Colour is set in both, so it
        // is written last: bold outside, then red, then the child's blue. In the plain order red
        // would be outermost and bold next to the child. A value of kAttributes means that nothing
        // is shared and the plain order stands.
        if (c.kind == Kind::text && c.content.empty() && c.children.size() == 1 && c.children[0]) {
            for (std::size_t a = 0; a < kAttributes && last == kAttributes; ++a) {
                if (sets(c.style, a) && sets(c.children[0]->style, a)) last = a;
            }
        }
        std::vector<std::string> closers;
        for (std::size_t a = 0; a < kAttributes; ++a) {
            if (a != last && sets(c.style, a)) attribute(c.style, a, closers);
        }
        if (last != kAttributes) attribute(c.style, last, closers);
        contents(c);
        // Closes in reverse order of opening, so that the tags nest.
        for (auto it = closers.rbegin(); it != closers.rend(); ++it) {
            out_ += "</";
            out_ += *it;
            out_.push_back('>');
        }
    }

    // The opening tag of an attribute the style sets.
    void attribute(const TextStyle& s, std::size_t attribute, std::vector<std::string>& closers) {
        std::string name;
        if (attribute >= 2 && attribute < 2 + decorations.size()) {
            const std::size_t k = attribute - 2;
            // A decoration that is set to false is a setting of its own, not an absent one: it is
            // written with "!" in both the opening and the closing tag.
            if (!*s.flags[k]) name.push_back('!');
            name += decorations[k].name;
            out_ += '<' + name;
            open(name, closers);
            return;
        }
        switch (attribute) {
            case 0:
                if (s.color->is_named()) {
                    name = s.color->named_color().name();
                } else {
                    writer::append_hex(name, s.color->rgb());
                }
                out_ += '<' + name;
                open(name, closers);
                return;
            case 1: {
                const std::uint32_t argb = *s.shadow_color;
                // Only the all-zero value takes this short form. A colour with zero alpha but some
                // red, green or blue goes on to the full form, which keeps those channels.
                if (argb == 0) {
                    out_ += "<!shadow";
                    open("!shadow", closers);
                    return;
                }
                out_ += '<';
                out_ += name_of(TagName::shadow);
                writer::append_hex(name, Rgb{static_cast<std::uint8_t>(argb >> 16),
                                             static_cast<std::uint8_t>(argb >> 8),
                                             static_cast<std::uint8_t>(argb)});
                // The model holds alpha in the top byte, while the tag takes it after the colour.
                // For 0x80FF0000 the colour part is red 255, and the digits 8 and 0 are appended
                // behind it.
                name.push_back(writer::kHexDigits[argb >> 28]);
                name.push_back(writer::kHexDigits[(argb >> 24) & 15]);
                arg(name);
                open(name_of(TagName::shadow), closers);
                return;
            }
            case 2 + decorations.size():
                out_ += '<';
                out_ += name_of(TagName::font);
                arg(*s.font, Quote::rest);
                open(name_of(TagName::font), closers);
                return;
            case 3 + decorations.size():
                out_ += '<';
                out_ += name_of(TagName::insert);
                arg(*s.insertion, Quote::rest);
                open(name_of(TagName::insert), closers);
                return;
            case 4 + decorations.size():
                // When click() refuses the event it has written nothing, so no closer may be
                // recorded; the node then keeps its other tags and loses only this event. Hover
                // below works the same way.
                if (click(*s.click)) open(name_of(TagName::click), closers);
                return;
            default:
                if (hover(*s.hover)) open(name_of(TagName::hover), closers);
                return;
        }
    }

    // The opening of a click tag, without its ">"; false when MiniMessage cannot hold the
    // event (nothing is written then).
    bool click(const ClickEvent& e) {
        using Action = ClickEvent::Action;
        // The refusals come before the first character is written, which is what lets the caller
        // skip the tag without undoing anything. A custom event may carry no payload or a string,
        // a dialog only its value.
        const bool string_payload = e.data.is(Data::Type::null) || e.data.is(Data::Type::string);
        if ((e.action == Action::show_dialog && !e.data.is(Data::Type::null)) ||
            (e.action == Action::custom && !string_payload) ||
            (e.action == Action::other && !is_string_list(e.data))) {
            return false;
        }
        out_ += '<';
        out_ += name_of(TagName::click);
        if (e.action == Action::other) {
            arg(e.name);
            for (const Data& item : e.data.items) arg(item.text);
            return true;
        }
        arg(click_action_names[static_cast<std::size_t>(e.action)]);
        if (e.action == Action::change_page) {
            arg(std::to_string(e.page));
        } else if (e.action == Action::custom) {
            // Quoted if it holds a colon, because a payload may follow and the two have to stay
            // separate arguments. The payload is last, so it can go out with Quote::rest.
            arg(e.value);
            if (e.data.is(Data::Type::string)) arg(e.data.text, Quote::rest);
        } else {
            arg(e.value, Quote::rest);
        }
        return true;
    }

    // The opening of a hover tag, as click().
    bool hover(const HoverEvent& e) {
        using Action = HoverEvent::Action;
        if (e.action == Action::other && !is_string_list(e.data)) {
            return false;
        }
        out_ += '<';
        out_ += name_of(TagName::hover);
        switch (e.action) {
            case Action::show_text:
                arg(hover_action_names[0]);
                arg(e.text, Quote::rest);
                break;
            case Action::show_item:
                arg(hover_action_names[1]);
                arg(e.id);
                // Arguments are found by position, so a tag forces the count out even when it is
                // 1. One item without a tag is written as its id alone.
                if (e.count != 1 || e.tag) arg(std::to_string(e.count));
                if (e.tag) arg(*e.tag, Quote::rest);
                break;
            case Action::show_entity: {
                arg(hover_action_names[2]);
                arg(e.entity_type, Quote::always);
                const bool four_ints = e.uuid.is(Data::Type::int_array) && e.uuid.size() == 4;
                if (e.uuid.is(Data::Type::string)) {
                    arg(e.uuid.text);
                } else if (four_ints) {
                    arg(uuid_text(e.uuid));
                } else if (e.entity_name) {
                    // An empty argument holds the place of the missing UUID; without it the name
                    // would stand second and be taken for the UUID. With no name either, the tag
                    // ends after the entity type.
                    arg("");
                }
                if (e.entity_name) arg(e.entity_name, Quote::rest);
                break;
            }
            case Action::other:
                arg(e.name);
                for (const Data& item : e.data.items) arg(item.text);
                break;
        }
        return true;
    }

    void children(const Component& c) {
        for (const Ptr& child : c.children) {
            if (child) node(*child);
        }
    }

    // A contents tag: its opening is written; its children follow, then it closes.
    void contents_tag(const Component& c, TagName tag) {
        // The test is on the list and not on its entries: a list of null pointers alone still
        // gives an opening and a closing tag, with nothing between them.
        if (c.children.empty()) {
            out_ += "/>";
            return;
        }
        out_.push_back('>');
        children(c);
        out_ += "</";
        out_ += name_of(tag);
        out_.push_back('>');
    }

    // Text and object write no tag of their own, so they return early with the children straight
    // after the content; an object leaves only its children and style. The other kinds write an
    // opening without its end and leave that to contents_tag(), which needs the same tag for the
    // closing name.
    void contents(const Component& c) {
        static constexpr std::array<std::string_view, 3> sources = {"block", "entity", "storage"};
        TagName tag = TagName::translate;
        switch (c.kind) {
            case Kind::text:
            case Kind::object:
                if (c.kind == Kind::text) minimessage::append_escaped(out_, c.content);
                children(c);
                return;
            case Kind::translatable:
                // The fallback stands between the key and the arguments, so a separate tag name
                // has to tell the reader whether the second argument is a fallback or the first of
                // the args.
                tag = c.fallback ? TagName::translate_or : TagName::translate;
                out_ += '<';
                out_ += name_of(tag);
                arg(c.key);
                if (c.fallback) arg(*c.fallback);
                for (const Ptr& a : c.args) arg(a);
                break;
            case Kind::keybind:
                tag = TagName::keybind;
                out_ += '<';
                out_ += name_of(tag);
                arg(c.key, Quote::rest);
                break;
            case Kind::score:
                tag = TagName::score;
                out_ += '<';
                out_ += name_of(tag);
                arg(c.name, Quote::always);
                arg(c.objective, Quote::rest);
                break;
            case Kind::selector:
                tag = TagName::selector;
                out_ += '<';
                out_ += name_of(tag);
                arg(c.pattern, Quote::always);
                if (c.separator) arg(c.separator, Quote::rest);
                break;
            case Kind::nbt:
                tag = TagName::nbt;
                out_ += '<';
                out_ += name_of(tag);
                arg(sources[static_cast<std::size_t>(c.source)]);
                arg(c.source_value, Quote::always);
                arg(c.path, Quote::always);
                // Not Quote::rest, since the interpret flag may follow: a bare colon in the
                // separator would blur where it ends.
                if (c.separator) arg(c.separator);
                if (c.interpret) out_ += ":interpret";
                break;
        }
        contents_tag(c, tag);
    }

    std::string out_;
    std::size_t limit_;
    bool too_large_ = false;
};

}  // namespace

// Gives nothing when the text passes the limit, never a cut-off text. The weight is taken over the
// whole tree first, so the limit is fixed before any writing starts.
std::optional<std::string> to_minimessage(const Component& c) {
    Writer writer(Budget(c).limit());
    if (!writer.write(c)) return std::nullopt;
    return std::move(writer.text());
}

}  // namespace vorlet::component
