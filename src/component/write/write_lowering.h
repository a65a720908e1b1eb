// The one walk of the component writers: lowers a component, for a release, into the value
// events of write_sinks.h. Every rule of what a release reads lives here and asks the features
// table; the sinks only spell the events. The walk keeps its own stack (a few entries per
// level of the tree), so deep trees do not reach the C stack.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "component/component.h"
#include "component/data.h"
#include "component/version.h"
#include "component/write/write_component.h"
#include "component/write/write_members.h"
#include "component/write/write_rules.h"
#include "component/write/write_sinks.h"
#include "write/writers.h"

namespace vorlet::component::detail {

// A stack of trivially copyable entries that starts in place, so that writing a small tree
// allocates nothing for the walk.
template <class T, std::size_t N>
class SmallStack {
  public:
    SmallStack() = default;
    SmallStack(const SmallStack&) = delete;
    SmallStack& operator=(const SmallStack&) = delete;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T& back() { return data_[size_ - 1]; }
    void pop_back() { --size_; }
    [[gnu::always_inline]] void push_back(const T& v) {
        if (size_ == capacity_) [[unlikely]]
            grow();
        data_[size_++] = v;
    }
    // Puts `v` at index `at`, moving what was there and above up by one.
    void insert(std::size_t at, const T& v) {
        push_back(v);
        std::rotate(data_ + at, data_ + size_ - 1, data_ + size_);
    }

  private:
    [[gnu::noinline]] void grow() {
        auto bigger = std::make_unique<T[]>(capacity_ * 2);
        std::copy(data_, data_ + size_, bigger.get());
        heap_ = std::move(bigger);
        data_ = heap_.get();
        capacity_ *= 2;
    }

    T in_place_[N];
    std::unique_ptr<T[]> heap_;
    T* data_ = in_place_;
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

template <class Sink>
class Lowering {
  public:
    Lowering(Sink& sink, Version version, Form form)
        : sink_(sink), version_(version), nbt_(form == Form::nbt) {
        for (std::size_t f = 0; f < has_.size(); ++f) has_[f] = reads(version, Feature(f));
    }

    // The whole tree, as a value.
    void component(const Component& c) {
        write(c, Place::full, false);
        run();
    }

    // Kept data, as a value.
    void data(const Data& root) {
        const std::size_t bottom = data_stack_.size();
        open_data(root, false);
        while (data_stack_.size() > bottom) {
            DataFrame& f = data_stack_.back();
            if (f.next == f.value->items.size()) {
                close_data(f);
                data_stack_.pop_back();
                continue;
            }
            const std::size_t i = f.next++;
            const Data& item = f.value->items[i];
            if (f.mode == DataMode::array) {
                sink_.integer(f.element, item.integer);
                continue;
            }
            if (nbt_ && item.is(Data::Type::null)) continue;
            if (f.mode == DataMode::compound) sink_.key(f.value->keys[i]);
            const bool wrap = f.mode == DataMode::wrapped_list &&
                              (!item.is(Data::Type::compound) || is_wrapper_like(item));
            if (wrap) {
                sink_.begin_object();
                sink_.plain_key("");
            }
            open_data(item, wrap);  // may grow the stack: `f` is not used after this
        }
    }

  private:
    // What is left to do, innermost on top: write a component, write the members of one from
    // a member on, close an object, write the rest of a list.
    enum class Op : std::uint8_t { write, resume, end_object, items };
    // Where a component stands: anywhere, or as an argument of "with" (which may be a plain
    // value).
    enum class Place : std::uint8_t { full, argument };
    enum class Shape : std::uint8_t { literal, bare, object };

    struct Task {
        Op op;
        Place place;
        bool wrap;            // items: the elements that are not compounds go inside {"": x}
        bool array;           // items: the list is an int, byte or long array
        std::uint8_t member;  // resume: the next member to write
        const Component* node;
        const Ptr* next;  // items: the elements still to write
        const Ptr* end;
    };

    // array: a kept array, its elements integers of one tag; json_array: a list of JSON numbers
    // or booleans that the NBT forms write as an array, each element converted on its way.
    enum class DataMode : std::uint8_t { compound, list, wrapped_list, array, json_array };
    struct DataFrame {
        const Data* value;
        std::size_t next;
        DataMode mode;
        nbt::Tag element;    // array: the elements' tag
        bool close_wrapper;  // a {"": x} wrapper ends with the value
    };

