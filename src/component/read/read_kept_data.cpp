// Kept data and the scalars the reader takes from the tree: valid UTF-8, integers, SNBT members.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "component/read/read_detail.h"
#include "scan/utf8.h"
#include "tree/nbt.h"

namespace vorlet::component::detail {
namespace {

using tree::Kind;
using tree::Tag;
using tree::Value;

// ORs all bytes into one accumulator and tests the high bits once at the end, so there is no early
// exit. Empty text counts as ASCII.
bool is_ascii(std::string_view s) {
    // Eight bytes at a time: most text the model holds is ASCII.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        // memcpy, since the text may start at any alignment. Byte order does not matter: the mask
        // tests the same bit of each byte.
        std::memcpy(&word, s.data() + i, 8);
        any |= word;
    }
    for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
    return (any & 0x8080808080808080u) == 0;
}

// The whole text must be one number: leftover characters, a leading '+' or space, and a value out
// of double's range such as "1e999" all give nullopt.
std::optional<double> real_of(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Takes plain integer text only: "5.0" stops at the point and gives nullopt, as does a value
// beyond 64 bits.
std::optional<std::int64_t> whole_of(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Data::Type integer_type(Tag tag) {
    switch (tag) {
        case Tag::byte:
            return Data::Type::byte;
        case Tag::short_:
            return Data::Type::short_;
        case Tag::int_:
            return Data::Type::int_;
        default:
            return Data::Type::long_;
    }
}

// A tagged number keeps its tag's type as long as its text parses; otherwise it falls through to
// the untagged form below, which keeps the literal.
Data number_data(Value v) {
    const std::string_view text = v.as_string();
    Data d;
    switch (v.tag()) {
        case Tag::byte:
        case Tag::short_:
        case Tag::int_:
        case Tag::long_:
            if (const std::optional<std::int64_t> n = whole_of(text)) {
                return Data::integer_value(integer_type(v.tag()), *n);
            }
            break;
        case Tag::float_:
        case Tag::double_:
            if (const std::optional<double> r = real_of(text)) {
                d.type = v.tag() == Tag::float_ ? Data::Type::float_ : Data::Type::double_;
                d.real = *r;
                return d;
            }
            break;
        default:
            break;
    }
    // A number without a tag (JSON's, a decoded object's): its literal and its value.
    d.type = Data::Type::number;
    d.text = text;
    // A literal that real_of refuses still keeps its text; only `real` falls back to 0.
    d.real = real_of(text).value_or(0);
    return d;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// `keys` and `items` run in parallel and are compacted together. Keys a, b, a with items 1, 2, 3
// become b, a with items 2, 3.
void drop_repeated_keys(Data& compound) {
    const std::size_t n = compound.keys.size();
    if (n < 2) return;
    std::vector<bool> repeated(n, false);
    bool any = false;
    // Small compounds compare pairs directly, at most 496 comparisons for 32 keys; larger ones
    // sort indices, so that the work does not grow with the square of the size.
    if (n <= 32) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n && !repeated[i]; ++j) {
                repeated[i] = compound.keys[i] == compound.keys[j];
            }
            any = any || repeated[i];
        }
    } else {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // The sort must be stable: equal keys then stay in their original order, and the last of
        // each run is the occurrence to keep.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return compound.keys[a] < compound.keys[b];
        });
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if (compound.keys[order[k]] == compound.keys[order[k + 1]]) {
                repeated[order[k]] = any = true;  // a later one follows in the sorted order
            }
        }
    }
    if (!any) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (repeated[i]) continue;
        // Until the first dropped key, both indices are equal, and an entry must not be moved onto
        // itself.
        if (kept != i) {
            compound.keys[kept] = std::move(compound.keys[i]);
            compound.items[kept] = std::move(compound.items[i]);
        }
        ++kept;
    }
    compound.keys.resize(kept);
    compound.items.resize(kept);
}

std::string clean_utf8(std::string_view s) {
    if (is_ascii(s) || utf8::is_valid(s)) return std::string(s);
    return utf8::with_replacements(s);
}

std::optional<double> real_of(Value v) {
    if (!v.is(Kind::number)) return std::nullopt;
    return real_of(v.as_string());
}

// Integer text is tried first, so that large values do not lose digits by going through a double.
std::optional<std::int64_t> integer_of(Value v, std::int64_t lo, std::int64_t hi) {
    if (!v.is(Kind::number)) return std::nullopt;
    const std::string_view text = v.as_string();
    std::optional<std::int64_t> n = whole_of(text);
    if (!n) {
        // Reached by forms like "1e3", which becomes 1000. "5.5" fails the trunc test, and the
        // negated comparison also turns away NaN.
        const std::optional<double> r = real_of(text);
        // Within ±2^62, so that the conversion is exact and in range.
        if (!r || !(std::fabs(*r) < 0x1p62) || std::trunc(*r) != *r) return std::nullopt;
        n = static_cast<std::int64_t>(*r);
    }
    if (*n < lo || *n > hi) return std::nullopt;
    return n;
}

