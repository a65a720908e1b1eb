// The reader of the component model from the value tree (read_component.h), shared by its
// parts: components, events (read_events.cpp) and kept data (read_kept_data.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/component.h"
#include "component/read/read_component.h"
#include "tree/tree.h"

namespace vorlet::component::detail {

// `s` with every malformed UTF-8 byte replaced by U+FFFD.
std::string clean_utf8(std::string_view s);

// Of a key repeated in a compound, the last occurrence counts, in its place.
void drop_repeated_keys(Data& compound);

// Strings, numbers and booleans: what text members take.
inline bool is_text(tree::Value v) {
    const tree::Kind k = v.kind();
    return k == tree::Kind::string || k == tree::Kind::number || k == tree::Kind::boolean;
}

// A number's value.
std::optional<double> real_of(tree::Value v);

// A number's value as an integer when it is one (JSON "5", "5.0", "1e3"; NBT's integer tags and
// integral floats), within [lo, hi].
std::optional<std::int64_t> integer_of(tree::Value v, std::int64_t lo, std::int64_t hi);

// Java's Integer.parseInt: an optional sign and decimal digits, within the int range.
std::optional<std::int32_t> parse_java_int(std::string_view s);

// The text of the value of member `key` of the compound that SNBT text `snbt` holds (a text
// the SNBT reader accepted), exactly as written; nullopt when it has no such member.
std::optional<std::string_view> snbt_member_text(std::string_view snbt, std::string_view key);

// Reads one tree into a model, without recursion: every component still to read is an item on
// a stack, with the slot it goes to; heights are summed up once all are read.
class Reader {
  public:
    ReadResult run(tree::Value root, std::size_t input_size);

    // --- for the parts ---

    // Schedules the component `value` (a list element already unwrapped) to be read into
    // `*slot`, one level below node `parent`.
    void read_later(tree::Value value, Ptr* slot, std::uint32_t parent) {
        todo_.push_back(Item{value, slot, parent});
    }
    // The value as kept data; fails the read when it nests too deep.
    Data data(tree::Value v);
    // Keeps a document parsed from a string inside the tree (old hover events) until the read
    // ends, as the items read from it point into it.
    const tree::Document& keep(tree::Document doc) {
        documents_.push_back(std::make_unique<tree::Document>(std::move(doc)));
        return *documents_.back();
    }
    // Fails the read.
    void fail(std::string_view message) {
        if (!error_) error_.emplace(message);
    }

    // Reads a click or hover event into `style` (the node `self`'s); false when the model
    // cannot hold it as it is, so that it is kept as data.
    bool click(tree::Value event, bool snake_case, TextStyle& style);
    bool hover(tree::Value event, bool snake_case, TextStyle& style, std::uint32_t self);

  private:
    // The SNBT text of an old hover event's "value": a string, or a component of plain text.
    static std::optional<std::string_view> old_value_text(tree::Value value);
    // That text parsed, when it is a compound; the document is kept.
    std::optional<tree::Value> parse_old_value(std::string_view snbt);

    static constexpr std::uint32_t no_parent = 0xFFFFFFFF;

    struct Item {
        tree::Value value;
        Ptr* slot;
        std::uint32_t parent;
    };
    struct Made {
        Component* node;
        std::uint32_t parent;
        std::uint16_t depth;
    };

    void build(const Item& item);
    // An object's members into `node` (the node `self`); its "extra", when it has one.
    std::optional<tree::Value> read_object(tree::Value object, Component& node, std::uint32_t self);
    Data data(tree::Value v, std::size_t depth);

    std::vector<Item> todo_;
    std::vector<Made> made_;
    // The later elements of each array level of the item being built, outermost first.
    std::vector<std::pair<tree::Value::iterator, tree::Value::iterator>> rests_;
    std::vector<std::unique_ptr<tree::Document>> documents_;
    std::optional<std::string> error_;
};

}  // namespace vorlet::component::detail