    bool has(Feature f) const { return has_[static_cast<std::size_t>(f)]; }

    void run() {
        while (!stack_.empty()) {
            const Task t = stack_.back();
            stack_.pop_back();
            switch (t.op) {
                case Op::write:
                    write(*t.node, t.place, false);
                    break;
                case Op::resume:
                    resume(*t.node, t.member);
                    break;
                case Op::end_object:
                    sink_.end_object();
                    break;
                case Op::items:
                    next_items(t);
                    break;
            }
        }
    }

    void push(Op op, const Component* node = nullptr) {
        stack_.push_back({op, Place::full, false, false, 0, node, nullptr, nullptr});
    }

    // ---- Components ----

    static bool has_members(const Data& d) { return d.is(Data::Type::compound) && d.size() > 0; }

    // A component whose whole content is a string: text, or an object where the release has
    // none, with nothing else this release would write.
    bool is_plain(const Component& c) const {
        const bool text =
            c.kind == Kind::text || (c.kind == Kind::object && !has(Feature::objects));
        return text && c.children.empty() && !has_members(c.unknown) && !writes(c.style);
    }

    // Whether the style writes a member: what this release lacks and invalid events do not.
    bool writes(const TextStyle& s) const {
        if (s.empty()) return false;
        for (const std::optional<bool>& flag : s.flags) {
            if (flag) return true;
        }
        return s.color || s.insertion || (s.shadow_color && has(Feature::shadow_colors)) ||
               (s.font && has(Feature::fonts)) || (s.click && writes(*s.click)) ||
               (s.hover && writes(*s.hover));
    }
    template <class Event>
    bool writes(const Event& e) const {
        if constexpr (std::is_same_v<Event, HoverEvent>) {
            if (in_tooltip_) return false;
        }
        // An action the model does not know goes back as read where the release ignores what
        // it does not know; from 1.20.3 it would make the game refuse the whole component.
        if (e.action == Event::Action::other) {
            return !has(Feature::strict_events) && !e.data.is(Data::Type::null);
        }
        return valid(e);
    }

    Shape shape(const Component& c, Place place) const {
        if (!is_plain(c)) return Shape::object;
        if (place == Place::argument && has(Feature::plain_arguments) && c.kind == Kind::text &&
            !c.literal.is(Data::Type::null) && !c.literal.is(Data::Type::string)) {
            return Shape::literal;
        }
        return has(Feature::bare_strings) ? Shape::bare : Shape::object;
    }

    // The tag of a component's value in the NBT forms.
    nbt::Tag tag_of(const Component& c, Place place) const {
        switch (shape(c, place)) {
            case Shape::literal:
                return nbt_tag_of(c.literal);
            case Shape::bare:
                return nbt::Tag::string;
            case Shape::object:
                break;
        }
        return nbt::Tag::compound;
    }

    // Writes a component whole when it is a plain value; an object is opened and its members
    // written up to the first that holds a component, the rest left on the stack. `wrap` puts
    // a plain value inside {"": x}.
    void write(const Component& c, Place place, bool wrap) {
        const Shape s = shape(c, place);
        if (s == Shape::object) {
            sink_.begin_object();
            resume(c, 0);
            return;
        }
        if (wrap) {
            sink_.begin_object();
            sink_.plain_key("");
        }
        if (s == Shape::literal) {
            data(c.literal);
        } else if (c.kind == Kind::text) {
            sink_.string(c.content);
        } else {
            sink_.string(object_description(c));
        }
        if (wrap) sink_.end_object();
    }

    // Writes the members from `from` on, in the order of the members table; one that holds a
    // component leaves the rest for later. A component resumes after a contents member, or
    // after its style.
    void resume(const Component& c, std::size_t from) {
        constexpr auto first_style = static_cast<std::size_t>(Slot::color);
        if (from == 0 && c.kind == Kind::text) {
            string_member(Slot::text, c.content);
            from = first_style;
        }
        if (from < first_style) {
            SlotSet left = slots_of_kind[static_cast<std::size_t>(c.kind)] & (~SlotSet{0} << from) &
                           ~(~SlotSet{0} << first_style);
            while (left != 0) {
                const auto m = static_cast<std::size_t>(std::countr_zero(left));
                left &= left - 1;
                const std::size_t before = stack_.size();
                contents(c, static_cast<Slot>(m));
                if (stack_.size() != before) return continue_at(before, c, m + 1);
            }
            from = first_style;
        }
        if (from == first_style && !c.style.empty()) {
            const std::size_t before = stack_.size();
            style(c.style);
            if (stack_.size() != before) {
                return continue_at(before, c, static_cast<std::size_t>(Slot::unknown));
            }
        }
        if (has_members(c.unknown)) unknown(c.unknown);
        if (!c.children.empty()) {
            push(Op::end_object);
            key(Slot::extra);
            open_items(c.children, Place::full);
            return;
        }
        sink_.end_object();
    }

