// Internals of the span store behind model/text.h: what a Vorlet records of each span.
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

}  // namespace vorlet::detail
