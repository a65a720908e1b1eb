/*
 * Turns JSON, SNBT, NBT or an already parsed tree into a component tree, and legacy-coded text
 * into a flat one. The parsed forms all end in Reader::run, which works through a list of pending
 * values instead of recursing: build makes one node per value, and queues the values found inside
 * it together with the slot that will own the result. For an object, Fields indexes the members
 * once. The contents and style readers then take what they could represent, and whatever is left
 * goes into the node's unknown data. Heights are summed up after the last node is made.
 */
#include "component/read/read_component.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "component/read/read_detail.h"
#include "read/component_members.h"
#include "tree/json.h"
#include "tree/nbt.h"
#include "tree/snbt.h"

namespace vorlet::component {
namespace detail {
namespace {

using tree::Kind;
using tree::Value;

// The members of one object by member, the last of a repeated one, and what reading them took.
class Fields {
  public:
    // Iterating an object yields key and value in turn, so the body advances once more by itself
    // and `position` counts members, not steps. read_object counts the same way on its second
    // pass, and kept() relies on the two agreeing.
    explicit Fields(Value object) {
        std::uint32_t position = 0;
        for (auto it = object.begin(), e = object.end(); it != e; ++it, ++position) {
            const std::optional<Member> f = member_of<Reading::model>((*it).as_string());
            ++it;
            if (!f) {
                others_ = true;
                continue;
            }
            const auto i = static_cast<std::size_t>(*f);
            // A repeat overwrites value and position together, so the last one wins even when it
            // turns out unreadable and an earlier one was not. With two "color" members at
            // positions 0 and 1, only the one at 1 is looked at, and only it can be kept as data.
            values_[i] = *it;
            positions_[i] = position;
            present_ |= bit(*f);
        }
        count_ = position;
    }

    // The members the object holds, repeats counted: the walk's work on it.
    std::uint32_t count() const { return count_; }

    // Gives the member whatever its kind, a null value included; nullopt means the key was absent.
    // text() and of() also give nullopt for a member of the wrong kind, which therefore stays
    // untaken and is kept as data.
    const std::optional<Value>& operator[](Member f) const {
        return values_[static_cast<std::size_t>(f)];
    }
    std::optional<Value> text(Member f) const {
        const std::optional<Value>& v = (*this)[f];
        return v && is_text(*v) ? v : std::nullopt;
    }
    std::optional<Value> of(Member f, Kind kind) const {
        const std::optional<Value>& v = (*this)[f];
        return v && v->is(kind) ? v : std::nullopt;
    }

    // Marks a member as held by the model; the others are kept as data.
    void take(Member f) { taken_ |= bit(f); }

    // Whether any member is left to keep as data.
    bool leaves_any() const { return others_ || (present_ & ~taken_) != 0; }
    // Whether the member at `position` of the object, named `f` (nullopt for none), is kept as
    // data: a key the table does not name, or the last of a member the model did not take.
    bool kept(std::optional<Member> f, std::uint32_t position) const {
        // Keys outside the table pass here with all their repeats; read_object removes those
        // repeats afterwards.
        if (!f) return true;
        const auto i = static_cast<std::size_t>(*f);
        return positions_[i] == position && !(taken_ & bit(*f));
    }

  private:
    // One bit per member in 64-bit masks, so Member must not grow past 64 values: a shift by 64 or
    // more is undefined.
    static std::uint64_t bit(Member f) { return std::uint64_t{1} << static_cast<unsigned>(f); }