    // Leaves the members from `m` on below what was pushed since `before`.
    void continue_at(std::size_t before, const Component& c, std::size_t m) {
        stack_.insert(before, Task{Op::resume, Place::full, false, false,
                                   static_cast<std::uint8_t>(m), &c, nullptr, nullptr});
    }

    // Opens a list of components, to be written element by element. In the NBT forms a list
    // whose elements differ in tag holds compounds, the others wrapped as {"": x}; arguments
    // that are all ints, bytes or longs make an array.
    void open_items(const std::vector<Ptr>& list, Place place) {
        Task t{Op::items, place, false, false, 0, nullptr, list.data(), list.data() + list.size()};
        for (std::size_t k = 0; k < 2 && k < list.size(); ++k) prefetch(*list[k]);
        nbt::Tag element = nbt::Tag::compound;
        if (nbt_) {
            element = tag_of(*list.front(), place);
            for (const Ptr& e : list) t.wrap = t.wrap || tag_of(*e, place) != element;
            if (t.wrap) element = nbt::Tag::compound;
        }
        if (!t.wrap && (element == nbt::Tag::byte || element == nbt::Tag::int_ ||
                        element == nbt::Tag::long_)) {
            t.array = true;
            sink_.begin_array(array_of(element), list.size());
        } else {
            sink_.begin_list(element, list.size());
        }
        stack_.push_back(t);
    }

    // Writes the elements of a list that are plain values, up to the first object, which
    // leaves the rest of the list below its members.
    void next_items(Task t) {
        while (t.next != t.end) {
            if (t.end - t.next > 2) prefetch(*t.next[2]);
            const Component& e = **t.next++;
            if (shape(e, t.place) == Shape::object) {
                stack_.push_back(t);
                sink_.begin_object();
                resume(e, 0);
                return;
            }
            write(e, t.place, t.wrap);
        }
        t.array ? sink_.end_array() : sink_.end_list();
    }

    // Siblings lie apart in memory: the next one's fields are fetched while this one is
    // written. The lines a writer reads first: kind and text, style, children and kept members.
    static void prefetch(const Component& c) {
        __builtin_prefetch(&c.kind);
        __builtin_prefetch(&c.style);
        __builtin_prefetch(&c.style.click);
        __builtin_prefetch(&c.children);
    }

    void key(Slot m) { sink_.plain_key(key_of(m)); }
    void boolean(bool on) {
        if (nbt_) {
            sink_.integer(nbt::Tag::byte, on ? 1 : 0);
        } else {
            sink_.boolean(on);
        }
    }
    void string_member(Slot m, std::string_view s) {
        key(m);
        sink_.string(s);
    }

