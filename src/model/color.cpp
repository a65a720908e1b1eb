/*
 * Holds the sixteen named colours in one table and converts colours to and from text. Name lookups
 * in both directions go through that table, with a position in it serving as the colour's index.
 * Parsing picks the hex or the name path by a leading "#" and reports bad input as an empty
 * optional. Writing hex appends to a caller's string, which to_hex wraps for a single colour.
 */
#include "model/color.h"

namespace vorlet {
namespace {

struct NamedEntry {
    std::string_view name;
    Rgb rgb;
};

// The order is part of the meaning: from_name returns an entry's position as the index, so moving
// "gold" from position 6 would change what index 6 names.
constexpr std::array<NamedEntry, NamedColor::count> kNamed{{
    {"black", {0, 0, 0}},
    {"dark_blue", {0, 0, 170}},
    {"dark_green", {0, 170, 0}},
    {"dark_aqua", {0, 170, 170}},
    {"dark_red", {170, 0, 0}},
    {"dark_purple", {170, 0, 170}},
    {"gold", {255, 170, 0}},
    {"gray", {170, 170, 170}},
    {"dark_gray", {85, 85, 85}},
    {"blue", {85, 85, 255}},
    {"green", {85, 255, 85}},
    {"aqua", {85, 255, 255}},
    {"red", {255, 85, 85}},
    {"light_purple", {255, 85, 255}},
    {"yellow", {255, 255, 85}},
    {"white", {255, 255, 255}},
}};

// Sizes from_name's buffer; a longer table name could never match unless this grows with it.
constexpr std::size_t kLongestName = 12;  // "light_purple"

}  // namespace

// The mask keeps any index inside the table: 16 wraps to 0, black.
std::string_view NamedColor::name() const {
    return kNamed[index & 15].name;
}
Rgb NamedColor::rgb() const {
    return kNamed[index & 15].rgb;
}

std::optional<NamedColor> NamedColor::from_name(std::string_view s) {
    // Lower-casing can only produce a table name from ASCII letters and U+212A KELVIN SIGN
    // (lower case 'k'); any other non-ASCII character stays non-ASCII and cannot match.
    char buf[kLongestName];
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Checked before each write, so twelve characters fit and a thirteenth ends the search.
        if (n == kLongestName) return std::nullopt;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            buf[n++] = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
            ++i;
        } else if (s.substr(i, 3) == "\xE2\x84\xAA") {
            buf[n++] = 'k';
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    const std::string_view lowered(buf, n);
    for (std::size_t k = 0; k < kNamed.size(); ++k) {
        if (kNamed[k].name == lowered) return NamedColor{static_cast<std::uint8_t>(k)};
    }
    if (lowered == "grey") return NamedColor{7};
    if (lowered == "dark_grey") return NamedColor{8};
    return std::nullopt;
}

std::optional<TextColor> TextColor::from_hex(std::string_view s) {
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() != 6) return std::nullopt;
    std::uint8_t c[3];
    for (int k = 0; k < 3; ++k) {
        const int hi = hex_value(s[2 * k]), lo = hex_value(s[2 * k + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "AA", 10 * 16 + 10 gives 170.
        c[k] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return rgb(c[0], c[1], c[2]);
}

std::optional<TextColor> TextColor::parse(std::string_view s) {
    // A leading "#" settles the choice: malformed hex is not retried as a name, and bare "ffaa00"
    // fails here although from_hex takes it.
    if (!s.empty() && s.front() == '#') return from_hex(s);
    if (auto named_color = NamedColor::from_name(s)) return named(*named_color);
    return std::nullopt;
}

Rgb TextColor::shadow_rgb() const {
    const Rgb c = rgb();
    // Shifting quarters each channel, rounding down: 255 becomes 63, 170 becomes 42.
    return {static_cast<std::uint8_t>(c.r >> 2), static_cast<std::uint8_t>(c.g >> 2),
            static_cast<std::uint8_t>(c.b >> 2)};
}

void append_hex(std::string& out, Rgb c, HexCase letters) {
    const char text[] = {'#',
                         hex_digit(c.r >> 4, letters),
                         hex_digit(c.r, letters),
                         hex_digit(c.g >> 4, letters),
                         hex_digit(c.g, letters),
                         hex_digit(c.b >> 4, letters),
                         hex_digit(c.b, letters)};
    // The array has no terminator, so its size is exactly the seven characters appended.
    out.append(text, sizeof text);
}

std::string TextColor::to_hex() const {
    std::string out;
    append_hex(out, rgb(), HexCase::upper);
    return out;
}

}  // namespace vorlet