    std::array<std::optional<Value>, member_count> values_;
    // Meaningful only for members whose bit is in present_. The zero of an absent member is never
    // asked for, since kept() gets its member from a key the object holds.
    std::array<std::uint32_t, member_count> positions_{};
    std::uint64_t present_ = 0, taken_ = 0;
    std::uint32_t count_ = 0;
    bool others_ = false;
};

// Indexed by component::Kind in read_contents, so the order has to follow that enum.
constexpr std::array<std::string_view, 7> kind_names = {
    "text", "translatable", "keybind", "score", "selector", "nbt", "object",
};

// "shadow_color": an ARGB int, or [r, g, b, a] as floats 0..1, each channel floor(f * 255)
// in float arithmetic as the game converts it.
std::optional<std::uint32_t> shadow_color_of(Value v) {
    // The range spans signed and unsigned 32-bit values because both spellings of a colour occur:
    // -1 and 4294967295 both become 0xFFFFFFFF by the cast.
    if (v.is(Kind::number)) {
        const std::optional<std::int64_t> n = integer_of(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max());
        if (!n) return std::nullopt;
        return static_cast<std::uint32_t>(*n);
    }
    if (!v.is(Kind::array)) return std::nullopt;
    std::array<std::uint32_t, 4> channels{};
    std::size_t count = 0;
    for (const Value e : v) {
        const Value c = e.unwrapped();
        // Testing the count before the write keeps a fifth element from running past the array;
        // fewer than four are refused after the loop.
        if (count == channels.size() || !c.is(Kind::number)) return std::nullopt;
        const std::optional<double> real = real_of(c);
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well.
        if (!real || !(*real >= 0 && *real <= 1)) return std::nullopt;
        channels[count++] =
            static_cast<std::uint32_t>(std::floor(static_cast<float>(*real) * 255.0f));
    }
    if (count != channels.size()) return std::nullopt;
    // The list has alpha last while the packed int has it on top. [1, 0.5, 0, 1] gives channels
    // 255, 127, 0, 255 and so 0xFFFF7F00.
    return channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
}

// The source of nbt contents: "source" when it names one, else the first of "entity",
// "block" and "storage" present, as the game tries them.
void read_nbt_source(Fields& fields, Component& node) {
    struct Source {
        Member field;
        NbtSource source;
        std::string_view name;
    };
    // The order matters when "source" does not decide: the first row whose member is a string
    // wins.
    static constexpr std::array<Source, 3> sources{{
        {Member::entity, NbtSource::entity, "entity"},
        {Member::block, NbtSource::block, "block"},
        {Member::storage, NbtSource::storage, "storage"},
    }};
    const Source* chosen = nullptr;
    if (const std::optional<Value> named = fields.of(Member::source, Kind::string)) {
        for (const Source& s : sources) {
            if (named->as_string() == s.name) chosen = &s;
        }
        // A "source" that names none of the three is not taken, so it stays as data while the
        // source is worked out from the other members.
        if (chosen) {
            fields.take(Member::source);
            node.source_named = true;
        }
    }
    if (!chosen) {
        for (const Source& s : sources) {
            if (!chosen && fields.of(s.field, Kind::string)) chosen = &s;
        }
    }
    // Without a usable source the node keeps its default one, and any "entity", "block" or
    // "storage" of another kind remains as data.
    if (!chosen) return;
    node.source = chosen->source;
    // Can fail only when "source" made the choice: {"source":"block","entity":"@s"} selects block,
    // leaves source_value unset and keeps "entity" as data.
    if (const std::optional<Value> value = fields.of(chosen->field, Kind::string)) {
        node.source_value = clean_utf8(value->as_string());
        fields.take(chosen->field);
    }
}

// Object contents (since 1.21.9): "object" names the kind, or "sprite" or "player" implies it.
bool read_object_contents(Fields& fields, Component& node, Reader& reader) {
    const std::optional<Value> named = fields.of(Member::object, Kind::string);
    std::optional<ObjectKind> kind;
    if (named && named->as_string() == "atlas") kind = ObjectKind::atlas;
    if (named && named->as_string() == "player") kind = ObjectKind::player;
    if (kind) {
        // Presence alone implies the kind, whatever the value's type. An "object" naming something
        // else is left untaken, so it survives as data beside the implied kind.
        fields.take(Member::object);
    } else if (fields[Member::sprite]) {
        kind = ObjectKind::atlas;
    } else if (fields[Member::player]) {
        kind = ObjectKind::player;
    } else {
        // Nothing on the node or in `fields` has changed at this point, which lets read_contents
        // fall back to an empty text.
        return false;
    }
    node.kind = component::Kind::object;
    node.object = *kind;
    if (*kind == ObjectKind::atlas) {
        // Set first so that an absent "atlas", or one that is not a string, leaves this default in
        // place.
        node.atlas = "minecraft:blocks";
        if (const std::optional<Value> atlas = fields.of(Member::atlas, Kind::string)) {
            node.atlas = clean_utf8(atlas->as_string());
            fields.take(Member::atlas);
        }
        if (const std::optional<Value> sprite = fields.of(Member::sprite, Kind::string)) {
            node.sprite = clean_utf8(sprite->as_string());
            fields.take(Member::sprite);
        }
        return true;
    }
    if (const std::optional<Value>& player = fields[Member::player]) {
        node.player = reader.data(*player);
        fields.take(Member::player);
    }
    if (const std::optional<Value>& hat = fields[Member::hat]) {
        if (const std::optional<bool> flag = hat->flag()) {
            node.hat = *flag;
            fields.take(Member::hat);
        }
    }
    return true;
}

// A separator, unless it is null (which no version reads as a component).
void read_separator(Fields& fields, Component& node, Reader& reader, std::uint32_t self) {
    // A null separator is also left untaken, so it is kept in the node's unknown data instead of
    // vanishing.
    const std::optional<Value>& separator = fields[Member::separator];
    if (!separator || separator->is(Kind::null)) return;
    reader.read_later(*separator, &node.separator, self);
    fields.take(Member::separator);
}

// The first member of the chain that has a usable kind decides the contents, and the rest stay
// untaken. {"text":"a","translate":"b"} is a text "a" with "translate" kept as data, while
// {"text":{},"translate":"b"} is translatable because an object is no text. Inside this function
// Kind means the component's kind; tree kinds are spelled out.
void read_contents(Fields& fields, Component& node, Reader& reader, std::uint32_t self) {
    using component::Kind;
    if (const std::optional<Value> text = fields.text(Member::text)) {
        node.kind = Kind::text;
        node.content = clean_utf8(text->text());
        fields.take(Member::text);
    } else if (const std::optional<Value> key = fields.text(Member::translate)) {
        node.kind = Kind::translatable;
        node.key = clean_utf8(key->text());
        fields.take(Member::translate);
        if (const std::optional<Value> fallback = fields.text(Member::fallback)) {
            node.fallback = clean_utf8(fallback->text());
            fields.take(Member::fallback);
        }
        if (const std::optional<Value> with = fields.of(Member::with, tree::Kind::array)) {
            fields.take(Member::with);
            // Sized before any slot address is handed out: each queued argument writes through its
            // pointer later, and growing the vector after that would leave the pointers dangling.
            node.args.resize(with->size());
            std::size_t i = 0;
            for (const Value argument : *with) {
                reader.read_later(argument.unwrapped(), &node.args[i++], self);
            }
        }
    } else if (const std::optional<Value> name = fields.text(Member::keybind)) {
        node.kind = Kind::keybind;
        node.key = clean_utf8(name->text());
        fields.take(Member::keybind);
    } else if (const std::optional<Value> score = fields.of(Member::score, tree::Kind::object)) {
        node.kind = Kind::score;
        fields.take(Member::score);
        if (const std::optional<Value> holder = score->find("name"); holder && is_text(*holder)) {
            node.name = clean_utf8(holder->text());
        }
        if (const std::optional<Value> objective = score->find("objective");
            objective && is_text(*objective)) {
            node.objective = clean_utf8(objective->text());
        }
        if (const std::optional<Value> value = score->find("value"); value && is_text(*value)) {
            node.score_value = clean_utf8(value->text());
        }
    } else if (const std::optional<Value> pattern = fields.text(Member::selector)) {
        node.kind = Kind::selector;
        node.pattern = clean_utf8(pattern->text());
        fields.take(Member::selector);
        read_separator(fields, node, reader, self);
    } else if (const std::optional<Value> path = fields.text(Member::nbt)) {
        node.kind = Kind::nbt;
        node.path = clean_utf8(path->text());
        fields.take(Member::nbt);
        if (const std::optional<Value>& interpret = fields[Member::interpret]) {
            if (const std::optional<bool> flag = interpret->flag()) {
                node.interpret = *flag;
                fields.take(Member::interpret);
            }
        }
        read_nbt_source(fields, node);
        read_separator(fields, node, reader, self);
    } else if (!read_object_contents(fields, node, reader)) {
        node.kind = Kind::text;  // no contents: shows nothing of its own
    }
    // "type" never chooses the contents. It is dropped when it agrees with the kind found, since
    // it then adds nothing, and kept as data when it does not.
    if (const std::optional<Value> type = fields.of(Member::type, tree::Kind::string)) {
        if (type->as_string() == kind_names[static_cast<std::size_t>(node.kind)]) {
            fields.take(Member::type);
        }
    }
}

// Each attribute is taken only once its value has been converted, so a colour or flag that cannot
// be read leaves the style field unset and its member in the unknown data.
void read_style(Fields& fields, Component& node, Reader& reader, std::uint32_t self) {
    TextStyle& style = node.style;
    if (const std::optional<Value> color = fields.of(Member::color, Kind::string)) {
        if (const std::optional<TextColor> c = game_color(color->as_string())) {
            style.color = c;
            fields.take(Member::color);
        }
    }
    if (const std::optional<Value>& shadow = fields[Member::shadow_color]) {
        if (const std::optional<std::uint32_t> argb = shadow_color_of(*shadow)) {
            style.shadow_color = argb;
            fields.take(Member::shadow_color);
        }
    }
    // The row number in the decorations table is also the index into style.flags. A flag of false
    // is stored as such and differs from an unset one.
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (const std::optional<Value>& member = fields[decoration_member(k)]) {
            if (const std::optional<bool> flag = member->flag()) {
                style.flags[k] = *flag;
                fields.take(decoration_member(k));
            }
        }
    }
    if (const std::optional<Value> font = fields.of(Member::font, Kind::string)) {
        style.font = clean_utf8(font->as_string());
        fields.take(Member::font);
    }
    if (const std::optional<Value> insertion = fields.of(Member::insertion, Kind::string)) {
        style.insertion = clean_utf8(insertion->as_string());
        fields.take(Member::insertion);
    }
    // The newer form first: a message carrying both is read by new clients from it.
    for (const auto& [field, snake] :
         {std::pair{Member::click_event, true}, std::pair{Member::click_event_camel, false}}) {
        // The style.click test makes the second form a fallback: it is tried only if the first was
        // absent or unreadable. When both are present and the first is read, the second stays as
        // data.
        if (const std::optional<Value>& event = fields[field];
            event && !style.click && reader.click(*event, snake, style)) {
            fields.take(field);
        }
    }
    for (const auto& [field, snake] :
         {std::pair{Member::hover_event, true}, std::pair{Member::hover_event_camel, false}}) {
        if (const std::optional<Value>& event = fields[field];
            event && !style.hover && reader.hover(*event, snake, style, self)) {
            fields.take(field);
        }
    }
}

// Adding in 64 bits shows the overflow before it is cut off: 0xFFFFFFFF and 1 give 0xFFFFFFFF, not
// 0.
std::uint32_t saturated_sum(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t sum = std::uint64_t{a} + b;
    return sum > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(sum);
}

}  // namespace

// Returns the "extra" list rather than queueing it, because build has to add the later elements of
// enclosing arrays to the same children vector and size it once. An "extra" that is not an array
// is kept as data, and nullopt comes back.
std::optional<Value> Reader::read_object(Value object, Component& node, std::uint32_t self) {
    Fields fields(object);
    read_contents(fields, node, *this, self);
    read_style(fields, node, *this, self);
    std::optional<Value> extra = fields.of(Member::extra, Kind::array);
    if (extra) fields.take(Member::extra);
    node.read_cost = saturated_sum(node.read_cost, fields.count());
    // Must come after every take(): a member taken later would be stored both in the model and in
    // the unknown data.
    if (!fields.leaves_any()) return extra;

    node.unknown = Data::compound();
    std::uint32_t position = 0;
    bool others = false;
    for (auto it = object.begin(), e = object.end(); it != e; ++it, ++position) {
        const std::string_view key = (*it).as_string();
        ++it;
        const std::optional<Member> f = member_of<Reading::model>(key);
        if (!fields.kept(f, position)) continue;
        others = others || !f;
        node.unknown.add(clean_utf8(key), data(*it));
    }
    // Repeats among the keys the table does not name.
    if (others) drop_repeated_keys(node.unknown);
    return extra;
}

void Reader::build(const Item& item) {
    // Depth counts from 1 at the root and is checked before the node is made, so no node deeper
    // than max_depth ever exists. Values nested in arrays do not add depth by themselves, as a
    // chain of first elements collapses into one node.
    const std::uint16_t depth =
        item.parent == no_parent ? 1 : static_cast<std::uint16_t>(made_[item.parent].depth + 1);
    if (depth > max_depth) return fail(depth_message);
    auto made = std::make_shared<Component>();
    Component& node = *made;
    *item.slot = made;
    // The index by which this node's queued values name their parent, both for their depth and for
    // the height pass in run.
    const auto self = static_cast<std::uint32_t>(made_.size());
    made_.push_back(Made{&node, item.parent, depth});

    // An array stands for its first element, nested first elements for theirs; the later
    // elements of every level become children of the leaf, innermost level first.
    Value value = item.value;
    // Shared by all calls to reuse its storage. That works because build does not nest: the values
    // queued below are built only after it has returned.
    rests_.clear();
    std::uint32_t levels = 0;
    bool empty = false;
    while (value.is(Kind::array)) {
        ++levels;
        auto it = value.begin();
        const auto end = value.end();
        if (it == end) {
            empty = true;
            break;
        }
        const Value first = (*it).unwrapped();
        // Only a level that has later elements leaves a range here, outermost level first.
        // [["a","b"],"c"] stores the range of "c", then that of "b", and the leaf is "a".
        if (++it != end) rests_.emplace_back(it, end);
        value = first;
    }
    // One for each array level passed through and one for the leaf, if there is one:
    // [["a","b"],"c"] costs 3 here, [] costs 1. read_object adds the object's members on top.
    node.read_cost = levels + (empty ? 0 : 1);

    std::optional<Value> extra;
    if (empty || value.is(Kind::null)) {
        // Shows nothing.
    } else if (value.is(Kind::object)) {
        extra = read_object(value, node, self);
    } else {
        node.content = clean_utf8(value.text());
        // A bare string is a text component as the constructors make one; numbers and booleans
        // keep their value, which the writers give back where the release reads them.
        if (rests_.empty() && !value.is(Kind::string)) node.literal = data(value);
    }

    // The total has to match exactly what the loops below fill, since a slot left over would stay
    // a null child.
    std::size_t count = extra ? extra->size() : 0;
    for (const auto& [from, to] : rests_) {
        for (auto it = from; it != to; ++it) ++count;
    }
    if (count == 0) return;
    // The only resize: queued items point into this vector, so it must not grow or move
    // afterwards.
    node.children.resize(count);
    std::size_t i = 0;
    if (extra) {
        for (const Value e : *extra) read_later(e.unwrapped(), &node.children[i++], self);
    }
    // Backwards because rests_ holds the outermost level first. For [["a","b"],"c"] the children
    // of "a" come out as "b", "c", the order in which they are read.
    for (auto r = rests_.rbegin(); r != rests_.rend(); ++r) {
        for (auto it = r->first; it != r->second; ++it) {
            read_later((*it).unwrapped(), &node.children[i++], self);
        }
    }
}

// Taking the newest item first changes the order in which nodes are made but not the tree, as
// every item carries its own slot. The first failure ends the loop, and the part built so far is
// released with `result`.
ReadResult Reader::run(Value root, std::size_t input_size) {
    Ptr result;
    read_later(root, &result, no_parent);
    while (!todo_.empty() && !error_) {
        const Item item = todo_.back();
        todo_.pop_back();
        build(item);
    }
    if (error_) return ReadError{*error_};
    // Children are made after their parents: summing up from the last made reaches every
    // parent after all its children.
    for (std::size_t i = made_.size(); i-- > 1;) {
        // made_ holds plain pointers; they stay valid because `result` owns the root and every
        // other node is owned by a slot in its parent.
        Component& parent = *made_[made_[i].parent].node;
        parent.height = std::max<std::uint16_t>(parent.height, made_[i].node->height + 1);
    }
    made_[0].node->source_size = input_size;
    return result;
}

}  // namespace detail

