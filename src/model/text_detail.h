// Internals of the span store behind model/text.h: what a Vorlet records of each span, and the
// one-byte form of a style that the one-pass JSON reader keeps.
#pragma once

#include <cstdint>
#include <optional>

#include "model/look.h"

namespace vorlet::detail {

// A span as a Vorlet records it: where its text ends (it begins where the one before ends) and
// its look, so that recording a span copies one look word.
struct SpanRecord {
    std::uint64_t end;
    Look look;
    friend bool operator==(const SpanRecord&, const SpanRecord&) = default;
};

// A style as one byte: bit i is decoration i of the table (a Look's decoration bits).
inline std::uint8_t style_bits(const Style& s) {
    return static_cast<std::uint8_t>(Look(std::nullopt, s).decoration_bits());
}
inline Style style_of_bits(std::uint8_t bits) {
    return Look().with_decorations(bits).style();
}

}  // namespace vorlet::detail
