/*
 * Saves a component tree as a string of bytes and builds it again from them. The bytes carry no
 * field names, so Writer and Reader must go through the fields in the same order, and a change to
 * one needs the same change in the other. Both recurse through a node's arguments, separator,
 * children and hover event. Reader's failures stick: after the first, the input counts as used up,
 * later reads give zeros and empty values, and load_state turns the result down at the end.
 */
#include "component/state.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "component/edit.h"
#include "scan/utf8.h"

// The layout: a version byte, then the root. Numbers are LEB128 varints (signed ones zigzagged),
// strings a length and their UTF-8, doubles their eight bytes, a node or an event a presence
// byte before it where it may be missing. Every field of a node and of kept data is written,
// meaningful for its kind or not, so that a loaded tree equals the saved one field for field.
namespace vorlet::component {
namespace {

// load_state refuses any other number. Raise it when the order of fields, the numbering of an enum
// or the form of a value changes, or older bytes would be misread.
constexpr std::uint8_t kFormat = 1;

class Writer {
  public:
    // Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC
    // 02.
    void u(std::uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    // Moves the sign into the lowest bit so that small negative numbers stay short: -1 becomes 1,
    // 1 becomes 2, -2 becomes 3.
    void i(std::int64_t v) {
        u((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    // Shifting, rather than copying memory, puts the lowest byte first on any machine. Working on
    // the bits keeps -0.0 and NaNs as they are.
    void f(double d) {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        for (int k = 0; k < 8; ++k) out_.push_back(static_cast<char>(bits >> (8 * k)));
    }
    void s(std::string_view text) {
        u(text.size());
        out_.append(text);
    }
    // The leading byte keeps a missing string apart from an empty one: missing is 00, empty is 01
    // 00.
    void maybe_s(const std::optional<std::string>& text) {
        u(text.has_value());
        if (text) s(*text);
    }

    // Items and keys each have their own count, so the two lists need not be equally long.
    void data(const Data& d) {
        u(static_cast<std::uint8_t>(d.type));
        u(d.flag);
        i(d.integer);
        f(d.real);
        s(d.text);
        u(d.items.size());
        for (const Data& item : d.items) data(item);
        u(d.keys.size());
        for (const std::string& key : d.keys) s(key);
    }

    // A null pointer takes one 0 byte. A node reached through two pointers is written out in full
    // both times, so sharing within the tree isn't recorded.
    void node(const Ptr& c) {
        u(c != nullptr);
        if (!c) return;
        u(static_cast<std::uint8_t>(c->kind));
        s(c->content);
        data(c->literal);
        s(c->key);
        nodes(c->args);
        maybe_s(c->fallback);
        s(c->name);
        s(c->objective);
        maybe_s(c->score_value);
        s(c->pattern);
        node(c->separator);
        s(c->path);
        u(static_cast<std::uint8_t>(c->source));
        s(c->source_value);
        u(c->interpret);
        u(c->source_named);
        u(static_cast<std::uint8_t>(c->object));
        s(c->atlas);
        s(c->sprite);
        data(c->player);
        u(c->hat);
        style(c->style);
        nodes(c->children);
        data(c->unknown);
    }

    std::string take() { return std::move(out_); }

  private:
    void nodes(const std::vector<Ptr>& list) {
        u(list.size());
        for (const Ptr& c : list) node(c);
    }

    void style(const TextStyle& st) {
        u(st.color.has_value());
        if (st.color) {
            // Says how to read the next number: an index for a named colour, else the channels
            // packed as 0xRRGGBB, so red 1, green 2, blue 3 give 0x010203.
            u(st.color->is_named());
            const Rgb v = st.color->rgb();
            u(st.color->is_named() ? st.color->named_color().index
                                   : std::uint32_t{v.r} << 16 | v.g << 8 | v.b);
        }
        u(st.shadow_color.has_value());
        if (st.shadow_color) u(*st.shadow_color);
        // Three states in one number: 0 unset, 1 false, 2 true.
        for (const std::optional<bool>& flag : st.flags) u(flag ? 1u + *flag : 0u);
        maybe_s(st.font);
        maybe_s(st.insertion);
        u(st.click != nullptr);
        if (const ClickEvent* e = st.click.get()) {
            u(static_cast<std::uint8_t>(e->action));
            s(e->name);
            s(e->value);
            i(e->page);
            data(e->data);
        }
        u(st.hover != nullptr);
        if (const HoverEvent* e = st.hover.get()) {
            u(static_cast<std::uint8_t>(e->action));
            s(e->name);
            node(e->text);
            s(e->id);
            i(e->count);
            data(e->components);
            maybe_s(e->tag);
            s(e->entity_type);
            data(e->uuid);
            node(e->entity_name);
            data(e->data);
        }
    }

    std::string out_;
};

// Reads what Writer wrote; every step checks what it reads, and any failure stops the rest.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool ok() const { return ok_; }
    // Also true after a failure, as fail moves to the end, so it means something only together
    // with ok().
    bool at_end() const { return pos_ == in_.size(); }

    // Takes at most ten bytes (shifts 0 to 63) and fails if the tenth still announces another. AC
    // 02 gives 0x2C + (2 << 7) = 300.
    std::uint64_t u() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ == in_.size()) return fail();
            const auto b = static_cast<std::uint8_t>(in_[pos_++]);
            v |= std::uint64_t{b & 0x7Fu} << shift;
            if (b < 0x80) return v;
        }
        return fail();
    }
    // An unsigned number up to `max`.
    std::uint64_t u(std::uint64_t max) {
        const std::uint64_t v = u();
        return v <= max ? v : fail();
    }
    std::int64_t i() {
        const std::uint64_t z = u();
        // Undoes the zigzag: 3 gives 1 ^ -1 = -2.
        return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    }
    double f() {
        if (in_.size() - pos_ < 8) return static_cast<double>(fail());
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            bits |= std::uint64_t{static_cast<std::uint8_t>(in_[pos_ + k])} << (8 * k);
        }
        pos_ += 8;
        return std::bit_cast<double>(bits);
    }
    std::string s() {
        const std::uint64_t n = u();
        // Compares with the bytes left, because pos_ + n could wrap for a huge n; pos_ never
        // passes the end, so the subtraction can't.
        if (!ok_ || n > in_.size() - pos_) return fail(), std::string();
        const std::string_view text = in_.substr(pos_, n);
        pos_ += n;
        if (!utf8::is_valid(text)) return fail(), std::string();
        return std::string(text);
    }
    std::optional<std::string> maybe_s() {
        if (u(1) == 0) return std::nullopt;
        return s();
    }
    // A count of things that take at least one byte each: never more than the bytes left.
    std::size_t count() { return static_cast<std::size_t>(u(in_.size() - pos_)); }

