// A span's look: its colour and the five decorations, and the vocabulary they are named in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "model/color.h"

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

// A colour (or none) and the five decorations packed in one word, so that readers and writers
// compare and copy looks as one number and a span store records one as it is:
//   bits 0-4   the decorations, bit i for row i of the table
//   bit  6     a named colour (its index in bits 8-11)
//   bit  7     any colour (an RGB one in bits 8-31: r, g, b from the top)
// The colour bits are 0 when there is no colour, so equal looks are equal words, and no colour,
// named black and RGB black stay three looks.
class Look {
  public:
    static constexpr std::uint32_t kDecorationMask = (1u << decorations.size()) - 1;
    static constexpr std::uint32_t kNamed = 1u << 6, kHasColor = 1u << 7;
    static constexpr std::uint32_t kColorMask = ~kDecorationMask;

    // No colour, no decorations.
    constexpr Look() = default;
    Look(const std::optional<TextColor>& color, const Style& style)
        : bits_(color_bits_of(color) | decoration_bits_of(style)) {}
    // That colour and no decorations, as a colour code leaves the look.
    explicit Look(TextColor color) : bits_(color_bits_of(color)) {}
    // The named colour of index `index`, no decorations.
    static constexpr Look named(std::uint8_t index) {
        return Look(kHasColor | kNamed | std::uint32_t{index & 15u} << 8);
    }
    static constexpr Look rgb(std::uint32_t rgb24) {
        return Look(kHasColor | (rgb24 & 0xFFFFFFu) << 8);
    }
    // The look of a word as bits() gives it.
    static constexpr Look from_bits(std::uint32_t bits) { return Look(bits); }

    bool has_color() const { return bits_ & kHasColor; }
    bool has_named_color() const { return bits_ & kNamed; }
    // Meaningful when has_named_color().
    NamedColor named_color() const {
        return NamedColor{static_cast<std::uint8_t>(bits_ >> 8 & 15)};
    }
    // Meaningful for an RGB colour: 0xRRGGBB.
    std::uint32_t rgb24() const { return bits_ >> 8; }
    std::optional<TextColor> color() const {
        if (!has_color()) return std::nullopt;
        if (has_named_color()) return TextColor::named(named_color());
        return TextColor::rgb(static_cast<std::uint8_t>(bits_ >> 24),
                              static_cast<std::uint8_t>(bits_ >> 16),
                              static_cast<std::uint8_t>(bits_ >> 8));
    }
    Style style() const {
        Style s;
        for (std::size_t i = 0; i < decorations.size(); ++i)
            s.*decorations[i].flag = (bits_ >> i) & 1;
        return s;
    }
    bool has(std::size_t row) const { return (bits_ >> row) & 1; }

    // The whole word; its colour part alone, equal exactly when the colours are (0 for none);
    // its decorations alone, bit i for row i.
    constexpr std::uint32_t bits() const { return bits_; }
    constexpr std::uint32_t color_bits() const { return bits_ & kColorMask; }
    constexpr std::uint32_t decoration_bits() const { return bits_ & kDecorationMask; }

    // This look with the colour of `other` and its own decorations, or the other way round.
    constexpr Look with_color_of(Look other) const {
        return Look(other.color_bits() | decoration_bits());
    }
    constexpr Look with_decorations(std::uint32_t decoration_bits) const {
        return Look(color_bits() | (decoration_bits & kDecorationMask));
    }
    // This look with decoration row `row` added.
    constexpr Look with(std::size_t row) const { return Look(bits_ | 1u << row); }

    // The look after the legacy code character `code` (see code_action), where "r" returns to
    // `reset`; the hex forms' letters change nothing here (their readers read what follows).
    inline Look after_code(char32_t code, Look reset) const;
    // The same where "r" returns to no look.
    inline Look after_code(char32_t code) const;

    friend constexpr bool operator==(Look, Look) = default;