    // One member of the contents.
    void contents(const Component& c, Slot m) {
        const bool object = c.kind == Kind::object && has(Feature::objects);
        switch (m) {
            case Slot::text:
                if (c.kind == Kind::text) string_member(m, c.content);
                if (c.kind == Kind::object && !object) string_member(m, object_description(c));
                return;
            case Slot::translate:
                if (c.kind == Kind::translatable) string_member(m, c.key);
                return;
            case Slot::fallback:
                if (c.kind == Kind::translatable && c.fallback) string_member(m, *c.fallback);
                return;
            case Slot::with:
                if (c.kind == Kind::translatable && !c.args.empty()) {
                    key(m);
                    open_items(c.args, Place::argument);
                }
                return;
            case Slot::keybind:
                if (c.kind == Kind::keybind) string_member(m, c.key);
                return;
            case Slot::score:
                if (c.kind == Kind::score) {
                    key(m);
                    sink_.begin_object();
                    sink_.plain_key("name");
                    sink_.string(c.name);
                    sink_.plain_key("objective");
                    sink_.string(c.objective);
                    if (c.score_value) {
                        sink_.plain_key("value");
                        sink_.string(*c.score_value);
                    }
                    sink_.end_object();
                }
                return;
            case Slot::selector:
                if (c.kind == Kind::selector) string_member(m, c.pattern);
                return;
            case Slot::nbt:
                if (c.kind == Kind::nbt) string_member(m, c.path);
                return;
            case Slot::interpret:
                if (c.kind == Kind::nbt && c.interpret) {
                    key(m);
                    boolean(true);
                }
                return;
            case Slot::nbt_source:
                if (c.kind == Kind::nbt) {
                    sink_.plain_key(key_of(m, c.source == NbtSource::block    ? 0
                                              : c.source == NbtSource::entity ? 1
                                                                              : 2));
                    sink_.string(c.source_value);
                }
                return;
            case Slot::source:
                if (c.kind == Kind::nbt && c.source_named) {
                    string_member(m, c.source == NbtSource::block    ? "block"
                                     : c.source == NbtSource::entity ? "entity"
                                                                     : "storage");
                }
                return;
            case Slot::separator:
                if ((c.kind == Kind::selector || c.kind == Kind::nbt) && c.separator) {
                    key(m);
                    push(Op::write, c.separator.get());
                }
                return;
            case Slot::atlas:
                if (object && c.object == ObjectKind::atlas && !c.atlas.empty()) {
                    string_member(m, c.atlas);
                }
                return;
            case Slot::sprite:
                if (object && c.object == ObjectKind::atlas) string_member(m, c.sprite);
                return;
            case Slot::player:
                if (object && c.object == ObjectKind::player) {
                    key(m);
                    if (c.player.is(Data::Type::null)) {
                        // A profile with nothing known is still a profile.
                        sink_.begin_object();
                        sink_.end_object();
                    } else {
                        data(c.player);
                    }
                }
                return;
            case Slot::hat:
                if (object && c.object == ObjectKind::player && !c.hat) {
                    key(m);
                    boolean(false);
                }
                return;
            default:
                return;
        }
    }

    // The style's members, in the order of the members table.
    void style(const TextStyle& s) {
        static_assert(static_cast<int>(Slot::shadow_color) == static_cast<int>(Slot::color) + 1 &&
                      static_cast<int>(Slot::first_decoration) ==
                          static_cast<int>(Slot::shadow_color) + 1 &&
                      static_cast<int>(Slot::insertion) == static_cast<int>(Slot::font) + 1 &&
                      static_cast<int>(Slot::click) == static_cast<int>(Slot::insertion) + 1 &&
                      static_cast<int>(Slot::hover) == static_cast<int>(Slot::click) + 1);
        if (s.color) color(*s.color);
        if (s.shadow_color && has(Feature::shadow_colors)) {
            key(Slot::shadow_color);
            sink_.integer(nbt::Tag::int_, static_cast<std::int32_t>(*s.shadow_color));
        }
        for (std::size_t d = 0; d < decorations.size(); ++d) {
            if (const std::optional<bool>& flag = s.flags[d]) {
                sink_.plain_key(name_of(decoration_member(d)));
                boolean(*flag);
            }
        }
        if (s.font && has(Feature::fonts)) string_member(Slot::font, *s.font);
        if (s.insertion) string_member(Slot::insertion, *s.insertion);
        if (s.click) click(*s.click);
        if (s.hover) hover(*s.hover);
    }

    void color(const TextColor& color) {
        key(Slot::color);
        if (color.is_named()) {
            sink_.plain_string(color.named_color().name());
        } else if (has(Feature::rgb_colors)) {
            const Rgb rgb = color.rgb();
            char hex[7] = {'#'};
            const std::uint8_t channels[3] = {rgb.r, rgb.g, rgb.b};
            for (std::size_t k = 0; k < 3; ++k) {
                hex[1 + 2 * k] = hex_digit(channels[k] >> 4, HexCase::upper);
                hex[2 + 2 * k] = hex_digit(channels[k], HexCase::upper);
            }
            sink_.plain_string({hex, sizeof hex});
        } else {
            sink_.plain_string(nearest_named(color.rgb()).name());
        }
    }

