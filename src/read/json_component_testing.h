// For tests only, oracles that production's faster paths must equal: the writer of spans as
// compact JSON in UTF-8 (for the writers of str units, write_json and json_units), and the
// reading of a JSON component's strings as it was before the one append_legacy (dialect.h)
// took it over (for that append_legacy's JSON rules).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/color.h"
#include "model/text.h"
#include "scan/legacy_scan.h"
#include "write/json_layout.h"
#include "write/json_units.h"

namespace vorlet::json_testing {

// Compact JSON: one object per span, members in fixed order, only set flags; several spans go in
// an array behind an empty component, so that none inherits from another. Span text is as it is
// but for the escapes of json_units::escape_of.
inline std::string to_json(const Vorlet& text) {
    struct StringSink {
        std::string& out;
        void append_piece(const json_layout::Piece& p) { out.append(p.text()); }
        void push_back(char c) { out.push_back(c); }
        void append_escaped(std::string_view s) {
            json_units::for_each_run(
                s, [&](std::string_view run) { out.append(run); },
                [&](const json_units::Escape& e) { out.append(e.text, e.size); });
        }
    };
    std::string out;
    StringSink sink{out};
    json_layout::append_text(sink, text);
    return out;
}

}  // namespace vorlet::json_testing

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
// holds the legacy spans on the way.
inline void append_legacy(std::string_view s, const std::optional<TextColor>& color, Style style,
                          CodePolicy policy, Vorlet& out, Vorlet& scratch) {
    if (s.empty()) return;
    if (vorlet::detail::find_section(s, 0) != vorlet::detail::npos) {
        scratch.truncate(0);
        Vorlet::parse(s, scratch);
        const Vorlet& legacy = scratch;
        const bool any_color = std::any_of(legacy.begin(), legacy.end(),
                                           [](const SpanView& span) { return span.color; });
        const bool read = policy == CodePolicy::bare_string || any_color;
        if (read && !legacy.text().empty()) {
            for (SpanView span : legacy) {
                if (!span.color) span.color = color;
                if (policy == CodePolicy::component_text) {
                    span.style = span.style | style;
                } else if (!any_decoration(span.style)) {
                    span.style = style;
                }
                out.append(span);
            }
            return;
        }
    }
    out.append(s, color, style);
}

}  // namespace vorlet::component
