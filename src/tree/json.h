// A strict JSON reader (RFC 8259): a flat document of values, and errors with positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tree/flat_tree.h"

namespace vorlet {

// A reader failure: message is "<what> at line L column C", with C counted in bytes.
struct ParseError {
    std::string message;

    std::string display() const { return "invalid JSON: " + message; }
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

namespace json {

// Arrays and objects share this budget; opening the container that would spend the last unit
// fails, so 127 levels of nesting are the most a document can hold.
inline constexpr std::size_t depth_budget = 128;

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

class Document;

// A borrowed handle to one node of a Document; cheap to copy, valid while the Document lives.
// begin() and end() walk the direct children (see size()).
class Value : public vorlet::detail::NodeHandle<Document, Value> {
  public:
    Kind kind() const;
    bool is(Kind k) const { return kind() == k; }

    // Meaningful only for booleans.
    bool as_bool() const;
    // Decoded text for strings, the literal digits for numbers, empty otherwise.
    std::string_view as_string() const;

    // Elements of an array, or keys and values interleaved for an object.
    std::size_t size() const;
    // Member lookup by exact bytes; a repeated key answers with its last occurrence.
    std::optional<Value> find(std::string_view key) const;

  private:
    friend class Document;
    friend class NodeHandle;
    Value(const Document* doc, std::size_t index) : NodeHandle(doc, index) {}
};

// The value tree of one JSON text, held as a flat pre-order node list. Strings without escapes
// point into the input text, so the input must outlive the Document; decoded strings live in
// the Document's own arena.
class Document {
  public:
    Value root() const { return {this, 0}; }

  private:
    friend class Value;
    friend class vorlet::detail::NodeHandle<Document, Value>;
    friend class Reader;

    struct Node {
        // Strings and numbers: a byte range (in the arena when in_arena, else in the input).
        // Containers: `offset` is the index one past the node's last descendant.
        std::size_t offset = 0;
        std::size_t length = 0;
        Kind kind = Kind::null;
        bool flag = false;  // boolean value, or string stored in the arena
    };

    std::string_view input_;
    std::string arena_;
    std::vector<Node> nodes_;

    std::size_t next(std::size_t index) const {
        const Node& n = nodes_[index];
        return n.kind == Kind::array || n.kind == Kind::object ? n.offset : index + 1;
    }
};

// The accessors are inline: walks over a document call them once per node.
inline Kind Value::kind() const {
    return doc_->nodes_[index_].kind;
}

inline bool Value::as_bool() const {
    return doc_->nodes_[index_].flag;
}

inline std::string_view Value::as_string() const {
    const Document::Node& n = doc_->nodes_[index_];
    if (n.kind == Kind::string) {
        if (n.flag) return std::string_view(doc_->arena_).substr(n.offset, n.length);
        return doc_->input_.substr(n.offset, n.length);
    }
    if (n.kind == Kind::number) return doc_->input_.substr(n.offset, n.length);
    return {};
}

// Reads exactly one JSON value (RFC 8259) from `text`.
std::variant<Document, ParseError> parse(std::string_view text);

}  // namespace json

}  // namespace vorlet
