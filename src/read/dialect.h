// Legacy formatting codes as the game's text renderer reads them, as servers write them before
// the client sees them ("&" as the code character and the hex colour forms), and as the JSON
// readers meet them in a component's strings: the one reader of legacy text in a given look.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/color.h"
#include "model/look.h"
#include "model/text.h"

namespace vorlet {

enum class CodeChar : std::uint8_t { section, ampersand };

// "§" (U+00A7) or "&"; nothing else introduces codes.
std::optional<CodeChar> code_char_from(char32_t c);

// How the codes of a text are read.
struct Dialect {
    CodeChar code_char = CodeChar::section;
    // "CxCRCRCGCGCBCB" and "C#RRGGBB" (C the code character, or "§") set an RGB colour.
    bool hex_colors = false;
    // As the game's renderer reads its UTF-16 text: U+212A KELVIN SIGN is the code "k", a code
    // character beyond the Basic Multilingual Plane leaves its second half drawn as U+FFFD, a
    // last "§" vanishes, and neighbouring runs of one look join into one span. Otherwise as
    // Vorlet::parse reads: only ASCII code characters do anything, a code takes its whole
    // character, a last "§" is text, and every run between codes is a span of its own.
    bool as_rendered = true;
};

// The game's own renderer: "§" only, no hex forms.
inline constexpr Dialect renderer_dialect{CodeChar::section, false, true};
// Vorlet::parse's reading, which the JSON readers apply to a component's strings.
inline constexpr Dialect contract_dialect{CodeChar::section, false, false};

// How the codes of a text meet the look it is read in.
enum class Inheritance : std::uint8_t {
    // The text starts in the look, and "§r" returns to it.
    base,
    // Codes are read from no look, and each run then takes the look's colour when it has none
    // and the look's decorations when it has none; "§r" returns to no look (a JSON bare string).
    own_decorations,
    // The same, but codes are read only when some run has a colour, and a run's decorations
    // are added to the look's (a JSON component's "text").
    added_decorations,
};
// Under either JSON inheritance, text that leaves no run (codes only) or whose codes are not
// read is one span in the look, codes and all; empty text adds nothing.

struct LegacyRules {
    Dialect dialect = renderer_dialect;
    Inheritance inheritance = Inheritance::base;
};

// The JSON readers' rules for a bare string and for a component's "text".
inline constexpr LegacyRules bare_string_rules{contract_dialect, Inheritance::own_decorations};
inline constexpr LegacyRules component_text_rules{contract_dialect, Inheritance::added_decorations};

// Appends the spans of legacy `text`, read in `look` under `rules`, to `out`. Empty runs
// vanish; with a rendered dialect a run joins the span before it (one of `out`'s own, too) when
// their looks match.
void append_legacy(Vorlet& out, std::string_view text, Look look, const LegacyRules& rules);

// Legacy text with its codes, the "&" codes and the hex forms, as a client shows it.
Vorlet read_legacy(std::string_view text, CodeChar code_char);
// The same from fixed-width code points (`Unit` is std::uint8_t, char16_t or char32_t, one unit
// per scalar value, as interpreters keep strings), read in one pass; nullopt for a lone
// surrogate, which UTF-8 cannot hold.
template <class Unit>
std::optional<Vorlet> read_legacy(const Unit* text, std::size_t n, CodeChar code_char);

namespace detail {

// Transitional, for the game's reading until it holds a Look: its colour and style apart, and
// the entry point in its argument order with the base inheritance.
struct Look {
    std::optional<TextColor> color;
    Style style;

    friend bool operator==(const Look&, const Look&) = default;
};
inline void append_legacy(Vorlet& out, std::string_view text, const Look& base, Dialect dialect) {
    vorlet::append_legacy(out, text, vorlet::Look(base.color, base.style),
                          LegacyRules{dialect, Inheritance::base});
}

}  // namespace detail
}  // namespace vorlet