    // Kept members, after the model's own; one that would repeat or contradict a member the
    // model writes is left out.
    void unknown(const Data& members) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (is_written_key(members.keys[i])) continue;
            if (nbt_ && members.items[i].is(Data::Type::null)) continue;
            sink_.key(members.keys[i]);
            data(members.items[i]);
        }
    }

    // ---- Events ----

    std::string_view event_key(Slot m) const {
        return key_of(m, has(Feature::snake_case_events) ? 1 : 0);
    }

    // An event of an action the model does not know, as read.
    void unknown_event(Slot m, const Data& event) {
        sink_.plain_key(event_key(m));
        data(event);
    }

    bool valid(const ClickEvent& e) const {
        const bool checked = has(Feature::snake_case_events);
        switch (e.action) {
            case ClickEvent::Action::open_url:
                return !checked || is_untrusted_url(e.value);
            case ClickEvent::Action::open_file:
                return false;  // never accepted from a server: old releases drop it, new refuse
            case ClickEvent::Action::run_command:
            case ClickEvent::Action::suggest_command:
                return !checked || is_chat_string(e.value);
            case ClickEvent::Action::change_page:
                return !checked || e.page >= 1;
            case ClickEvent::Action::copy_to_clipboard:
                return true;
            case ClickEvent::Action::show_dialog:
                return has(Feature::dialog_events) &&
                       (!e.data.is(Data::Type::null) || is_resource_location(e.value));
            case ClickEvent::Action::custom:
                return has(Feature::dialog_events) && is_resource_location(e.value);
            case ClickEvent::Action::other:
                break;
        }
        return false;
    }

    void click(const ClickEvent& e) {
        if (!writes(e)) return;
        if (e.action == ClickEvent::Action::other) return unknown_event(Slot::click, e.data);
        sink_.plain_key(event_key(Slot::click));
        sink_.begin_object();
        sink_.plain_key("action");
        sink_.plain_string(click_action_names[static_cast<std::size_t>(e.action)]);
        if (!has(Feature::snake_case_events)) {
            sink_.plain_key("value");
            if (e.action == ClickEvent::Action::change_page) {
                sink_.string(std::to_string(e.page));
            } else {
                sink_.string(e.value);
            }
            sink_.end_object();
            return;
        }
        switch (e.action) {
            case ClickEvent::Action::open_url:
                sink_.plain_key("url");
                sink_.string(e.value);
                break;
            case ClickEvent::Action::run_command:
            case ClickEvent::Action::suggest_command:
                sink_.plain_key("command");
                sink_.string(e.value);
                break;
            case ClickEvent::Action::change_page:
                sink_.plain_key("page");
                sink_.integer(nbt::Tag::int_, e.page);
                break;
            case ClickEvent::Action::show_dialog:
                sink_.plain_key("dialog");
                if (e.data.is(Data::Type::null)) {
                    sink_.string(e.value);
                } else {
                    data(e.data);
                }
                break;
            case ClickEvent::Action::custom:
                sink_.plain_key("id");
                sink_.string(e.value);
                if (!e.data.is(Data::Type::null)) {
                    sink_.plain_key("payload");
                    data(e.data);
                }
                break;
            default:
                sink_.plain_key("value");
                sink_.string(e.value);
                break;
        }
        sink_.end_object();
    }

    bool valid(const HoverEvent& h) const {
        const bool strict = has(Feature::strict_events);
        switch (h.action) {
            case HoverEvent::Action::show_text:
                return h.text != nullptr;
            case HoverEvent::Action::show_item:
                if (h.id.empty() || (strict && !is_resource_location(h.id))) return false;
                return !has(Feature::item_components) ||
                       (!is_air(h.id) && h.count >= 1 && h.count <= 99);
            case HoverEvent::Action::show_entity:
                return !h.entity_type.empty() && parse_uuid(h.uuid) &&
                       (!strict || is_resource_location(h.entity_type));
            case HoverEvent::Action::other:
                break;
        }
        return false;
    }

