// What a JSON component means, shared by the tree walk and the one-pass reader: the members it
// reads, and how the legacy codes of its strings meet the colour and flags it inherits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/color.h"
#include "model/text.h"

namespace vorlet::component {

// How the legacy codes of a JSON string meet the colour and flags it inherits. Either way a span
// without a colour code takes the inherited colour.
enum class CodePolicy : std::uint8_t {
    // A bare string: codes are always read, and a span's own flags, when it has any, replace
    // the inherited ones as a whole.
    bare_string,
    // A component's "text": codes are read only when they include a colour, and their flags are
    // added to the inherited ones.
    component_text,
};

// Appends the spans of JSON string `s` (decoded) read under `policy`; nothing for "". `scratch`
// holds the legacy spans on the way, its buffers kept from one string to the next.
void append_legacy(std::string_view s, const std::optional<TextColor>& color, Style style,
                   CodePolicy policy, Vorlet& out, Vorlet& scratch);

// The members a component reads, the decorations in table order among them. Any other member
// is ignored, its value unread; of a repeated member the last one counts.
enum Member : std::size_t {
    m_text,
    m_color,
    m_first_decoration,
    m_translate = m_first_decoration + decorations.size(),
    m_extra,
    member_count,
};

inline constexpr auto member_names = [] {
    std::array<std::string_view, member_count> names{"text", "color"};
    for (std::size_t f = 0; f < decorations.size(); ++f) {
        names[m_first_decoration + f] = decorations[f].name;
    }
    names[m_translate] = "translate";
    names[m_extra] = "extra";
    return names;
}();

// The member a key names (exact bytes), or member_count.
inline Member member_of(std::string_view key) {
    for (std::size_t m = 0; m < member_count; ++m) {
        if (key == member_names[m]) return static_cast<Member>(m);
    }
    return member_count;
}

}  // namespace vorlet::component
