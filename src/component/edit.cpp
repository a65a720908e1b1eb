/*
 * Builds, edits, simplifies, lists and hashes component trees whose nodes are immutable and shared
 * by reference. An edit copies one node, changes the copy and hands it to make, which works out
 * the height and refuses a tree deeper than max_depth. Compaction recurses from a root through
 * arguments, separators, hover texts and children, and returns the same pointer wherever nothing
 * changed, so callers detect a change by comparing pointers. The hash functions follow the fields
 * that operator== compares, so a field added to one belongs in the other.
 */
#include "component/edit.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace vorlet::component {
namespace {

// An absent separator, argument or hover text adds no level.
std::size_t height_or_zero(const Ptr& node) {
    return node ? node->height : 0;
}

// ---- hashing --------------------------------------------------------------------------------

class Hasher {
  public:
    void add(std::uint64_t v) {
        // One round of a 64-bit mix per value: well spread, order-sensitive.
        h_ = (h_ ^ v) * 0x100000001B3ull;
        h_ ^= h_ >> 29;
    }
    void add(std::string_view s) {
        // The length goes in first because the last word is padded with zeros: without it "a" and
        // "a" followed by a zero byte would feed the same values.
        add(s.size());
        std::uint64_t word = 0;
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::memcpy(&word, s.data() + i, 8);
            add(word);
        }
        // Clears what the last full word left, so the padding bytes are zero. An 11-byte string
        // adds 11, one full word, then 3 bytes with 5 zeros; an 8-byte one adds 8, its word, then
        // a zero word.
        word = 0;
        std::memcpy(&word, s.data() + i, s.size() - i);
        add(word);
    }
    void add(double d) { add(std::bit_cast<std::uint64_t>(d)); }
    template <class T>
    void add(const std::optional<T>& v) {
        add(std::uint64_t{v.has_value()});
        if (v) add(*v);
    }
    // Keeps three states apart: unset adds 0, false 1 and true 2.
    void add(const std::optional<bool>& v) { add(std::uint64_t{v ? 1u + *v : 0u}); }
    void add(const std::optional<TextColor>& c) {
        if (!c) return add(std::uint64_t{0});
        const Rgb v = c->rgb();
        add(std::uint64_t{c->is_named() ? 1u + c->named_color().index
                                        : 0x100u | v.r << 16 | v.g << 8 | v.b});
    }
    // A set value carries bit 32, so a shadow colour of 0, which means "no shadow", differs from
    // an unset one.
    void add(const std::optional<std::uint32_t>& v) {
        add(v ? std::uint64_t{1} << 32 | *v : std::uint64_t{0});
    }
    // Hashes what the node holds, not its address, so equal trees built separately agree. A null
    // pointer adds a fixed value of its own.
    void add(const Ptr& node) { add(node ? hash_value(*node) : std::uint64_t{0x9e37}); }
    void add(const Data& d) { add(hash_value(d)); }

    std::size_t value() const { return static_cast<std::size_t>(h_); }

