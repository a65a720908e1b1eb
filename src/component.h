// JSON text components: the walk that flattens a component tree into spans, and the compact
// writer of spans.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "json.h"
#include "text.h"

namespace vorlet {

// Reads one JSON text and flattens its component tree; fails only where the JSON is invalid.
std::variant<Vorlet, ParseError> try_parse_json_component(std::string_view text);

// Compact JSON: one object per span, members in fixed order, only set flags; several spans go in
// an array behind an empty component, so that none inherits from another.
std::string to_json(const Vorlet& text);

}  // namespace vorlet