    Data data(std::size_t depth) {
        Data d;
        // Depths 0 to max_data_depth are read; the check comes before the recursion, which bounds
        // the call stack.
        if (depth > max_data_depth) return fail(), d;
        // The bound must be the last enumerator, so that the cast gives a real one. A type added
        // after long_array would be refused until the bound moves; the other enums here work the
        // same way.
        d.type = static_cast<Data::Type>(u(static_cast<std::uint8_t>(Data::Type::long_array)));
        d.flag = u(1) != 0;
        d.integer = i();
        d.real = f();
        d.text = s();
        const std::size_t items = count();
        // Without ok_ in the condition, a failure would go on adding empty items up to the count.
        for (std::size_t k = 0; ok_ && k < items; ++k) d.items.push_back(data(depth + 1));
        const std::size_t keys = count();
        for (std::size_t k = 0; ok_ && k < keys; ++k) d.keys.push_back(s());
        return d;
    }

    // Null means either a node written as missing or a failure; ok() tells which. Depths 0 to
    // max_depth - 1 are read.
    Ptr node(std::size_t depth) {
        if (u(1) == 0 || !ok_) return nullptr;
        if (depth >= max_depth) return fail(), nullptr;
        Component c;
        c.kind = static_cast<Kind>(u(static_cast<std::uint8_t>(Kind::object)));
        c.content = s();
        c.literal = data(0);
        c.key = s();
        // Passes its own depth, since nodes adds the one for the elements; the separator below
        // adds it itself.
        c.args = nodes(depth);
        c.fallback = maybe_s();
        c.name = s();
        c.objective = s();
        c.score_value = maybe_s();
        c.pattern = s();
        c.separator = node(depth + 1);
        c.path = s();
        c.source = static_cast<NbtSource>(u(static_cast<std::uint8_t>(NbtSource::storage)));
        c.source_value = s();
        c.interpret = u(1) != 0;
        c.source_named = u(1) != 0;
        c.object = static_cast<ObjectKind>(u(static_cast<std::uint8_t>(ObjectKind::player)));
        c.atlas = s();
        c.sprite = s();
        c.player = data(0);
        c.hat = u(1) != 0;
        c.style = style(depth);
        c.children = nodes(depth);
        c.unknown = data(0);
        // The fields above are read without checks in between, so this is where a failure in one
        // of them stops the node from being built.
        if (!ok_) return nullptr;
        // Nodes are made from the bottom up, each after those it holds. If make refuses one, the
        // whole load fails.
        Built built = make(std::move(c));
        if (Ptr* p = std::get_if<Ptr>(&built)) return std::move(*p);
        return fail(), nullptr;
    }