  private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// ---- compaction -----------------------------------------------------------------------------

bool keeps_nothing(const Data& d) {
    return d.is(Data::Type::null) || (d.is(Data::Type::compound) && d.items.empty());
}

bool is_plain_text(const Component& c) {
    return c.kind == Kind::text && keeps_nothing(c.unknown);
}

bool is_leaf_text(const Component& c) {
    return is_plain_text(c) && c.children.empty();
}

// Looks for the section sign in its two-byte UTF-8 form.
bool holds_codes(std::string_view text) {
    return text.find("\xC2\xA7") != std::string_view::npos;
}

template <class T>
bool same_value(const T& a, const T& b) {
    return a == b;
}
// Click and hover events are compared by content, so two separately built but equal events count
// as the same. This overload is the more specialised one and wins for shared pointers.
template <class T>
bool same_value(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

// Calls f(field of a, field of b) for every style field.
template <class F>
void for_each_field(TextStyle& a, const TextStyle& b, F&& f) {
    f(a.color, b.color);
    f(a.shadow_color, b.shadow_color);
    for (std::size_t i = 0; i < a.flags.size(); ++i) f(a.flags[i], b.flags[i]);
    f(a.font, b.font);
    f(a.insertion, b.insertion);
    f(a.click, b.click);
    f(a.hover, b.hover);
}

// What the tree itself sets for what lies below a node: each field of `own`, else of
// `inherited`.
TextStyle overlay(const TextStyle& inherited, const TextStyle& own) {
    TextStyle out = own;
    for_each_field(out, inherited, [](auto& field, const auto& from) {
        // Tests whether the field is set, not its value: a flag explicitly set to false stays and
        // keeps switching the inherited one off.
        if (!field) field = from;
    });
    return out;
}

// `own` without the fields that `inherited` already sets to the same value.
bool strip(TextStyle& own, const TextStyle& inherited) {
    bool changed = false;
    for_each_field(own, inherited, [&](auto& field, const auto& from) {
        if (field && from && same_value(field, from)) {
            field = {};
            changed = true;
        }
    });
    return changed;
}

// Refreshes the height without checking max_depth. Compaction drops nodes or lifts them towards
// the root, so a tree that was within the limit stays within it.
Ptr made(Component node) {
    node.height = static_cast<std::uint16_t>(height_of(node));
    return std::make_shared<const Component>(std::move(node));
}

// Declared ahead because the recursion is mutual: compact_node calls compact_root for arguments
// and separators and, through compact_hover, for hover texts.
Ptr compact_node(const Ptr& node, const TextStyle& look);

// A root of text "" without style that holds one child shows what the child shows.
bool is_wrapper(const Component& c) {
    return is_plain_text(c) && c.content.empty() && c.literal.is(Data::Type::null) &&
           c.style.empty() && c.children.size() == 1;
}

Ptr compact_root(const Ptr& root) {
    if (!root) return root;
    // The root's own style is the starting look. Nothing is stripped from the root itself, as this
    // function knows of no style above it.
    Ptr out = compact_node(root, root->style);
    while (is_wrapper(*out)) out = out->children.front();
    return out;
}

// Hover texts and entity names are compacted as roots of their own, so no style of the surrounding
// tree is stripped from them. The event is copied only when one of the two changed.
std::shared_ptr<const HoverEvent> compact_hover(const std::shared_ptr<const HoverEvent>& hover) {
    if (!hover || (!hover->text && !hover->entity_name)) return hover;
    Ptr text = compact_root(hover->text);
    Ptr name = compact_root(hover->entity_name);
    if (text == hover->text && name == hover->entity_name) return hover;
    auto out = std::make_shared<HoverEvent>(*hover);
    out->text = std::move(text);
    out->entity_name = std::move(name);
    return out;
}

// Neighbouring leaves of one style as one: the left one's codes would reach into the right
// one's text, so it must hold none.
bool joins(const Component& left, const Component& right) {
    return is_leaf_text(left) && is_leaf_text(right) && !holds_codes(left.content) &&
           left.style == right.style;
}

Ptr joined(const Component& left, std::string_view right_text) {
    Component out = left;
    out.content += right_text;
    // The text no longer stands for a single bare value: a literal 1 joined with "a" reads "1a".
    out.literal = Data{};
    return made(std::move(out));
}

// `look` is what the tree sets for the node, its own style included.
Ptr compact_node(const Ptr& node, const TextStyle& look) {
    Component out = *node;
    bool changed = false;
    // Arguments start from their own style rather than from `look`, so a red argument of a red
    // node keeps its colour.
    for (Ptr& arg : out.args) {
        Ptr c = compact_root(arg);
        changed |= c != arg;
        arg = std::move(c);
    }
    if (Ptr s = compact_root(out.separator); s != out.separator) {
        out.separator = std::move(s);
        changed = true;
    }
    if (auto h = compact_hover(out.style.hover); h != out.style.hover) {
        out.style.hover = std::move(h);
        changed = true;
    }

    std::vector<Ptr> children;
    children.reserve(out.children.size());
    for (const Ptr& child : out.children) {
        Ptr c = child;
        TextStyle own = child->style;
        // Drops what the child would inherit anyway: under a red parent, a red bold child keeps
        // just bold. This comes before the checks below, which rely on an empty style meaning
        // "looks like the parent".
        if (strip(own, look)) {
            Component stripped = *child;
            stripped.style = std::move(own);
            c = made(std::move(stripped));
        }
        c = compact_node(c, overlay(look, c->style));
        if (is_leaf_text(*c) && c->content.empty()) continue;  // shows nothing
        if (is_plain_text(*c) && c->style.empty() && !c->children.empty()) {
            // Its text and children show in the parent's look already.
            if (!c->content.empty()) children.push_back(text_leaf(c->content));
            // The grandchildren move up one level, behind the text, so document order holds. They
            // were already compacted against this same look and need no second pass.
            children.insert(children.end(), c->children.begin(), c->children.end());
            continue;
        }
        children.push_back(std::move(c));
    }
    // Merging waits until the splicing is done, since lifted pieces can become neighbours of equal
    // style. Each piece is compared with the last merged one, so a run such as "a", "b", "c"
    // collapses into "abc".
    std::vector<Ptr> merged;
    merged.reserve(children.size());
    for (Ptr& c : children) {
        if (!merged.empty() && joins(*merged.back(), *c)) {
            merged.back() = joined(*merged.back(), c->content);
        } else {
            merged.push_back(std::move(c));
        }
    }
    // The first leaf moves into the node's own text when it adds no style. One step is enough: a
    // following leaf of the same style has already been joined to it, unless the first holds
    // codes, and then the text must not grow further.
    if (out.kind == Kind::text && !merged.empty() && !holds_codes(out.content)) {
        const Component& first = *merged.front();
        if (is_leaf_text(first) && first.style.empty()) {
            out.content += first.content;
            out.literal = Data{};
            merged.erase(merged.begin());
        }
    }
    // The sizes are compared first, so std::equal never reads past the shorter list.
    changed |= merged.size() != out.children.size() ||
               !std::equal(merged.begin(), merged.end(), out.children.begin());
    if (!changed) return node;
    out.children = std::move(merged);
    return made(std::move(out));
}

}  // namespace

// Counts this node plus its tallest direct part, so a leaf is 1. It reads the heights stored in
// those parts instead of descending, which requires each of them to have been built with a correct
// height.
std::size_t height_of(const Component& node) {
    std::size_t tallest = height_or_zero(node.separator);
    for (const Ptr& arg : node.args) tallest = std::max(tallest, height_or_zero(arg));
    for (const Ptr& child : node.children) tallest = std::max(tallest, height_or_zero(child));
    if (const HoverEvent* hover = node.style.hover.get()) {
        tallest =
            std::max({tallest, height_or_zero(hover->text), height_or_zero(hover->entity_name)});
    }
    return tallest + 1;
}

Built make(Component node) {
    const std::size_t height = height_of(node);
    // Checked before the height is narrowed to 16 bits.
    if (height > max_depth) return BuildError::too_deep;
    node.height = static_cast<std::uint16_t>(height);
    return std::make_shared<const Component>(std::move(node));
}

// Needs no height calculation: a component without parts has the default height of 1.
Ptr text_leaf(std::string text) {
    Component c;
    c.content = std::move(text);
    return std::make_shared<const Component>(std::move(c));
}

// The node must not be null when there are children to add. The span may even view the node's own
// children, because the insertion goes into the copy.
Built append(const Ptr& node, std::span<const Ptr> children) {
    if (children.empty()) return node;
    Component out = *node;
    out.children.insert(out.children.end(), children.begin(), children.end());
    return make(std::move(out));
}

Built with_style(const Ptr& node, const StyleChanges& changes) {
    if (changes.fields == 0) return node;
    Component out = *node;
    TextStyle& s = out.style;
    const TextStyle& v = changes.values;
    const auto take = [&](std::uint32_t field, auto member) {
        // A selected field is copied even when its new value is unset, which clears it:
        // color_field with an empty colour makes the node inherit its colour again.
        if (changes.fields & field) s.*member = v.*member;
    };
    take(color_field, &TextStyle::color);
    take(shadow_color_field, &TextStyle::shadow_color);
    take(font_field, &TextStyle::font);
    take(insertion_field, &TextStyle::insertion);
    take(click_field, &TextStyle::click);
    take(hover_field, &TextStyle::hover);
    for (std::size_t i = 0; i < s.flags.size(); ++i) {
        if (changes.fields & flag_field(i)) s.flags[i] = v.flags[i];
    }
    return make(std::move(out));
}

Built join(const Ptr& separator, std::span<const Ptr> items) {
    Component out;
    // Three items with a separator need 5 places. The empty case is handled apart because 2 * 0 -
    // 1 would wrap around to a huge unsigned number.
    out.children.reserve(items.empty() ? 0 : 2 * items.size() - 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The same separator node is shared at every gap; a null one leaves the items side by
        // side.
        if (i > 0 && separator) out.children.push_back(separator);
        out.children.push_back(items[i]);
    }
    return make(std::move(out));
}

Ptr compact(const Ptr& root) {
    return compact_root(root);
}

// Lists each node before its arguments, and those before its children. Separators and hover texts
// are not visited, and a node shared in several places is listed once per place. The root must not
// be null.
std::vector<Ptr> walk(const Ptr& root) {
    std::vector<Ptr> out;
    // Pending nodes, last first: a node's arguments and children go on in reverse.
    std::vector<const Ptr*> stack{&root};
    while (!stack.empty()) {
        const Ptr& node = *stack.back();
        stack.pop_back();
        out.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(&*it);
        }
        // Pushed after the children, so the arguments are popped first.
        for (auto it = node->args.rbegin(); it != node->args.rend(); ++it) stack.push_back(&*it);
    }
    return out;
}

