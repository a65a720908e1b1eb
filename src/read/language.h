// Translation tables and the game's translation patterns ("%s", "%1$s", "%%").
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tree/json.h"

namespace vorlet {

// An immutable map from text keys to text values. Built from pairs the way a dict is: a repeated
// key keeps its first position and its last value. Copies own their text.
class StringTable {
  public:
    struct Entry {
        std::string_view key;
        std::string_view value;
    };

    StringTable() = default;
    explicit StringTable(std::span<const Entry> entries);

    std::optional<std::string_view> find(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    // Entries in first-seen order of their keys; i < size().
    Entry entry(std::size_t i) const;

    // Equal as maps: the same keys with the same values, whatever their order.
    friend bool operator==(const StringTable& a, const StringTable& b);

  private:
    struct Stored {
        std::size_t hash;
        std::size_t key_offset, key_length;
        std::size_t value_offset, value_length;
    };

    std::string_view key_of(const Stored& s) const {
        return {text_.data() + s.key_offset, s.key_length};
    }
    // The slot holding `key`, or the empty slot where it would go.
    std::size_t slot_of(std::string_view key, std::size_t hash) const;

    std::string text_;                // every key and value, back to back
    std::vector<Stored> entries_;     // in first-seen order
    std::vector<std::size_t> slots_;  // open addressing: entry index + 1, 0 when empty
};

// A language: translation keys to patterns.
class Language : public StringTable {
  public:
    using StringTable::StringTable;

    // Reads a language file: one JSON object whose values are all strings, read as the game
    // reads JSON (json::game: a lone surrogate escape is U+FFFD). JSON errors are the reader's;
    // a root that is not an object, or a value that is not a string, is reported at the
    // offending value ("expected a string at line L column C", C counted in characters).
    static std::variant<Language, ParseError> from_json(std::string_view text);
};

// Key bindings: a keybind name ("key.jump") to the text shown for its key ("Space").
class Keybinds : public StringTable {
  public:
    using StringTable::StringTable;
};

// One piece of a translation pattern: literal text, or the argument at a 0-based index.
struct PatternPiece {
    std::string_view text;
    std::optional<std::size_t> argument;

    friend bool operator==(const PatternPiece&, const PatternPiece&) = default;
};

// A translation pattern, checked against its argument count and read piece by piece. Every
// "%" must begin "%%" (a literal "%", a piece of its own), "%s" (the next argument in order) or
// "%N$s" (argument N, counted from 1, leaving the order alone), and every argument must exist;
// otherwise the game shows the whole pattern as plain text, without arguments.
class Pattern {
  public:
    static std::optional<Pattern> parse(std::string_view text, std::size_t argument_count);

    // The next piece, or nullopt at the end.
    std::optional<PatternPiece> next();

  private:
    explicit Pattern(std::string_view text) : text_(text) {}

    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t implicit_ = 0;  // index the next "%s" takes
};

}  // namespace vorlet