std::optional<std::int32_t> parse_java_int(std::string_view s) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
    if (i == s.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
        // Checked at every digit, so a long run of digits cannot overflow. 2^31 itself must pass
        // here because "-2147483648" is valid; without the minus it is refused after the loop.
        if (value > std::int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Scans the text without building a tree, and returns a view into `snbt`, which must outlive it.
// For key `tag`, {id:"a", tag:{x:[1,2]} } gives {x:[1,2]}.
std::optional<std::string_view> snbt_member_text(std::string_view snbt, std::string_view key) {
    std::size_t i = 0;
    const std::size_t n = snbt.size();
    const auto skip_space = [&] {
        while (i < n && is_space(snbt[i])) ++i;
    };
    // A quoted string from its quote; false when it does not end.
    const auto skip_quoted = [&] {
        const char quote = snbt[i++];
        while (i < n && snbt[i] != quote) i += snbt[i] == '\\' ? 2 : 1;
        // An escape steps over two characters and can carry `i` past the end, hence >= and not ==.
        if (i >= n) return false;
        ++i;
        return true;
    };
    skip_space();
    if (i == n || snbt[i] != '{') return std::nullopt;
    ++i;
    std::optional<std::string_view> found;
    while (true) {
        skip_space();
        if (i >= n || snbt[i] == '}') return found;
        const std::size_t key_start = i;
        std::string_view name;
        if (snbt[i] == '"' || snbt[i] == '\'') {
            if (!skip_quoted()) return std::nullopt;
            // Drops both quotes: for "tag" in quotes the scan covers 5 characters and the name is
            // the 3 between them.
            name = snbt.substr(key_start + 1, i - key_start - 2);
        } else {
            while (i < n && !is_space(snbt[i]) && snbt[i] != ':') ++i;
            name = snbt.substr(key_start, i - key_start);
        }
        skip_space();
        if (i >= n || snbt[i] != ':') return std::nullopt;
        ++i;
        skip_space();
        const std::size_t value_start = i;
        // Counts open brackets of either sort, so that the comma in [1,2] does not end the value.
        std::size_t depth = 0;
        while (i < n) {
            const char c = snbt[i];
            if (c == '"' || c == '\'') {
                if (!skip_quoted()) return std::nullopt;
                // skip_quoted already stands after the closing quote; the increment below would
                // jump over the next character, perhaps the comma that ends the value.
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // This bracket closes the compound itself; it is left unread for the outer loop to
                // return on.
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++i;
        }
        std::size_t value_end = i;
        while (value_end > value_start && is_space(snbt[value_end - 1])) --value_end;
        // No early return: a later member of the same name replaces this one, matching how
        // repeated keys are treated elsewhere.
        if (name == key) found = snbt.substr(value_start, value_end - value_start);
        if (i < n && snbt[i] == ',') ++i;
    }
}

Data Reader::data(Value v) {
    return data(v, 1);
}

// `depth` is the level `v` would have as a list or compound, 1 for the outermost. Scalars return
// before the limit is checked, so they may sit inside the deepest container allowed.
Data Reader::data(Value v, std::size_t depth) {
    switch (v.kind()) {
        case Kind::null:
            return Data::null_value();
        case Kind::boolean:
            return Data::boolean_value(v.as_bool());
        case Kind::string: {
            Data d;
            d.type = Data::Type::string;
            d.text = clean_utf8(v.as_string());
            return d;
        }
        case Kind::number:
            return number_data(v);
        case Kind::array:
        case Kind::object:
            break;
    }
    if (depth > nbt::max_depth) {
        // Only records the error and stops the descent here; the callers up the recursion still go
        // through the remaining siblings.
        fail(data_depth_message);
        return {};
    }
    Data d;
    if (v.is(Kind::object)) {
        d.type = Data::Type::compound;
        // Iteration gives a key, then its value, so each round advances twice.
        for (auto it = v.begin(), e = v.end(); it != e; ++it) {
            d.keys.push_back(clean_utf8((*it).as_string()));
            ++it;
            d.items.push_back(data(*it, depth + 1));
        }
        // Must follow the cleaning of the keys: two keys that differ only in malformed bytes can
        // become equal by it.
        drop_repeated_keys(d);
        return d;
    }
    // The type comes from the array's own tag and not from its elements, so an empty int array
    // stays an int array.
    switch (v.tag()) {
        case Tag::byte_array:
            d.type = Data::Type::byte_array;
            break;
        case Tag::int_array:
            d.type = Data::Type::int_array;
            break;
        case Tag::long_array:
            d.type = Data::Type::long_array;
            break;
        default:
            d.type = Data::Type::list;
            break;
    }
    for (const Value e : v) d.items.push_back(data(e.unwrapped(), depth + 1));
    return d;
}

}  // namespace vorlet::component::detail
