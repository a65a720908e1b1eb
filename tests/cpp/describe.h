// Spans written as short rows for table tests: text, colour ("" for none, a name, or
// "#RRGGBB") and the set decorations as letters (b, i, u, s, o in the decorations' order).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/text.h"

namespace vorlet::testing {

struct Row {
    std::string text;
    std::string color;
    std::string flags;

    friend bool operator==(const Row&, const Row&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Row& r) {
        return os << "{\"" << r.text << "\", \"" << r.color << "\", \"" << r.flags << "\"}";
    }
};

inline std::vector<Row> describe(const Vorlet& v) {
    static constexpr char letters[] = "biuso";
    std::vector<Row> rows;
    for (const SpanView span : v) {
        Row row{std::string(span.text), "", ""};
        if (span.color) {
            row.color = span.color->is_named() ? std::string(span.color->named_color().name())
                                               : span.color->to_hex();
        }
        for (std::size_t k = 0; k < decorations.size(); ++k) {
            if (span.style.*decorations[k].flag) row.flags += letters[k];
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace vorlet::testing
