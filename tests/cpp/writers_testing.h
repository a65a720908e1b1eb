// Helpers of the writer tests: compact spans, the canonical form that round trips compare, a
// table row of expected output, and a seeded generator of random texts.
#pragma once

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/text.h"

namespace vorlet::testing {

inline TextColor named(std::uint8_t index) {
    return TextColor::named(NamedColor{index});
}

// Decorations by their legacy code letters: deco("lm") is bold and strikethrough.
inline Style deco(std::string_view codes) {
    Style s;
    for (const Decoration& d : decorations) {
        if (codes.find(d.code) != std::string_view::npos) s.*d.flag = true;
    }
    return s;
}

inline Span span(std::string text, std::optional<TextColor> color = std::nullopt,
                 Style style = {}) {
    return Span{std::move(text), color, style};
}

// Neighbours of equal colour and style merged, empty spans dropped.
inline Vorlet canonical(const Vorlet& v) {
    Vorlet out;
    for (const SpanView s : v) {
        if (s.text.empty()) continue;
        if (!out.empty() && out.back().color == s.color && out.back().style == s.style) {
            out.extend_last(s.text);
        } else {
            out.append(s);
        }
    }
    return out;
}

// A writer's expected output for some spans.
struct WriteCase {
    std::string name;
    std::vector<Span> spans;
    std::string expected;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

// Random texts: a few spans of pieces from `alphabet`, with no colour, a named colour, an RGB
// colour (sometimes equal to a named one) and any decorations; some spans are empty.
class RandomTexts {
  public:
    RandomTexts(unsigned seed, std::vector<std::string> alphabet)
        : rng_(seed), alphabet_(std::move(alphabet)) {}

    Vorlet next() {
        Vorlet v;
        const int n = pick(0, 6);
        for (int k = 0; k < n; ++k) {
            Span s;
            switch (pick(0, 3)) {
                case 0:
                    break;
                case 1:
                    s.color = named(static_cast<std::uint8_t>(pick(0, 15)));
                    break;
                case 2: {
                    const Rgb c = NamedColor{static_cast<std::uint8_t>(pick(0, 15))}.rgb();
                    s.color = TextColor::rgb(c.r, c.g, c.b);
                    break;
                }
                default:
                    s.color = TextColor::rgb(byte(), byte(), byte());
            }
            // Mostly few decorations, so that neighbours often share some.
            for (const Decoration& d : decorations) s.style.*d.flag = pick(0, 3) == 0;
            const int pieces = pick(0, 4);
            for (int p = 0; p < pieces; ++p) {
                s.text += alphabet_[static_cast<std::size_t>(
                    pick(0, static_cast<int>(alphabet_.size()) - 1))];
            }
            v.append(s.text, s.color, s.style);
        }
        return v;
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(pick(0, 255)); }

    std::mt19937 rng_;
    std::vector<std::string> alphabet_;
};

}  // namespace vorlet::testing

namespace vorlet {

// Readable failures of span comparisons.
inline void PrintTo(const Span& s, std::ostream* out) {
    std::ostream& os = *out;
    os << "'" << s.text << "' ";
    if (!s.color) {
        os << "-";
    } else if (s.color->is_named()) {
        os << s.color->named_color().name();
    } else {
        os << s.color->to_hex();
    }
    for (const Decoration& d : decorations) {
        if (s.style.*d.flag) os << " " << d.name;
    }
}

inline void PrintTo(const Vorlet& v, std::ostream* os) {
    *os << "[";
    for (const SpanView s : v) {
        *os << "{";
        PrintTo(s.owned(), os);
        *os << "}";
    }
    *os << "]";
}

}  // namespace vorlet