  private:
    constexpr explicit Look(std::uint32_t bits) : bits_(bits) {}
    static std::uint32_t color_bits_of(TextColor c) {
        if (c.is_named())
            return kHasColor | kNamed | std::uint32_t{c.named_color().index & 15u} << 8;
        const Rgb v = c.rgb();
        return kHasColor | std::uint32_t{v.r} << 24 | std::uint32_t{v.g} << 16 |
               std::uint32_t{v.b} << 8;
    }
    static std::uint32_t color_bits_of(const std::optional<TextColor>& c) {
        return c ? color_bits_of(*c) : 0;
    }
    static std::uint32_t decoration_bits_of(const Style& s) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < decorations.size(); ++i) {
            bits |= static_cast<std::uint32_t>(s.*decorations[i].flag) << i;
        }
        return bits;
    }

    std::uint32_t bits_ = 0;
};

// What each legacy code character does: the one table that Vorlet::parse, the unit kernels'
// callers and the dialect reader consult. Codes are ASCII letters and digits of either case;
// every other character does nothing.
struct CodeAction {
    enum Kind : std::uint8_t {
        none,
        color,       // "0"-"9", "a"-"f": that named colour; the decorations end
        decoration,  // "k"-"o": that decoration starts; the rest stays
        reset,       // "r": back to the look the text started in
        hex_pairs,   // "x": in a dialect with hex colours, six code-and-digit pairs follow
        hex_digits,  // "#": in a dialect with hex colours, six hex digits follow
    } kind = none;
    std::uint8_t index = 0;  // the named colour, or the decoration's row
};

inline constexpr std::array<CodeAction, 128> code_actions = [] {
    std::array<CodeAction, 128> table{};
    for (char32_t c = 0; c < table.size(); ++c) {
        const char32_t lower = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        CodeAction& a = table[c];
        if (lower >= '0' && lower <= '9') {
            a = {CodeAction::color, static_cast<std::uint8_t>(lower - '0')};
        } else if (lower >= 'a' && lower <= 'f') {
            a = {CodeAction::color, static_cast<std::uint8_t>(lower - 'a' + 10)};
        } else if (lower == 'r') {
            a = {CodeAction::reset, 0};
        } else if (lower == 'x') {
            a = {CodeAction::hex_pairs, 0};
        } else if (lower == '#') {
            a = {CodeAction::hex_digits, 0};
        }
        for (std::size_t d = 0; d < decorations.size(); ++d) {
            if (lower == static_cast<char32_t>(decorations[d].code)) {
                a = {CodeAction::decoration, static_cast<std::uint8_t>(d)};
            }
        }
    }
    return table;
}();

constexpr CodeAction code_action(char32_t code) {
    return code < code_actions.size() ? code_actions[code] : CodeAction{};
}

namespace detail {

// A code's action as bit operations on a look word, so that applying one takes no branch on
// its kind: look & keep | set, and of the reset look the bits under `reset`.
struct CodeEffect {
    std::uint32_t keep = ~0u;
    std::uint32_t set = 0;
    std::uint32_t reset = 0;
};
inline constexpr std::array<CodeEffect, 128> code_effects = [] {
    std::array<CodeEffect, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const CodeAction a = code_actions[c];
        switch (a.kind) {
            case CodeAction::color:
                table[c] = {0, Look::named(a.index).bits(), 0};
                break;
            case CodeAction::decoration:
                table[c] = {~0u, 1u << a.index, 0};
                break;
            case CodeAction::reset:
                table[c] = {0, 0, ~0u};
                break;
            case CodeAction::none:
            case CodeAction::hex_pairs:
            case CodeAction::hex_digits:
                break;
        }
    }
    return table;
}();

}  // namespace detail

inline Look Look::after_code(char32_t code, Look reset) const {
    const detail::CodeEffect e =
        code < detail::code_effects.size() ? detail::code_effects[code] : detail::CodeEffect{};
    return Look((bits_ & e.keep) | e.set | (reset.bits_ & e.reset));
}
inline Look Look::after_code(char32_t code) const {
    return after_code(code, Look());
}

}  // namespace vorlet