  private:
    // Returns 0 so that a reader can pass it on as its result; 0 also lies within the range of any
    // u(max).
    std::uint64_t fail() {
        ok_ = false;
        pos_ = in_.size();
        return 0;
    }

    std::vector<Ptr> nodes(std::size_t depth) {
        std::vector<Ptr> out;
        const std::size_t n = count();
        for (std::size_t k = 0; ok_ && k < n; ++k) {
            Ptr c = node(depth + 1);
            if (!c) return fail(), out;  // a list holds no missing node
            out.push_back(std::move(c));
        }
        return out;
    }

    // `depth` is that of the node the style belongs to. Hover texts are read one deeper, so
    // nesting through hover events counts towards the same limit as children.
    TextStyle style(std::size_t depth) {
        TextStyle st;
        if (u(1)) {
            const bool named = u(1) != 0;
            // The limit depends on the form read just before: a named colour's index, or 24 bits
            // of channels.
            const std::uint64_t v = u(named ? NamedColor::count - 1 : 0xFFFFFF);
            st.color = named ? TextColor::named(NamedColor{static_cast<std::uint8_t>(v)})
                             : TextColor::rgb(static_cast<std::uint8_t>(v >> 16),
                                              static_cast<std::uint8_t>(v >> 8),
                                              static_cast<std::uint8_t>(v));
        }
        if (u(1)) st.shadow_color = static_cast<std::uint32_t>(u(0xFFFFFFFF));
        for (std::optional<bool>& flag : st.flags) {
            const std::uint64_t v = u(2);
            // 0 leaves the flag unset; 1 sets it to false and 2 to true.
            if (v) flag = v == 2;
        }
        st.font = maybe_s();
        st.insertion = maybe_s();
        if (u(1)) {
            auto e = std::make_shared<ClickEvent>();
            e->action = static_cast<ClickEvent::Action>(
                u(static_cast<std::uint8_t>(ClickEvent::Action::other)));
            e->name = s();
            e->value = s();
            e->page = int32(i());
            e->data = data(0);
            st.click = std::move(e);
        }
        if (u(1)) {
            auto e = std::make_shared<HoverEvent>();
            e->action = static_cast<HoverEvent::Action>(
                u(static_cast<std::uint8_t>(HoverEvent::Action::other)));
            e->name = s();
            // May be null without failing the load, unlike an element of a list.
            e->text = node(depth + 1);
            e->id = s();
            e->count = int32(i());
            e->components = data(0);
            e->tag = maybe_s();
            e->entity_type = s();
            e->uuid = data(0);
            e->entity_name = node(depth + 1);
            e->data = data(0);
            st.hover = std::move(e);
        }
        return st;
    }

    // Fails on a number that doesn't fit instead of cutting it: 2147483647 passes, 2147483648
    // doesn't.
    std::int32_t int32(std::int64_t v) {
        if (v < INT32_MIN || v > INT32_MAX) return static_cast<std::int32_t>(fail());
        return static_cast<std::int32_t>(v);
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

// A null root gives 01 00, which load_state refuses.
std::string save_state(const Ptr& root) {
    Writer w;
    w.u(kFormat);
    w.node(root);
    return w.take();
}

std::variant<Ptr, StateError> load_state(std::string_view bytes) {
    Reader r(bytes);
    // Empty input ends here too, since the failed read gives 0.
    if (r.u() != kFormat) return StateError{};
    Ptr root = r.node(0);
    // Bytes left over after the root are an error, and so is a missing root.
    if (!r.ok() || !root || !r.at_end()) return StateError{};
    return root;
}

}  // namespace vorlet::component
