// The value tree that every reader of components fills (JSON, NBT, SNBT and the bindings'
// decoded objects) and every walk reads: one flat pre-order node list per document, where a
// node's children follow it, with one builder that fills it and one handle that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlet::tree {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// NBT's tag type ids as they appear in the binary form. Sources without tags (JSON, decoded
// objects) leave `end` on all but strings; only NBT's readers and printers look at tags.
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

// How a source writes list elements as compounds with the single key "" (wrappers), which
// stand for that key's value. Applied once, to the elements of lists only.
enum class Wrappers : std::uint8_t {
    // JSON: {"": v} is an object like any other.
    kept,
    // The game's NBT: it wraps the elements of a list of mixed types, and a compound that
    // looks like a wrapper besides, so every wrapper-like element stands for its value except
    // those of a list whose elements differ in tag (only SNBT can write one), which are
    // elements of their own.
    game,
    // Objects decoded by NBT libraries: every wrapper-like list element stands for its value.
    unwrapped,
};

class Document;
class Builder;

// A borrowed handle to one node of a Document; cheap to copy, valid while the Document lives.
// Kinds: NBT's six numeric tags are numbers, its lists and arrays are arrays, its compounds
// objects; only a bare end tag is null. An object's children are its keys and values
// interleaved.
class Value {
  public:
    Kind kind() const;
    bool is(Kind k) const { return kind() == k; }
    Tag tag() const;

    // JSON and decoded booleans: their value. NBT and decoded numbers: whether the game reads
    // them as true, Java's byteValue() != 0. False for anything else.
    bool as_bool() const;
    // The value a decoration member takes from this node, if it takes one: booleans, and
    // numbers from NBT, decoded objects and JSON read as the game reads it (json::game).
    std::optional<bool> flag() const;
    // Strings: their decoded text. Numbers: the text they stand for (JSON's literal digits,
    // Java's String.valueOf for NBT, repr for decoded objects). Empty for anything else.
    std::string_view as_string() const;
    // The text the game shows for a scalar: as_string(), and "true" or "false" for a boolean.
    std::string_view text() const;

    // Forward iteration over the direct children; a scalar has none.
    class iterator {
      public:
        Value operator*() const { return Value(doc_, index_); }
        iterator& operator++();
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        friend class Value;
        iterator(const Document* doc, std::size_t index) : doc_(doc), index_(index) {}
        const Document* doc_;
        std::size_t index_;
    };
    iterator begin() const { return {doc_, index_ + 1}; }
    iterator end() const;

    // Direct children (keys and values both, for an object).
    std::size_t size() const;
    // Member lookup by exact bytes; a repeated key answers with its last occurrence.
    std::optional<Value> find(std::string_view key) const;
    // A list element that is a wrapper (see Wrappers) stands for its value: this returns that
    // value, or the handle itself for anything else.
    Value unwrapped() const;

  private:
    friend class Document;
    Value(const Document* doc, std::size_t index) : doc_(doc), index_(index) {}
    const Document* doc_;
    std::size_t index_;
};

// One tree held as a flat pre-order node list. Text that needed no decoding points into the
// input (or, for decoded objects, into the objects), which must outlive the Document; the rest
// lives in the Document's own arena, whose blocks never move.
class Document {
  public:
    Value root() const { return {this, 0}; }

  private:
    friend class Value;
    friend class Builder;

    enum Bits : std::uint8_t {
        truthy = 1,
        has_flag = 2,
        wrapper = 4,  // a list element standing for its value
    };

    struct Node {
        // Strings and numbers: their text. Containers: `size` is the index one past the
        // node's last descendant.
        const char* text;
        std::size_t size;
        Kind kind;
        Tag tag;
        std::uint8_t bits;
    };

    bool is_container(std::size_t index) const {
        const Kind k = nodes_[index].kind;
        return k == Kind::array || k == Kind::object;
    }
    std::size_t next(std::size_t index) const {
        return is_container(index) ? nodes_[index].size : index + 1;
    }

    std::vector<Node> nodes_;
    std::vector<std::unique_ptr<char[]>> arena_;
};

