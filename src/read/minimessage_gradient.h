// The colour sequences of MiniMessage's <gradient> and <rainbow> tags: what their arguments
// mean, and the colour each character of their content takes.
//
// Gradients, with k stops over the n characters (code points) of their content: character i
// sits at p = i (k - 1) / (n - 1) + phase (k - 1) (just phase (k - 1) when n = 1); its colour
// lies between stops floor(p) and floor(p) + 1 (taken modulo k) at t = p - floor(p), linear in
// RGB, each channel a + t (b - a) rounded half up. A negative phase reverses the stops and
// becomes 1 + phase. No stops means white to black; one stop, or a phase outside [-1, 1], makes
// the tag unknown. The result is always an RGB colour.
// Rainbows: character i of n has the hue (i / n + phase / 10) mod 1, or ((n - i) / n + phase /
// 10) mod 1 when reversed by "!", at full saturation and value.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "model/color.h"

namespace vorlet::minimessage {

struct Gradient {
    bool rainbow = false;
    bool reversed = false;  // rainbow only
    double phase = 0;
    std::vector<Rgb> stops;          // gradient only
    std::size_t start = 0, end = 0;  // characters of the whole text, [start, end)
};

// The arguments of <gradient:...> and of <rainbow:...> (the name not among them) into `g`;
// false when the tag cannot take them, which makes it unknown.
bool read_gradient(std::span<const std::string> args, Gradient& g);
bool read_rainbow(std::span<const std::string> args, Gradient& g);

// Character `i` of `n` (n >= 1) of a gradient or rainbow.
TextColor color_at(const Gradient& g, std::size_t i, std::size_t n);

}  // namespace vorlet::minimessage
