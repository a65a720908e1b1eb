// NBT values as the game sends components over the network: one flat document per input, read
// in one pass, with a handle that answers like json::Value so one walk serves JSON and NBT.
// The SNBT reader (snbt.h) builds the same documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tree/flat_tree.h"
#include "tree/json.h"

namespace vorlet::nbt {

// The game refuses compounds and lists nested deeper than this; arrays hold numbers only and
// do not count.
inline constexpr std::size_t max_depth = 512;

// Tag type ids as they appear in the binary form.
enum class Tag : std::uint8_t {
    end,
    byte,
    short_,
    int_,
    long_,
    float_,
    double_,
    byte_array,
    string,
    list,
    compound,
    int_array,
    long_array,
};
inline constexpr std::uint8_t last_tag_id = static_cast<std::uint8_t>(Tag::long_array);

// The tag of the elements of byte_array, int_array or long_array.
constexpr Tag array_element(Tag array) {
    return array == Tag::byte_array ? Tag::byte : array == Tag::int_array ? Tag::int_ : Tag::long_;
}

// A reader failure: "<what> at byte N", N counted from 0.
struct Error {
    std::string message;

    std::string display() const { return "invalid NBT: " + message; }
    friend bool operator==(const Error&, const Error&) = default;
};

class Document;
namespace detail {
class Builder;
}

// A borrowed handle to one node of a Document; cheap to copy, valid while the Document lives.
// Kinds: the six numeric tags are numbers, lists and the three arrays are arrays, compounds
// are objects, strings (and compound keys) are strings; only a bare end tag is null.
class Value : public vorlet::detail::NodeHandle<Document, Value> {
  public:
    json::Kind kind() const;
    bool is(json::Kind k) const { return kind() == k; }
    Tag tag() const;

    // Numbers: whether the game reads the value as true, that is Java's byteValue() != 0
    // (a boolean read from NBT accepts any number). False for every other kind.
    bool as_bool() const;
    // Decoded text for strings; for numbers the text Java's String.valueOf gives their value
    // ("1", "-2.5", "1.0E10", "NaN"); empty otherwise.
    std::string_view as_string() const;

    // Elements of a list or array, or keys and values interleaved for a compound; begin() and
    // end() walk them.
    std::size_t size() const;
    // Member lookup by exact bytes; a repeated key answers with its last occurrence.
    std::optional<Value> find(std::string_view key) const;
    // The game writes the elements of a list of mixed types as compounds with the single key
    // "" and reads such a compound back as its value: this returns that value, or the handle
    // itself for anything else. Applied once, to list elements only, by the walk.
    Value unwrap() const;

  private:
    friend class Document;
    friend class NodeHandle;
    Value(const Document* doc, std::size_t index) : NodeHandle(doc, index) {}
};

// One tag tree held as a flat pre-order node list. Text that needed no decoding (most strings,
// and numbers that SNBT spells as Java prints them) points into the input, so the input must
// outlive the Document; the rest lives in the Document's own arena.
class Document {
  public:
    Value root() const { return {this, 0}; }

  private:
    friend class Value;
    friend class vorlet::detail::NodeHandle<Document, Value>;
    friend class detail::Builder;

    struct Node {
        // Strings and numbers: a byte range of their text (in the arena when in_arena, else in
        // the input). Containers: `offset` is the index one past the node's last descendant,
        // `length` the number of direct children.
        std::size_t offset = 0;
        std::size_t length = 0;
        json::Kind kind = json::Kind::null;
        Tag tag = Tag::end;
        bool in_arena = false;
        bool truthy = false;
        // A compound that looks like a wrapper but is an element of its own: the game wraps such
        // an element of a mixed list, so reading the list gives back the compound itself.
        bool literal = false;
    };

    std::string_view input_;
    std::string arena_;
    std::vector<Node> nodes_;

    bool is_container(std::size_t index) const {
        const json::Kind k = nodes_[index].kind;
        return k == json::Kind::array || k == json::Kind::object;
    }
    std::size_t next(std::size_t index) const {
        return is_container(index) ? nodes_[index].offset : index + 1;
    }
};

// Reads one network tag: a type byte and its payload, with no root name, big-endian, strings
// in Java's modified UTF-8. The whole input must be that one tag.
std::variant<Document, Error> read(std::string_view bytes);

namespace detail {

// Appends nodes in pre-order; both readers make their documents through it, so a value reads
// the same from binary and from text.
class Builder {
  public:
    Builder(Document& doc, std::string_view input, std::size_t expected_nodes)
        : doc_(doc), nodes_(doc.nodes_) {
        doc.input_ = input;
        nodes_.reserve(expected_nodes);
    }

    std::string& arena() { return doc_.arena_; }
    std::size_t arena_size() const { return doc_.arena_.size(); }

    void string_in_input(std::size_t offset, std::size_t length) {
        push(json::Kind::string, Tag::string, offset, length, false, false);
    }
    // The arena bytes appended since `start`.
    void string_in_arena(std::size_t start) {
        push(json::Kind::string, Tag::string, start, doc_.arena_.size() - start, true, false);
    }
    void end_tag() { push(json::Kind::null, Tag::end, 0, 0, false, false); }

    // Byte, short, int or long, the value already in the tag's range; float or double, a float
    // value already rounded to float. When the input at `spelled_at` begins with the value's
    // text, the node points there rather than into the arena.
    void integer(Tag tag, std::int64_t value, std::optional<std::size_t> spelled_at = {});
    void floating(Tag tag, double value, std::optional<std::size_t> spelled_at = {});

    // Opens a list, array or compound; close() with its index and count of direct children.
    std::size_t open(Tag tag) {
        const json::Kind kind = tag == Tag::compound ? json::Kind::object : json::Kind::array;
        push(kind, tag, 0, 0, false, false);
        return nodes_.size() - 1;
    }
    void close(std::size_t index, std::size_t children) {
        nodes_[index].offset = nodes_.size();
        nodes_[index].length = children;
        if (nodes_[index].tag == Tag::list) keep_literal_wrappers(index);
    }

  private:
    // Marks the wrapper-like compounds of a mixed list as elements of their own.
    void keep_literal_wrappers(std::size_t list);

    void push(json::Kind kind, Tag tag, std::size_t offset, std::size_t length, bool in_arena,
              bool truthy) {
        nodes_.push_back({offset, length, kind, tag, in_arena, truthy});
    }
    void number(Tag tag, std::string_view text, std::optional<std::size_t> spelled_at, bool truthy);

    Document& doc_;
    std::vector<Document::Node>& nodes_;
};

}  // namespace detail
}  // namespace vorlet::nbt
