// The documents both readers build: the builder, which keeps numbers in Java's text, and the
// handle that reads them.
#include <charconv>

#include "scan/java_text.h"
#include "tree/nbt.h"

namespace vorlet::nbt {

namespace detail {

void Builder::number(Tag tag, std::string_view text, std::optional<std::size_t> spelled_at,
                     bool truthy) {
    if (spelled_at && doc_.input_.substr(*spelled_at).starts_with(text)) {
        push(json::Kind::number, tag, *spelled_at, text.size(), false, truthy);
        return;
    }
    const std::size_t start = doc_.arena_.size();
    doc_.arena_.append(text);
    push(json::Kind::number, tag, start, text.size(), true, truthy);
}

void Builder::keep_literal_wrappers(std::size_t list) {
    const std::size_t end = nodes_[list].offset;
    auto next = [&](std::size_t i) {
        const Document::Node& n = nodes_[i];
        return n.kind == json::Kind::array || n.kind == json::Kind::object ? n.offset : i + 1;
    };
    bool mixed = false;
    for (std::size_t c = list + 1; c < end && !mixed; c = next(c)) {
        mixed = nodes_[c].tag != nodes_[list + 1].tag;
    }
    if (!mixed) return;
    for (std::size_t c = list + 1; c < end; c = next(c)) {
        Document::Node& n = nodes_[c];
        const bool wrapper_like = n.tag == Tag::compound && n.length == 2 &&
                                  nodes_[c + 1].kind == json::Kind::string &&
                                  nodes_[c + 1].length == 0;
        if (wrapper_like) n.literal = true;
    }
}

void Builder::integer(Tag tag, std::int64_t value, std::optional<std::size_t> spelled_at) {
    char buf[number_text_capacity];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    number(tag, {buf, r.ptr}, spelled_at, (value & 0xFF) != 0);
}

void Builder::floating(Tag tag, double value, std::optional<std::size_t> spelled_at) {
    char buf[number_text_capacity];
    const std::size_t n = tag == Tag::float_ ? java_float_text(static_cast<float>(value), buf)
                                             : java_float_text(value, buf);
    number(tag, {buf, n}, spelled_at, java_byte_nonzero(value));
}

}  // namespace detail

json::Kind Value::kind() const {
    return doc_->nodes_[index_].kind;
}

Tag Value::tag() const {
    return doc_->nodes_[index_].tag;
}

bool Value::as_bool() const {
    return doc_->nodes_[index_].truthy;
}

std::string_view Value::as_string() const {
    const Document::Node& n = doc_->nodes_[index_];
    if (n.kind != json::Kind::string && n.kind != json::Kind::number) return {};
    if (n.in_arena) return std::string_view(doc_->arena_).substr(n.offset, n.length);
    return doc_->input_.substr(n.offset, n.length);
}

std::size_t Value::size() const {
    return doc_->is_container(index_) ? doc_->nodes_[index_].length : 0;
}

std::optional<Value> Value::find(std::string_view key) const {
    if (kind() != json::Kind::object) return std::nullopt;
    return vorlet::detail::find_member(*this, key);
}

Value Value::unwrap() const {
    if (tag() != Tag::compound || size() != 2 || doc_->nodes_[index_].literal) return *this;
    auto it = begin();
    if (!(*it).as_string().empty()) return *this;
    return *++it;
}

}  // namespace vorlet::nbt
