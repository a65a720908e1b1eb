#include "read/language.h"

#include <bit>
#include <cstring>
#include <functional>
#include <limits>

#include "tree/json_lexer.h"

namespace vorlet {

// ---- The table ----

StringTable::StringTable(std::span<const Entry> entries) {
    std::size_t bytes = 0;
    for (const Entry& e : entries) bytes += e.key.size() + e.value.size();
    text_.reserve(bytes);
    entries_.reserve(entries.size());
    // At most half full, so probes stay short.
    slots_.assign(std::bit_ceil(2 * entries.size() + 2), 0);
    for (const Entry& e : entries) {
        const std::size_t hash = std::hash<std::string_view>{}(e.key);
        const std::size_t slot = slot_of(e.key, hash);
        const std::size_t value_offset = text_.size();
        text_.append(e.value);
        if (slots_[slot] != 0) {
            // A repeated key: the last value wins; the earlier bytes stay unused.
            Stored& s = entries_[slots_[slot] - 1];
            s.value_offset = value_offset;
            s.value_length = e.value.size();
            continue;
        }
        const std::size_t key_offset = text_.size();
        text_.append(e.key);
        entries_.push_back({hash, key_offset, e.key.size(), value_offset, e.value.size()});
        slots_[slot] = entries_.size();
    }
}

std::size_t StringTable::slot_of(std::string_view key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::size_t index = slots_[slot];
        if (index == 0) return slot;
        const Stored& s = entries_[index - 1];
        if (s.hash == hash && key_of(s) == key) return slot;
    }
}

std::optional<std::string_view> StringTable::find(std::string_view key) const {
    if (entries_.empty()) return std::nullopt;
    const std::size_t index = slots_[slot_of(key, std::hash<std::string_view>{}(key))];
    if (index == 0) return std::nullopt;
    const Stored& s = entries_[index - 1];
    return std::string_view(text_.data() + s.value_offset, s.value_length);
}

StringTable::Entry StringTable::entry(std::size_t i) const {
    const Stored& s = entries_[i];
    return {key_of(s), std::string_view(text_.data() + s.value_offset, s.value_length)};
}

bool operator==(const StringTable& a, const StringTable& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const StringTable::Entry e = a.entry(i);
        if (b.find(e.key) != e.value) return false;
    }
    return true;
}

// ---- Language files ----

namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size() && is_json_space(s[i])) ++i;
    return i;
}

// `i` is on the opening quote of a string in valid JSON; returns the offset past its end.
std::size_t skip_string(std::string_view s, std::size_t i) {
    for (++i; s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
    }
    return i + 1;
}

// The offset of the value of member `member` of the root object of valid JSON text, all of
// whose earlier values are strings. Only error reports need it, so it rescans the text.
std::size_t member_value_offset(std::string_view s, std::size_t member) {
    std::size_t i = skip_space(s, 0) + 1;  // past "{"
    for (std::size_t m = 0;; ++m) {
        i = skip_string(s, skip_space(s, i));
        i = skip_space(s, skip_space(s, i) + 1);  // past ":"
        if (m == member) return i;
        i = skip_space(s, skip_string(s, i)) + 1;  // past ","
    }
}

// The reader's position rule: the line, and the column of the character at `offset` (an ASCII
// one, the start of a value), counted in characters from 1.
ParseError error_at(std::string_view what, std::string_view s, std::size_t offset) {
    return json::error_at(what, s, offset + 1, json::game.character_columns);
}

}  // namespace

std::variant<Language, ParseError> Language::from_json(std::string_view text) {
    auto parsed = json::parse(text, json::game);
    if (auto* error = std::get_if<ParseError>(&parsed)) return std::move(*error);
    const json::Value root = std::get<json::Document>(parsed).root();
    if (!root.is(json::Kind::object))
        return error_at("expected an object", text, skip_space(text, 0));
    std::vector<Entry> entries;
    entries.reserve(root.size() / 2);
    std::size_t member = 0;
    for (auto it = root.begin(), end = root.end(); it != end; ++it, ++member) {
        const json::Value key = *it;
        const json::Value value = *++it;
        if (!value.is(json::Kind::string)) {
            return error_at("expected a string", text, member_value_offset(text, member));
        }
        entries.push_back({key.as_string(), value.as_string()});
    }
    return Language(entries);
}

// ---- Patterns ----

namespace {

// One token of a pattern at `position`: literal text up to the next "%", or a "%" form.
struct Token {
    enum class Kind { literal, percent, next_argument, argument, bad } kind;
    std::size_t end;
    std::size_t argument = 0;  // 0-based, for Kind::argument
};

Token token_at(std::string_view s, std::size_t i) {
    if (s[i] != '%') {
        const void* percent = std::memchr(s.data() + i, '%', s.size() - i);
        const std::size_t end =
            percent ? static_cast<std::size_t>(static_cast<const char*>(percent) - s.data())
                    : s.size();
        return {Token::Kind::literal, end};
    }
    if (++i == s.size()) return {Token::Kind::bad, i};
    if (s[i] == '%') return {Token::Kind::percent, i + 1};
    if (s[i] == 's') return {Token::Kind::next_argument, i + 1};
    // "%N$s": N in ASCII digits, leading zeros allowed. A number past any argument count
    // saturates: it is refused either way, never wrapped.
    std::size_t n = 0;
    const std::size_t digits = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n > std::numeric_limits<std::size_t>::max() / 16 ? n : n * 10 + (s[i] - '0');
    }
    if (i == digits || s.substr(i, 2) != "$s" || n == 0) return {Token::Kind::bad, i};
    return {Token::Kind::argument, i + 2, n - 1};
}

}  // namespace

std::optional<Pattern> Pattern::parse(std::string_view text, std::size_t argument_count) {
    std::size_t implicit = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Token t = token_at(text, i);
        switch (t.kind) {
            case Token::Kind::bad:
                return std::nullopt;
            case Token::Kind::next_argument:
                if (implicit++ >= argument_count) return std::nullopt;
                break;
            case Token::Kind::argument:
                if (t.argument >= argument_count) return std::nullopt;
                break;
            case Token::Kind::literal:
            case Token::Kind::percent:
                break;
        }
        i = t.end;
    }
    return Pattern(text);
}

std::optional<PatternPiece> Pattern::next() {
    if (position_ == text_.size()) return std::nullopt;
    const std::size_t start = position_;
    const Token t = token_at(text_, start);
    position_ = t.end;
    switch (t.kind) {
        case Token::Kind::literal:
            return PatternPiece{text_.substr(start, t.end - start), std::nullopt};
        case Token::Kind::percent:
            return PatternPiece{text_.substr(start + 1, 1), std::nullopt};
        case Token::Kind::next_argument:
            return PatternPiece{{}, implicit_++};
        case Token::Kind::argument:
            return PatternPiece{{}, t.argument};
        case Token::Kind::bad:
            break;
    }
    return std::nullopt;  // parse() let no bad token through
}

}  // namespace vorlet
