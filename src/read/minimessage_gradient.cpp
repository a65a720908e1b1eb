/*
 * Turns tag arguments into a Gradient, then computes one character's colour from it on demand.
 * read_gradient or read_rainbow must succeed first, since color_at relies on the stops and phase
 * they leave behind. After that color_at keeps no state, so characters can be asked for in any
 * order. A failed read may leave the Gradient partly filled.
 */
#include "read/minimessage_gradient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace vorlet::minimessage {
namespace {

std::uint8_t channel(double v) {
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

Rgb lerp(const Rgb& a, const Rgb& b, double t) {
    return {channel(a.r + t * (b.r - a.r)), channel(a.g + t * (b.g - a.g)),
            channel(a.b + t * (b.b - a.b))};
}

Rgb hue_to_rgb(double hue) {
    // Expects hue in [0, 1). A hue of 0.25 gives h6 = 1.5, so sector 1 with f = 0.5: {128, 255,
    // 0}.
    const double h6 = hue * 6;
    const double sector = std::floor(h6);
    const double f = h6 - sector;
    const double up = f * 255, down = (1 - f) * 255;
    switch (static_cast<int>(sector) % 6) {
        case 0:
            return {255, channel(up), 0};
        case 1:
            return {channel(down), 255, 0};
        case 2:
            return {0, 255, channel(up)};
        case 3:
            return {0, channel(down), 255};
        case 4:
            return {channel(up), 0, 255};
        default:
            return {255, 0, channel(down)};
    }
}

double fraction(double v) {
    // Floor keeps negative input in range: -0.3 becomes 0.7.
    return v - std::floor(v);
}

}  // namespace

bool read_gradient(std::span<const std::string> args, Gradient& g) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (auto color = TextColor::parse(args[k])) {
            g.stops.push_back(color->rgb());
            continue;
        }
        const std::string& a = args[k];
        const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), g.phase);
        // A number is accepted only as the last argument and must be consumed whole; the negated
        // range test also rejects NaN.
        if (k + 1 != args.size() || error != std::errc() || end != a.data() + a.size() ||
            !(g.phase >= -1 && g.phase <= 1)) {
            return false;
        }
    }
    if (g.stops.size() == 1) return false;
    if (g.stops.empty()) g.stops = {Rgb{255, 255, 255}, Rgb{0, 0, 0}};
    if (g.phase < 0) {
        // Red, blue at -0.25 becomes blue, red at 0.75.
        std::reverse(g.stops.begin(), g.stops.end());
        g.phase += 1;
    }
    return true;
}

bool read_rainbow(std::span<const std::string> args, Gradient& g) {
    g.rainbow = true;
    if (args.empty()) return true;
    if (args.size() > 1) return false;
    std::string_view a = args[0];
    g.reversed = !a.empty() && a.front() == '!';
    if (g.reversed) a.remove_prefix(1);
    // A lone "!" is valid, an empty argument is not.
    if (a.empty()) return g.reversed;
    int phase = 0;
    const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), phase);
    if (error != std::errc() || end != a.data() + a.size()) return false;
    g.phase = phase;
    return true;
}

TextColor color_at(const Gradient& g, std::size_t i, std::size_t n) {
    if (g.rainbow) {
        const double at = static_cast<double>(g.reversed ? n - i : i) / static_cast<double>(n);
        const Rgb c = hue_to_rgb(fraction(at + g.phase / 10));
        return TextColor::rgb(c.r, c.g, c.b);
    }
    const std::size_t k = g.stops.size();
    // A single character would otherwise divide by zero.
    const double step = n == 1 ? 0.0 : static_cast<double>(k - 1) / static_cast<double>(n - 1);
    const double p = static_cast<double>(i) * step + g.phase * static_cast<double>(k - 1);
    const double low = std::floor(p);  // p >= 0: the phase is never negative here
    // Wrapping is needed even at phase 0, where the last character sits on stop k - 1 and its
    // neighbour would be past the end.
    const auto from = static_cast<std::size_t>(std::fmod(low, static_cast<double>(k)));
    const Rgb c = lerp(g.stops[from], g.stops[(from + 1) % k], p - low);
    return TextColor::rgb(c.r, c.g, c.b);
}

}  // namespace vorlet::minimessage
