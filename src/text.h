// The text model (flat list of styled spans), legacy "§" codes and the span builder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color.h"

namespace vorlet {

struct Style {
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool strikethrough = false;
    bool obfuscated = false;

    friend bool operator==(const Style&, const Style&) = default;
};

// The five decorations in their fixed order. `name` is the JSON member, the Python attribute
// and the builder method; `code` the legacy code letter. Readers, writers, getters and reprs
// loop over this table.
struct Decoration {
    bool Style::*flag;
    std::string_view name;
    char code;
};
inline constexpr std::array<Decoration, 5> decorations{{
    {&Style::bold, "bold", 'l'},
    {&Style::italic, "italic", 'o'},
    {&Style::underlined, "underlined", 'n'},
    {&Style::strikethrough, "strikethrough", 'm'},
    {&Style::obfuscated, "obfuscated", 'k'},
}};

// Calls f(row) for each row of a constexpr table in order, unrolled at compile time, so that hot
// loops over the decorations test each flag as directly as hand-written member accesses would.
template <const auto& table, class F>
constexpr void for_each_row(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(table[I]), ...);
    }
    (std::make_index_sequence<std::size(table)>{});
}

inline bool any_decoration(const Style& s) {
    for (const Decoration& d : decorations) {
        if (s.*d.flag) return true;
    }
    return false;
}

// Every decoration set in either style.
inline Style operator|(Style a, const Style& b) {
    for (const Decoration& d : decorations) a.*d.flag = a.*d.flag || b.*d.flag;
    return a;
}

struct Span {
    std::string text;
    std::optional<TextColor> color;
    Style style;
    friend bool operator==(const Span&, const Span&) = default;
};

struct Vorlet {
    std::vector<Span> spans;

    // Reads legacy text; never fails.
    static Vorlet parse(std::string_view text);
    std::string to_legacy() const;
    std::string plain_text() const;

    friend bool operator==(const Vorlet&, const Vorlet&) = default;
};

// The text without its codes; a trailing lone "§" is dropped.
std::string strip_codes(std::string_view text);
// Scalar values that strip_codes keeps.
std::size_t count_visible_chars(std::string_view text);

// The same two scans over text held as fixed-width code points (one unit per scalar value, as
// interpreters keep strings), so that callers need not convert to UTF-8 first. `Unit` is
// std::uint8_t, char16_t or char32_t; `out` has room for `n` units; returns the units written.
template <class Unit>
std::size_t strip_codes(const Unit* in, std::size_t n, Unit* out);
template <class Unit>
std::size_t count_visible_chars(const Unit* in, std::size_t n);

// Builds spans fluently: each span starts plain, and setters touch only the current one.
class SpanBuilder {
  public:
    SpanBuilder(std::vector<Span> spans, std::string text);

    void set_color(TextColor c) { current_.color = c; }
    // Turns one decoration on: a `flag` of the decorations table.
    void set(bool Style::*flag) { current_.style.*flag = true; }
    void then(std::string text);
    Vorlet build() &&;

  private:
    std::vector<Span> spans_;
    Span current_;
};

}  // namespace vorlet
