// Terminal text with SGR escapes ("ESC [ params m"). Between spans one escape carries the
// attributes that change, or a reset and the new span's attributes when that is shorter.
#include <array>
#include <charconv>
#include <cstdint>

#include "write/writer_common.h"
#include "write/writers.h"

namespace vorlet {
namespace {

// The standard SGR foreground codes of the sixteen named colours, by index: the dark ones are
// the eight basic colours, the light ones their bright forms.
constexpr std::array<std::uint8_t, NamedColor::count> kNamedSgr{
    30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97,
};
constexpr std::string_view kDefaultColorSgr = "39";

// SGR codes that turn each decoration on and off, in the order of `decorations`; obfuscated
// has none.
struct DecorationSgr {
    std::string_view on, off;
};
constexpr std::array<DecorationSgr, decorations.size()> kDecorationSgr{{
    {"1", "22"},
    {"3", "23"},
    {"4", "24"},
    {"9", "29"},
    {{}, {}},
}};

// The xterm 256-colour palette beyond the sixteen system colours: a 6x6x6 cube (16 + 36 r +
// 6 g + b) and a ramp of 24 greys (232 + k, level 8 + 10 k).
constexpr std::array<std::uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};
constexpr int kCubeStart = 16, kGreyStart = 232, kGreys = 24;

int squared(int v) {
    return v * v;
}

int distance2(Rgb a, Rgb b) {
    return squared(a.r - b.r) + squared(a.g - b.g) + squared(a.b - b.b);
}

// Nearest cube level of one channel; a tie goes to the lower level.
int nearest_cube_level(std::uint8_t c) {
    int best = 0;
    for (int k = 1; k < static_cast<int>(kCubeLevels.size()); ++k) {
        if (squared(kCubeLevels[k] - c) < squared(kCubeLevels[best] - c)) best = k;
    }
    return best;
}

}  // namespace

// Euclidean in RGB; ties go to the lower index. The cube's nearest point is found channel by
// channel (the distance is a sum over channels), which also yields its lowest index on ties.
int nearest_palette256(Rgb c) {
    const int r = nearest_cube_level(c.r), g = nearest_cube_level(c.g), b = nearest_cube_level(c.b);
    const Rgb cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
    int best = kCubeStart + 36 * r + 6 * g + b;
    int best_distance = distance2(c, cube);
    for (int k = 0; k < kGreys; ++k) {
        const auto level = static_cast<std::uint8_t>(8 + 10 * k);
        const int d = distance2(c, Rgb{level, level, level});
        if (d < best_distance) best = kGreyStart + k, best_distance = d;
    }
    return best;
}

NamedColor nearest_named(Rgb c) {
    NamedColor best{0};
    for (std::uint8_t k = 1; k < NamedColor::count; ++k) {
        if (distance2(c, NamedColor{k}.rgb()) < distance2(c, best.rgb())) best = NamedColor{k};
    }
    return best;
}

namespace {

// The colour parameters of one span ("38;2;r;g;b", "38;5;n", "91"), empty for no colour.
// Spans whose colours come out alike need no escape between them.
class ColorParams {
  public:
    ColorParams() = default;
    ColorParams(const std::optional<TextColor>& color, AnsiColors mode) {
        if (!color || mode == AnsiColors::none) return;
        const Rgb rgb = color->rgb();
        switch (mode) {
            case AnsiColors::truecolor:
                append("38;2;"), number(rgb.r), append(";"), number(rgb.g), append(";"),
                    number(rgb.b);
                break;
            case AnsiColors::palette256:
                append("38;5;"), number(nearest_palette256(rgb));
                break;
            default: {
                const NamedColor named =
                    color->is_named() ? color->named_color() : nearest_named(rgb);
                number(kNamedSgr[named.index]);
                break;
            }
        }
    }

    std::string_view view() const { return {text_.data(), size_}; }
    friend bool operator==(const ColorParams& a, const ColorParams& b) {
        return a.view() == b.view();
    }

  private:
    void append(std::string_view s) {
        for (char c : s) text_[size_++] = c;
    }
    void number(int v) {
        size_ = static_cast<std::uint8_t>(
            std::to_chars(text_.data() + size_, text_.data() + text_.size(), v).ptr - text_.data());
    }

    std::array<char, 20> text_{};  // "38;2;255;255;255" is the longest
    std::uint8_t size_ = 0;
};

struct AnsiState {
    ColorParams color;
    unsigned decorations = 0;  // a look's decoration bits, only those that have an SGR code
};

// The decorations that have an SGR code, as a look's decoration bits.
constexpr unsigned kShownDecorations = [] {
    unsigned bits = 0;
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (!kDecorationSgr[k].on.empty()) bits |= 1u << k;
    }
    return bits;
}();

void add_param(std::string& params, std::string_view p) {
    if (!params.empty()) params.push_back(';');
    params += p;
}

// The parameters that change `from` into `to`, attribute by attribute.
void changes(const AnsiState& from, const AnsiState& to, std::string& params) {
    if (!(from.color == to.color)) {
        add_param(params, to.color.view().empty() ? kDefaultColorSgr : to.color.view());
    }
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        const bool was = from.decorations >> k & 1, is = to.decorations >> k & 1;
        if (was != is) add_param(params, is ? kDecorationSgr[k].on : kDecorationSgr[k].off);
    }
}

// A reset, then everything `to` sets.
void reset_to(const AnsiState& to, std::string& params) {
    params.clear();
    params.push_back('0');
    if (!to.color.view().empty()) add_param(params, to.color.view());
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (to.decorations >> k & 1) add_param(params, kDecorationSgr[k].on);
    }
}

void append_sgr(std::string& out, std::string_view params) {
    out += "\x1b[";
    out += params;
    out.push_back('m');
}

// An escape and the longest parameters, with room to spare.
constexpr std::size_t kEscapeRoom = 48;

}  // namespace

std::string to_ansi(const Vorlet& text, AnsiColors colors) {
    std::size_t size = 0;
    for (const SpanView span : text) {
        size += writer::span_text(text, span).size() + kEscapeRoom;
    }
    std::string out;
    out.reserve(size);

    const AnsiState plain;
    AnsiState state;
    std::string by_change, by_reset;
    Look last;  // the look whose colour state.color was made from
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view s = writer::span_text(text, text[i]);
        if (s.empty()) continue;
        const Look look = text.look(i);
        AnsiState next{state.color, look.decoration_bits() & kShownDecorations};
        if (look.color_bits() != last.color_bits()) next.color = ColorParams(look.color(), colors);
        last = look;
        by_change.clear();
        changes(state, next, by_change);
        if (!by_change.empty()) {
            reset_to(next, by_reset);
            append_sgr(out, by_reset.size() < by_change.size() ? by_reset : by_change);
        }
        state = next;
        writer::for_each_display_piece(
            s, [](char) { return false; }, [&out](std::string_view run) { out += run; },
            [](char) {});
    }
    if (!(state.color == plain.color) || state.decorations != plain.decorations) {
        append_sgr(out, "0");
    }
    return out;
}

}  // namespace vorlet