std::size_t hash_value(const Data& data) {
    Hasher h;
    h.add(std::uint64_t{static_cast<std::uint8_t>(data.type)} << 1 | data.flag);
    h.add(static_cast<std::uint64_t>(data.integer));
    h.add(data.real == 0 ? 0.0 : data.real);  // 0.0 and -0.0 compare equal
    h.add(std::string_view(data.text));
    // The element count marks where the items end. The keys need no count of their own, as a
    // compound has one per item.
    h.add(data.items.size());
    for (const Data& item : data.items) h.add(item);
    for (const std::string& key : data.keys) h.add(std::string_view(key));
    return h.value();
}

std::size_t hash_value(const ClickEvent& e) {
    Hasher h;
    h.add(std::uint64_t{static_cast<std::uint8_t>(e.action)});
    h.add(std::string_view(e.name));
    h.add(std::string_view(e.value));
    h.add(static_cast<std::uint64_t>(e.page));
    h.add(e.data);
    return h.value();
}

std::size_t hash_value(const HoverEvent& e) {
    Hasher h;
    h.add(std::uint64_t{static_cast<std::uint8_t>(e.action)});
    h.add(std::string_view(e.name));
    h.add(e.text);
    h.add(std::string_view(e.id));
    h.add(static_cast<std::uint64_t>(e.count));
    h.add(e.components);
    h.add(e.tag);
    h.add(std::string_view(e.entity_type));
    h.add(e.uuid);
    h.add(e.entity_name);
    h.add(e.data);
    return h.value();
}

