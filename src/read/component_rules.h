// How the legacy codes of a JSON component's strings meet the colour and flags they inherit,
// shared by the tree walk and the one-pass reader.
#pragma once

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

}  // namespace vorlet::component
