// What the document handles of the JSON and NBT readers share: a tree held as a flat pre-order
// node list, where a node's children follow it and Document::next(i) is the index just past
// node i's subtree. The handle iterates over direct children and looks members up.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorlet::detail {

// Base of a borrowed handle `Value` to one node of a `Document`; `Value` has a constructor
// (const Document*, std::size_t) that this class may call, and Document a next(index).
template <class Document, class Value>
class NodeHandle {
  public:
    // Forward iteration over the direct children.
    class iterator {
      public:
        Value operator*() const { return Value(doc_, index_); }
        iterator& operator++() {
            index_ = doc_->next(index_);
            return *this;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        friend class NodeHandle;
        iterator(const Document* doc, std::size_t index) : doc_(doc), index_(index) {}
        const Document* doc_;
        std::size_t index_;
    };
    // A scalar's children range is empty: begin and end both sit just past it.
    iterator begin() const { return {doc_, index_ + 1}; }
    iterator end() const { return {doc_, doc_->next(index_)}; }

  protected:
    NodeHandle(const Document* doc, std::size_t index) : doc_(doc), index_(index) {}
    const Document* doc_;
    std::size_t index_;
};

// Member lookup in an object whose children are keys and values interleaved, by exact bytes; a
// repeated key answers with its last occurrence.
template <class Value>
std::optional<Value> find_member(const Value& object, std::string_view key) {
    std::optional<Value> found;
    for (auto it = object.begin(), e = object.end(); it != e; ++it) {
        const Value k = *it;
        ++it;
        if (k.as_string() == key) found = *it;
    }
    return found;
}

}  // namespace vorlet::detail
