// JSON text components: the walk that flattens a component tree into spans, and the compact
// writer of spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "model/text.h"
#include "tree/json.h"
#include "write/json_units.h"

namespace vorlet {

// Reads one JSON text and flattens its component tree; fails only where the JSON is invalid.
std::variant<Vorlet, ParseError> try_parse_json_component(std::string_view text);
// The same in one pass: spans are emitted while the text is read, without a value tree.
std::variant<Vorlet, ParseError> read_json_component(std::string_view text);

// Spans as compact JSON (one object per span, members in fixed order, only set flags; several
// spans go in an array behind an empty component, so that none inherits from another), measured
// as code points (see JsonExtent), so that a string of fixed-width units can be made at its
// final size before it is written. The span texts must be valid UTF-8.
JsonExtent measure_json(const Vorlet& text);
// Writes that JSON as measure_json's units into `out`, which holds that many (`Unit` is
// std::uint8_t, char16_t or char32_t, wide enough for max_char).
template <class Unit>
void write_json(const Vorlet& text, Unit* out, std::size_t units);

}  // namespace vorlet
