/*
 * Walks the flat node list to count and look up children, and finishes the builder's lists and
 * stored text. Both sides step over a container by its `size`, so it must be closed before it is
 * walked. Counting and lookup take time linear in the direct children.
 */
#include "tree/tree.h"

#include <algorithm>
#include <cstring>

namespace vorlet::tree {

std::size_t Value::size() const {
    std::size_t count = 0;
    for (auto it = begin(), e = end(); it != e; ++it) ++count;
    return count;
}

std::optional<Value> Value::find(std::string_view key) const {
    if (kind() != Kind::object) return std::nullopt;
    std::optional<Value> found;
    for (auto it = begin(), e = end(); it != e; ++it) {
        // Keys and values alternate: this step reaches the value, the loop's own the next key.
        const Value k = *it;
        ++it;
        if (k.as_string() == key) found = *it;
    }
    return found;
}

void Builder::mark_wrappers(std::size_t list) {
    const std::size_t end = nodes_[list].size;
    const Document& doc = doc_;
    if (wrappers_ == Wrappers::game) {
        for (std::size_t c = list + 1; c < end; c = doc.next(c)) {
            if (nodes_[c].tag != nodes_[list + 1].tag) return;  // mixed: every element its own
        }
    }
    for (std::size_t c = list + 1; c < end; c = doc.next(c)) {
        // With the object at 5, its key at 6 and a number at 7, `size` is 8, as is next(7). An
        // empty object has size 6 and fails before node 6, which may not exist, is read.
        Document::Node& n = nodes_[c];
        // An object whose one member has the key "".
        const bool wrapper = n.kind == Kind::object && n.size > c + 2 && nodes_[c + 1].size == 0 &&
                             doc.next(c + 2) == n.size;
        if (wrapper) n.bits |= Document::wrapper;
    }
}

std::string_view Builder::keep(std::string_view text) {
    if (text.size() > room_left_) {
        // Blocks grow with the document; a text larger than a block gets one of its own.
        static constexpr std::size_t block = 4096;
        // 4096 bytes for the first block, 8192 for the second, 1 MiB from the ninth on.
        const std::size_t size =
            std::max(text.size(), block << std::min<std::size_t>(doc_.arena_.size(), 8));
        doc_.arena_.push_back(std::make_unique_for_overwrite<char[]>(size));
        room_ = doc_.arena_.back().get();
        room_left_ = size;
    }
    char* out = room_;
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    room_ += text.size();
    room_left_ -= text.size();
    return {out, text.size()};
}

}  // namespace vorlet::tree
