// Legacy formatting codes as the game's text renderer reads them, and as servers write them
// before the client sees them: "&" as the code character and the hex colour forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/color.h"
#include "model/text.h"

namespace vorlet {

// A run's colour and decorations.
struct Look {
    std::optional<TextColor> color;
    Style style;

    friend bool operator==(const Look&, const Look&) = default;
};

enum class CodeChar : std::uint8_t { section, ampersand };

// "§" (U+00A7) or "&"; nothing else introduces codes.
std::optional<CodeChar> code_char_from(char32_t c);

// How the codes of a text are read.
struct Dialect {
    CodeChar code_char = CodeChar::section;
    // "CxCRCRCGCGCBCB" and "C#RRGGBB" (C the code character, or "§") set an RGB colour.
    bool hex_colors = false;
};

// The game's own renderer: "§" only, no hex forms.
inline constexpr Dialect renderer_dialect{CodeChar::section, false};

// Appends the spans of `text` to `out`. The text starts in `base`, and "§r" returns to it.
// Neighbouring runs of one look join into one span; empty runs vanish.
void append_legacy(Vorlet& out, std::string_view text, const Look& base, Dialect dialect);

// Legacy text with its codes, the "&" codes and the hex forms, as a client shows it.
Vorlet read_legacy(std::string_view text, CodeChar code_char);

}  // namespace vorlet