namespace {

// The error alternative differs between the parsers, hence the template; only its display() text
// reaches the caller.
template <class Error>
ReadResult read_document(const std::variant<tree::Document, Error>& parsed,
                         std::size_t input_size) {
    if (const auto* error = std::get_if<Error>(&parsed)) return ReadError{error->display()};
    return from_tree(std::get<tree::Document>(parsed).root(), input_size);
}

}  // namespace

ReadResult from_tree(tree::Value root, std::size_t input_size) {
    return detail::Reader().run(root, input_size);
}

ReadResult from_json(std::string_view text) {
    return read_document(json::parse(text, json::game), text.size());
}

ReadResult from_snbt(std::string_view text) {
    return read_document(snbt::parse(text), text.size());
}

ReadResult from_nbt(std::string_view bytes) {
    // The form without a root name is tried first, and a named root only when that fails. The
    // early exit also covers input too short for a type and name length, testing the size before
    // it touches bytes[0], and a leading 0, which is the end tag and cannot open a root.
    auto network = nbt::read(bytes);
    if (std::holds_alternative<tree::Document>(network) || bytes.size() < 3 || bytes[0] == 0) {
        return read_document(network, bytes.size());
    }
    // A named root tag: its type, its name (a length and modified UTF-8), then its payload.
    const std::size_t name_length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[1]))
                                        << 8 |
                                    static_cast<unsigned char>(bytes[2]);
    if (3 + name_length <= bytes.size()) {
        // Type byte and payload joined without the name form a nameless root, which the same
        // reader accepts. The size passed on is still that of the whole input, name included.
        std::string unnamed(1, bytes[0]);
        unnamed.append(bytes.substr(3 + name_length));
        const auto named = nbt::read(unnamed);
        if (std::holds_alternative<tree::Document>(named)) {
            return read_document(named, bytes.size());
        }
    }
    // When neither form can be read, the error reported is that of the first attempt.
    return read_document(network, bytes.size());
}

// Each run of one look becomes a text node, with no nesting between runs. Decorations are only
// ever set to true; one that is off stays unset rather than false.
Ptr from_legacy(std::string_view text, CodeChar code_char) {
    const Vorlet spans = read_legacy(text, code_char);
    const auto run = [](const SpanView& span) {
        auto c = std::make_shared<Component>();
        c->content = detail::clean_utf8(span.text);
        c->style.color = span.color;
        for (std::size_t k = 0; k < decorations.size(); ++k) {
            if (span.style.*decorations[k].flag) c->style.flags[k] = true;
        }
        return c;
    };
    // A single run is returned as the root itself. Otherwise an empty text holds the runs, and
    // text without any run gives that empty text alone.
    if (spans.size() == 1) return run(spans[0]);
    auto root = std::make_shared<Component>();
    for (const SpanView span : spans) root->children.push_back(run(span));
    // These nodes do not pass through Reader::run, so the height is set by hand: the runs have no
    // children, which makes 2 the full height.
    if (!root->children.empty()) root->height = 2;
    return root;
}

}  // namespace vorlet::component
