// Shared helpers of the fuzz targets: checks that survive NDEBUG, checks of the readers' results
// and of their error positions, and builders of random core values from the fuzzer's bytes.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/cpp/writers_testing.h"
#include "glyphs/font_system.h"
#include "layout/layout.h"
#include "model/color.h"
#include "model/text.h"
#include "scan/utf8.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

// Whether `s` is well-formed UTF-8: every U+FFFD it decodes to was written as such.
inline bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto d = vorlet::utf8::decode(s, i);
        if (d.cp == vorlet::utf8::replacement &&
            s.substr(i, 3) != std::string_view("\xEF\xBF\xBD", 3)) {
            return false;
        }
        i += d.len;
    }
    return true;
}

// What every reader of text gives: no empty span, and no two neighbours of one look.
inline bool is_canonical(const vorlet::Vorlet& v) {
    return vorlet::testing::canonical(v) == v;
}

// An error message's closing " at line L column C", checked to name a line of `input`.
struct LinePosition {
    unsigned long long line = 0;
    unsigned long long column = 0;
    std::size_t line_start = 0;  // byte offset in `input` where the line begins
};

inline LinePosition line_position(std::string_view input, const std::string& message) {
    static constexpr std::string_view at = " at line ";
    const std::size_t where = message.rfind(at);
    FUZZ_CHECK(where != std::string::npos && where > 0);
    LinePosition p;
    int used = 0;
    FUZZ_CHECK(std::sscanf(message.c_str() + where + at.size(), "%llu column %llu%n", &p.line,
                           &p.column, &used) == 2);
    FUZZ_CHECK(where + at.size() + static_cast<std::size_t>(used) == message.size());
    FUZZ_CHECK(p.line >= 1);
    for (unsigned long long l = 1; l < p.line; ++l) {
        const std::size_t nl = input.find('\n', p.line_start);
        FUZZ_CHECK(nl != std::string_view::npos);
        p.line_start = nl + 1;
    }
    return p;
}

// Stops the run showing what went wrong and the two texts that show it.
[[noreturn]] inline void fail(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "%s:\n%s\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

// Two texts that must be equal.
inline void check_same(const std::string& a, const std::string& b, const char* what) {
    if (a != b) fail(what, a, b);
}

// Sizes and widths: the awkward values first, then ordinary ones. Finite sizes stay small
// enough that rasterizing a few dozen glyphs stays quick; the huge ones are refused by the
// rasterizer's own limits, which is what they test.
inline float pick_float(FuzzedDataProvider& in, float lo, float hi) {
    static constexpr float inf = std::numeric_limits<float>::infinity();
    static const float special[] = {
        std::numeric_limits<float>::quiet_NaN(),
        inf,
        -inf,
        0.0f,
        -0.0f,
        -1.0f,
        -8.0f,
        1e30f,
        -1e30f,
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::denorm_min(),
        1e-30f,
        0.5f,
        1.0f,
        7.0f,
        8.0f,
        16.0f,
        70000.0f,
        2000.0f,
    };
    const auto choice = in.ConsumeIntegralInRange<unsigned>(0, 2 * std::size(special));
    if (choice < std::size(special)) return special[choice];
    return in.ConsumeFloatingPointInRange(lo, hi);
}

// A short text biased toward "§" codes, newlines, spaces, controls and characters beyond ASCII;
// may be malformed UTF-8.
inline std::string pick_text(FuzzedDataProvider& in, std::size_t max_units) {
    static const char* const pieces[] = {"\xC2\xA7",
                                         "\n",
                                         " ",
                                         "\t",
                                         "a",
                                         "W",
                                         "\xC2\xA7l",
                                         "\xC2\xA7\x63",
                                         "\xC3\xA9",
                                         "\xE4\xB8\xAD",
                                         "\xF0\x9F\x98\x80",
                                         "\x7F",
                                         "\xC2\x85",
                                         "\xFF",
                                         "\xE2\x80\xAE",
                                         "\0"};
    std::string s;
    const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, max_units);
    for (std::size_t k = 0; k < n && in.remaining_bytes() > 0; ++k) {
        if (in.ConsumeBool()) {
            const auto& p =
                pieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
            s += p[0] == 0 ? std::string(1, '\0') : std::string(p);
        } else {
            s.push_back(static_cast<char>(in.ConsumeIntegral<unsigned char>()));
        }
    }
    return s;
}

inline std::optional<vorlet::TextColor> pick_color(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return std::nullopt;
        case 1:
            return vorlet::TextColor::named(
                vorlet::NamedColor{in.ConsumeIntegralInRange<std::uint8_t>(0, 15)});
        default: {
            const auto r = in.ConsumeIntegral<std::uint8_t>();
            const auto g = in.ConsumeIntegral<std::uint8_t>();
            const auto b = in.ConsumeIntegral<std::uint8_t>();
            return vorlet::TextColor::rgb(r, g, b);
        }
    }
}

inline vorlet::Vorlet pick_spans(FuzzedDataProvider& in, std::size_t max_spans,
                                 std::size_t max_units) {
    vorlet::Vorlet v;
    const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, max_spans);
    for (std::size_t k = 0; k < n && in.remaining_bytes() > 0; ++k) {
        vorlet::Span span;
        span.color = pick_color(in);
        const auto flags = in.ConsumeIntegral<std::uint8_t>();
        for (std::size_t f = 0; f < vorlet::decorations.size(); ++f) {
            span.style.*vorlet::decorations[f].flag = (flags >> f) & 1;
        }
        span.text = pick_text(in, max_units);
        v.append(span.text, span.color, span.style);
    }
    return v;
}

inline vorlet::LayoutSettings pick_settings(FuzzedDataProvider& in) {
    vorlet::LayoutSettings s;
    if (in.ConsumeBool()) s.max_width = pick_float(in, -50.0f, 500.0f);
    s.size = pick_float(in, -10.0f, 48.0f);
    s.line_spacing = pick_float(in, -20.0f, 20.0f);
    s.shadow = in.ConsumeBool();
    s.align = static_cast<vorlet::TextAlign>(in.ConsumeIntegralInRange(0, 2));
    return s;
}

// The built-in faces, loaded once per process.
inline const vorlet::FontSystem& fonts() {
    static const vorlet::FontSystem* system = [] {
        auto made = vorlet::FontSystem::create();
        FUZZ_CHECK(std::holds_alternative<vorlet::FontSystem>(made));
        return new vorlet::FontSystem(std::get<vorlet::FontSystem>(std::move(made)));
    }();
    return *system;
}

}  // namespace fuzz