    void hover(const HoverEvent& h) {
        if (!writes(h)) return;
        if (h.action == HoverEvent::Action::other) return unknown_event(Slot::hover, h.data);
        const bool snake = has(Feature::snake_case_events);
        const bool contents = has(Feature::hover_contents) && !snake;
        sink_.plain_key(event_key(Slot::hover));
        sink_.begin_object();
        sink_.plain_key("action");
        sink_.plain_string(hover_action_names[static_cast<std::size_t>(h.action)]);
        if (!has(Feature::hover_contents)) {
            // Before 1.16 every hover holds a component in "value": items and entities as the
            // SNBT text the client parses.
            sink_.plain_key("value");
            if (h.action == HoverEvent::Action::show_text) {
                push(Op::end_object);
                push(Op::write, h.text.get());
                return;
            }
            sink_.string(h.action == HoverEvent::Action::show_item ? old_item(h) : old_entity(h));
            sink_.end_object();
            return;
        }
        switch (h.action) {
            case HoverEvent::Action::show_text:
                sink_.plain_key(contents ? "contents" : "value");
                push(Op::end_object);
                push(Op::write, h.text.get());
                return;
            case HoverEvent::Action::show_item:
                if (contents) {
                    sink_.plain_key("contents");
                    sink_.begin_object();
                }
                sink_.plain_key("id");
                sink_.string(h.id);
                if (h.count != 1) {
                    sink_.plain_key("count");
                    sink_.integer(nbt::Tag::int_, h.count);
                }
                if (has(Feature::item_components)) {
                    if (has_members(h.components)) {
                        sink_.plain_key("components");
                        data(h.components);
                    }
                } else if (h.tag && is_compound_snbt(*h.tag)) {
                    sink_.plain_key("tag");
                    sink_.string(*h.tag);
                }
                if (contents) sink_.end_object();
                break;
            case HoverEvent::Action::show_entity: {
                const Uuid uuid = *parse_uuid(h.uuid);
                if (contents) {
                    sink_.plain_key("contents");
                    sink_.begin_object();
                    sink_.plain_key("type");
                    sink_.string(h.entity_type);
                    sink_.plain_key("id");
                    write_uuid(uuid);
                } else {
                    sink_.plain_key("id");
                    sink_.string(h.entity_type);
                    sink_.plain_key("uuid");
                    write_uuid(uuid);
                }
                if (h.entity_name) {
                    sink_.plain_key("name");
                    push(Op::end_object);
                    if (contents) push(Op::end_object);
                    push(Op::write, h.entity_name.get());
                    return;
                }
                if (contents) sink_.end_object();
                break;
            }
            case HoverEvent::Action::other:
                break;
        }
        sink_.end_object();
    }

    // Four ints from 1.20.3, which also reads the hyphenated text: a UUID read as text stays
    // text (hyphenated, when it was 32 plain digits), so that it reads back as it was. Older
    // releases read text only.
    void write_uuid(const Uuid& u) {
        if (u.read_as_text || !has(Feature::uuid_int_arrays)) {
            if (u.text.empty()) {
                sink_.string(uuid_text(u));
            } else {
                sink_.string(u.text);
            }
            return;
        }
        if (nbt_) {
            sink_.begin_array(nbt::Tag::int_array, 4);
        } else {
            sink_.begin_list(nbt::Tag::int_, 4);
        }
        for (std::int32_t w : u.words) sink_.integer(nbt::Tag::int_, w);
        nbt_ ? sink_.end_array() : sink_.end_list();
    }

    // The item as the SNBT of an item stack before 1.16: {id:"…",Count:1b,tag:{…}}.
    std::string old_item(const HoverEvent& h) const {
        std::string s = "{id:";
        append_snbt_string(s, h.id);
        s += ",Count:";
        append_integer(s, std::clamp(h.count, -128, 127));
        s += 'b';
        if (h.tag && is_compound_snbt(*h.tag)) {
            s += ",tag:";
            s += *h.tag;
        }
        s += '}';
        return s;
    }

    // The entity as the SNBT before 1.16: {type:"…",id:"<uuid>",name:"<the name's JSON>"}.
    // The name is escaped once more at every level: written without hover events (a tooltip
    // cannot be hovered), names never hold names, and the text stays linear in the tree.
    std::string old_entity(const HoverEvent& h) const {
        const Uuid uuid = *parse_uuid(h.uuid);
        std::string s = "{type:";
        append_snbt_string(s, h.entity_type);
        s += ",id:";
        append_snbt_string(s, uuid.text.empty() ? uuid_text(uuid) : std::string(uuid.text));
        if (h.entity_name) {
            std::string name;
            {
                JsonSink sink(name);  // the text has its size once the sink is gone
                Lowering<JsonSink> inner(sink, version_, Form::json);
                inner.in_tooltip_ = true;
                inner.component(*h.entity_name);
            }
            s += ",name:";
            append_snbt_string(s, name);
        }
        s += '}';
        return s;
    }

