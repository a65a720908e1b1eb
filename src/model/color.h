// Text colours: the sixteen named chat colours and arbitrary RGB colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlet {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The one hex reader and writer of the core: colours, and the JSON escapes.
enum class HexCase : std::uint8_t { lower, upper };

// The value of one hex digit of either case, or -1.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);  // 'A'..'F' become 'a'..'f'; no other byte lands there
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The digit of the low four bits of `nibble`.
constexpr char hex_digit(unsigned nibble, HexCase letters) {
    return (letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef")[nibble & 15];
}

// Appends "#rrggbb" in the given case.
void append_hex(std::string& out, Rgb c, HexCase letters);

// One of the sixteen named colours; `index` is 0..15 and doubles as the legacy code digit.
struct NamedColor {
    std::uint8_t index = 0;

    static constexpr std::size_t count = 16;
    static std::optional<NamedColor> from_name(std::string_view name);

    std::string_view name() const;
    char code() const { return "0123456789abcdef"[index & 15]; }
    Rgb rgb() const;

    friend bool operator==(const NamedColor&, const NamedColor&) = default;
};

// A named colour or an RGB triple; four bytes, copied freely.
class TextColor {
  public:
    static TextColor named(NamedColor c) { return TextColor(true, {c.index, 0, 0}); }
    static TextColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return TextColor(false, {r, g, b});
    }

    static std::optional<TextColor> from_hex(std::string_view s);
    // "#RRGGBB" goes to from_hex, anything else is looked up as a name.
    static std::optional<TextColor> parse(std::string_view s);

    bool is_named() const { return named_; }
    // Only meaningful when is_named().
    NamedColor named_color() const { return NamedColor{value_.r}; }
    Rgb rgb() const { return named_ ? named_color().rgb() : value_; }
    Rgb shadow_rgb() const;
    // "#RRGGBB" in upper case, for named colours too.
    std::string to_hex() const;

    friend bool operator==(const TextColor&, const TextColor&) = default;

  private:
    TextColor(bool named, Rgb value) : named_(named), value_(value) {}
    bool named_;
    Rgb value_;  // for a named colour, r holds the index
};

}  // namespace vorlet
