// Shared helpers of the fuzz targets: checks that survive NDEBUG, and builders of random core
// values from the fuzzer's bytes.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "color.h"
#include "layout.h"
#include "system.h"
#include "text.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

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