    // ---- Kept data ----

    static bool is_wrapper_like(const Data& d) {
        return d.is(Data::Type::compound) && d.size() == 1 && d.keys[0].empty();
    }

    void scalar(const Data& d) {
        using T = Data::Type;
        switch (d.type) {
            case T::null:
                sink_.null();
                return;
            case T::boolean:
                boolean(d.flag);
                return;
            case T::byte:
            case T::short_:
            case T::int_:
            case T::long_:
                sink_.integer(nbt_tag_of(d), d.integer);
                return;
            case T::float_:
            case T::double_:
                sink_.floating(nbt_tag_of(d), d.real);
                return;
            case T::number:
                if (nbt_) {
                    const NbtNumber n = nbt_number(d.text);
                    if (n.tag == nbt::Tag::float_ || n.tag == nbt::Tag::double_) {
                        sink_.floating(n.tag, n.real);
                    } else {
                        sink_.integer(n.tag, n.integer);
                    }
                } else {
                    sink_.number(d.text);
                }
                return;
            case T::string:
                sink_.string(d.text);
                return;
            default:
                return;
        }
    }

    // Writes a scalar, or opens a container for the loop of data() to fill.
    void open_data(const Data& d, bool wrapped) {
        using T = Data::Type;
        DataFrame f{&d, 0, DataMode::list, nbt::Tag::end, wrapped};
        switch (d.type) {
            case T::compound:
                f.mode = DataMode::compound;
                sink_.begin_object();
                break;
            case T::list:
                open_list(f);
                break;
            case T::byte_array:
            case T::int_array:
            case T::long_array:
                f.mode = DataMode::array;
                f.element = nbt::array_element(nbt_tag_of(d));
                if (nbt_) {
                    sink_.begin_array(nbt_tag_of(d), d.size());
                } else {
                    sink_.begin_list(f.element, d.size());
                }
                break;
            default:
                scalar(d);
                if (wrapped) sink_.end_object();
                return;
        }
        data_stack_.push_back(f);
    }

    // A kept list. In the NBT forms its nulls are left out, a list whose elements differ in tag
    // is wrapped as the game wraps one, and JSON's numbers and booleans, converted, make an
    // array when they are all ints, bytes or longs, as the game converts a JSON list.
    void open_list(DataFrame& f) {
        const Data& d = *f.value;
        if (!nbt_) {
            sink_.begin_list(nbt::Tag::end, d.size());
            return;
        }
        std::size_t count = 0;
        for (const Data& e : d.items) count += e.is(Data::Type::null) ? 0 : 1;
        if (const nbt::Tag element = json_array_element(d); element != nbt::Tag::end) {
            f.mode = DataMode::json_array;
            sink_.begin_array(array_of(element), count);
            return;
        }
        nbt::Tag element = nbt::Tag::end;
        bool mixed = false;
        for (const Data& e : d.items) {
            const nbt::Tag t = nbt_tag_of(e);
            if (t == nbt::Tag::end) continue;
            if (element == nbt::Tag::end) element = t;
            mixed = mixed || t != element;
        }
        if (mixed) {
            f.mode = DataMode::wrapped_list;
            element = nbt::Tag::compound;
        }
        sink_.begin_list(element, count);
    }

    void close_data(const DataFrame& f) {
        switch (f.mode) {
            case DataMode::compound:
                sink_.end_object();
                break;
            case DataMode::list:
            case DataMode::wrapped_list:
                sink_.end_list();
                break;
            case DataMode::array:
                nbt_ ? sink_.end_array() : sink_.end_list();
                break;
            case DataMode::json_array:
                sink_.end_array();
                break;
        }
        if (f.close_wrapper) sink_.end_object();
    }

    template <class>
    friend class Lowering;

    Sink& sink_;
    Version version_;
    bool nbt_;
    bool in_tooltip_ = false;  // an old entity's name: no hover events
    std::array<bool, static_cast<std::size_t>(Feature::count)> has_{};
    SmallStack<Task, 48> stack_;
    SmallStack<DataFrame, 16> data_stack_;
};

}  // namespace vorlet::component::detail