std::size_t hash_value(const TextStyle& s) {
    Hasher h;
    h.add(s.color);
    h.add(s.shadow_color);
    for (const std::optional<bool>& flag : s.flags) h.add(flag);
    h.add(s.font);
    h.add(s.insertion);
    h.add(s.click ? hash_value(*s.click) : 0);
    h.add(s.hover ? hash_value(*s.hover) : 0);
    return h.value();
}

// Leaves out height, read_cost and source_size, which equality ignores too: equal trees read from
// different sources must hash alike.
std::size_t hash_value(const Component& c) {
    Hasher h;
    h.add(std::uint64_t{static_cast<std::uint8_t>(c.kind)});
    h.add(std::string_view(c.content));
    h.add(c.literal);
    h.add(std::string_view(c.key));
    // The count keeps the arguments apart from the fields that follow; the children get one for
    // the same reason.
    h.add(c.args.size());
    for (const Ptr& arg : c.args) h.add(arg);
    h.add(c.fallback);
    h.add(std::string_view(c.name));
    h.add(std::string_view(c.objective));
    h.add(c.score_value);
    h.add(std::string_view(c.pattern));
    h.add(c.separator);
    h.add(std::string_view(c.path));
    // The two flags take the low bits below the source: an entity source (1) with interpret set
    // and source_named unset gives 4 + 2 + 0 = 6.
    h.add(std::uint64_t{static_cast<std::uint8_t>(c.source)} << 2 | c.interpret << 1 |
          c.source_named);
    h.add(std::string_view(c.source_value));
    h.add(std::uint64_t{static_cast<std::uint8_t>(c.object)} << 1 | c.hat);
    h.add(std::string_view(c.atlas));
    h.add(std::string_view(c.sprite));
    h.add(c.player);
    h.add(hash_value(c.style));
    h.add(c.children.size());
    for (const Ptr& child : c.children) h.add(child);
    h.add(c.unknown);
    return h.value();
}

}  // namespace vorlet::component