// Appends nodes in pre-order: every reader makes its documents through it, so a value reads the
// same from any source. Containers are opened, filled and closed; scalars are pushed.
class Builder {
  public:
    Builder(Document& doc, Wrappers wrappers, std::size_t expected_nodes)
        : doc_(doc), nodes_(doc.nodes_), wrappers_(wrappers) {
        nodes_.reserve(expected_nodes);
    }

    // JSON's null, NBT's bare end tag, None.
    void null() { push(nullptr, 0, Kind::null, Tag::end, 0); }
    void boolean(bool value) {
        push(nullptr, 0, Kind::boolean, Tag::end,
             static_cast<std::uint8_t>(Document::has_flag | (value ? Document::truthy : 0)));
    }
    // A string whose text stays where it is (in the input, or in an object the caller keeps).
    void string(std::string_view text) {
        push(text.data(), text.size(), Kind::string, Tag::string, 0);
    }
    // A string decoded into `text`, which is copied into the arena.
    void decoded_string(std::string_view text) { string(keep(text)); }
    // A number whose text stays where it is and that is no flag (JSON's).
    void json_number(std::string_view text) {
        push(text.data(), text.size(), Kind::number, Tag::end, 0);
    }
    // A number that is a flag, true or not: its text stays where it is.
    void number(Tag tag, std::string_view text, bool truthy) {
        push(text.data(), text.size(), Kind::number, tag,
             static_cast<std::uint8_t>(Document::has_flag | (truthy ? Document::truthy : 0)));
    }
    // The same with text made on the way, copied into the arena.
    void made_number(Tag tag, std::string_view text, bool truthy) {
        number(tag, keep(text), truthy);
    }

    // Opens an array or object (an NBT list, array or compound); close() it with the index.
    std::size_t open(Kind kind, Tag tag = Tag::end) {
        push(nullptr, 0, kind, tag, 0);
        return nodes_.size() - 1;
    }
    void close(std::size_t index) {
        nodes_[index].size = nodes_.size();
        if (wrappers_ != Wrappers::kept && nodes_[index].kind == Kind::array) mark_wrappers(index);
    }

    std::size_t node_count() const { return nodes_.size(); }

  private:
    void push(const char* text, std::size_t size, Kind kind, Tag tag, std::uint8_t bits) {
        nodes_.push_back({text, size, kind, tag, bits});
    }

    // Marks the elements of a list that stand for their value.
    void mark_wrappers(std::size_t list);

    // A copy of `text` in the arena.
    std::string_view keep(std::string_view text);

    Document& doc_;
    std::vector<Document::Node>& nodes_;
    Wrappers wrappers_;
    char* room_ = nullptr;  // free bytes of the arena's last block
    std::size_t room_left_ = 0;
};

// The accessors are inline: walks over a document call them once per node.
inline Kind Value::kind() const {
    return doc_->nodes_[index_].kind;
}

inline Tag Value::tag() const {
    return doc_->nodes_[index_].tag;
}

inline bool Value::as_bool() const {
    return doc_->nodes_[index_].bits & Document::truthy;
}

inline std::optional<bool> Value::flag() const {
    const std::uint8_t bits = doc_->nodes_[index_].bits;
    if (!(bits & Document::has_flag)) return std::nullopt;
    return (bits & Document::truthy) != 0;
}

inline std::string_view Value::as_string() const {
    const Document::Node& n = doc_->nodes_[index_];
    if (n.kind != Kind::string && n.kind != Kind::number) return {};
    return {n.text, n.size};
}

inline std::string_view Value::text() const {
    if (is(Kind::boolean)) return as_bool() ? "true" : "false";
    return as_string();
}

inline Value::iterator& Value::iterator::operator++() {
    index_ = doc_->next(index_);
    return *this;
}

inline Value::iterator Value::end() const {
    return {doc_, doc_->next(index_)};
}

inline Value Value::unwrapped() const {
    if (doc_->nodes_[index_].bits & Document::wrapper) return {doc_, index_ + 2};
    return *this;
}

}  // namespace vorlet::tree
