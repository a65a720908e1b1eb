// For tests only: the writer of spans as compact JSON in UTF-8, the oracle that the writers of
// str units (write_json, json_units) must equal. Production writes through those.
#pragma once

#include <string>
#include <string_view>

#include "model/text.h"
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
