#include "read/game_reading.h"

#include "tree/json.h"
#include "tree/nbt.h"
#include "tree/snbt.h"

namespace vorlet {
namespace {

// What the walk's JSON and NBT nodes share: kinds, lookups and member iteration over a
// document handle (json::Value or nbt::Value), each value found wrapped as a Node again.
template <class Node, class Handle>
class HandleNode {
  public:
    ValueKind kind() const {
        switch (v_.kind()) {
            case json::Kind::null:
                return ValueKind::null;
            case json::Kind::boolean:  // JSON only: no NBT tag reads as one
                return ValueKind::boolean;
            case json::Kind::number:
                return ValueKind::number;
            case json::Kind::string:
                return ValueKind::string;
            case json::Kind::array:
                return ValueKind::array;
            case json::Kind::object:
                return ValueKind::object;
        }
        return ValueKind::null;
    }

    std::optional<Node> find(std::string_view key) const {
        if (const std::optional<Handle> member = v_.find(key)) return Node(*member);
        return std::nullopt;
    }

    template <class F>
    void for_each_member(F&& f) const {
        for (auto it = v_.begin(), end = v_.end(); it != end; ++it) {
            const std::string_view key = (*it).as_string();
            ++it;
            f(key, Node(*it));
        }
    }

  protected:
    explicit HandleNode(Handle v) : v_(v) {}
    Handle v_;
};

// A JSON node for the walk. Numbers keep the digits they were written with ("1e2", "1.50",
// "-0"): the game reads JSON with Gson, whose numbers print as their literal text.
class JsonNode : public HandleNode<JsonNode, json::Value> {
  public:
    JsonNode(json::Value v) : HandleNode(v) {}  // implicit: array elements are json::Values

    std::string_view text() const {
        if (v_.is(json::Kind::boolean)) return v_.as_bool() ? "true" : "false";
        return v_.as_string();
    }

    std::optional<bool> flag() const {
        if (v_.is(json::Kind::boolean)) return v_.as_bool();
        return std::nullopt;
    }

    json::Value::iterator begin() const { return v_.begin(); }
    json::Value::iterator end() const { return v_.end(); }
};

static_assert(ComponentValue<JsonNode> && detail::HasMemberIteration<JsonNode>);

// An NBT node for the walk: numbers are flags, and list elements are unwrapped.
class NbtNode : public HandleNode<NbtNode, nbt::Value> {
  public:
    explicit NbtNode(nbt::Value v) : HandleNode(v) {}

    std::string_view text() const { return v_.as_string(); }

    std::optional<bool> flag() const {
        if (v_.is(json::Kind::number)) return v_.as_bool();
        return std::nullopt;
    }

    // Over the elements of a list or array, each unwrapped.
    class iterator {
      public:
        explicit iterator(nbt::Value::iterator it) : it_(it) {}
        NbtNode operator*() const { return NbtNode((*it_).unwrap()); }
        iterator& operator++() {
            ++it_;
            return *this;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        nbt::Value::iterator it_;
    };
    iterator begin() const { return iterator(v_.begin()); }
    iterator end() const { return iterator(v_.end()); }
};

static_assert(ComponentValue<NbtNode> && detail::HasMemberIteration<NbtNode>);

template <class Error>
std::variant<Vorlet, ReadError> read_document(std::variant<nbt::Document, Error> parsed,
                                              const ReadOptions& options, std::size_t input_size) {
    if (auto* error = std::get_if<Error>(&parsed)) return ReadError{error->display()};
    return read_tree(NbtNode(std::get<nbt::Document>(parsed).root()), options, input_size);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A name exactly as the game writes it, or "#" and a number in Java's integer syntax, base 16
// (an optional sign, ASCII digits, leading zeros allowed) from 0 to FFFFFF. So "GOLD" is no
// colour, and "#fff" is 000FFF.
std::optional<TextColor> game_color(std::string_view s) {
    if (s.empty() || s[0] != '#') {
        for (std::uint8_t i = 0; i < NamedColor::count; ++i) {
            if (NamedColor{i}.name() == s) return TextColor::named(NamedColor{i});
        }
        return std::nullopt;
    }
    std::size_t i = 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i == s.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = hex_digit(s[i]);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
        if (value > 0xFFFFFF) return std::nullopt;  // and it only grows
    }
    if (negative && value != 0) return std::nullopt;
    return TextColor::rgb(static_cast<std::uint8_t>(value >> 16),
                          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
}

namespace detail {

// Keys are told apart by their length first: at most three names share one.
std::optional<Member> member_of(std::string_view key) {
    static constexpr std::size_t longest = 13;  // "strikethrough"
    static constexpr auto by_length = [] {
        std::array<std::array<std::uint8_t, 4>, longest + 1> table{};
        for (auto& row : table) row.fill(static_cast<std::uint8_t>(Member::count));
        for (std::size_t m = 0; m < std::size(member_names); ++m) {
            auto& row = table[member_names[m].size()];
            std::size_t k = 0;
            while (row[k] != static_cast<std::uint8_t>(Member::count)) ++k;
            row[k] = static_cast<std::uint8_t>(m);
        }
        return table;
    }();
    if (key.size() > longest) return std::nullopt;
    for (const std::uint8_t m : by_length[key.size()]) {
        if (m == static_cast<std::uint8_t>(Member::count)) break;
        if (member_names[m] == key) return static_cast<Member>(m);
    }
    return std::nullopt;
}

}  // namespace detail

std::variant<Vorlet, ReadError> read_json(std::string_view text, const ReadOptions& options) {
    auto parsed = json::parse(text);
    if (auto* error = std::get_if<ParseError>(&parsed)) return ReadError{error->display()};
    return read_tree(JsonNode(std::get<json::Document>(parsed).root()), options, text.size());
}

std::variant<Vorlet, ReadError> read_nbt(std::string_view bytes, const ReadOptions& options) {
    return read_document(nbt::read(bytes), options, bytes.size());
}

std::variant<Vorlet, ReadError> read_snbt(std::string_view text, const ReadOptions& options) {
    return read_document(snbt::parse(text), options, text.size());
}

}  // namespace vorlet
