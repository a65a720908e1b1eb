// Pictures of formatted text as the game draws them: a canvas sized to the text, lines aligned,
// underline and strikethrough drawn, obfuscated text scrambled, enlarged without smoothing.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "draw/canvas.h"
#include "draw/font_system.h"
#include "draw/layout.h"
#include "draw/memory_limits.h"
#include "model/text.h"

namespace vorlet {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct PictureSettings {
    LayoutSettings layout;
    // Underline, strikethrough and obfuscation (the pictures' rules, draw/rules.h); without
    // them text draws as render_to_canvas draws it.
    bool decorations = true;
    // Chooses the stand-in glyphs of obfuscated text: the same seed gives the same picture.
    std::uint64_t obfuscation_seed = 0;
    // Whole-pixel enlargement of the finished picture, each pixel becoming scale x scale.
    std::uint32_t scale = 1;
    // Pixels (before scaling) around the text on every side.
    std::uint32_t padding = 1;
    // Fills the canvas before drawing; transparent black without it.
    std::optional<Rgba> background;
};

// The whole-pixel box of everything a picture draws, relative to the layout's origin: the line
// boxes, every glyph's ink, shadows and decorations. left and top are at most 0.
struct PictureBox {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;

    std::int64_t width() const { return right - left; }
    std::int64_t height() const { return bottom - top; }
    friend bool operator==(const PictureBox&, const PictureBox&) = default;
};

// The box of the picture draw_picture would make with these settings, before padding and
// scaling.
PictureBox measure_picture(const FontSystem& fonts, const Vorlet& text,
                           const PictureSettings& settings);

// The picture on a new canvas of (box width + 2 * padding) * scale by (box height + 2 *
// padding) * scale pixels. Every canvas it needs at once (both sizes while it is enlarged) must
// fit in the limits; without them, in the memory the process can get, read once.
std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts, const Vorlet& text,
                                               const PictureSettings& settings,
                                               std::optional<MemoryLimits> limits = std::nullopt);

}  // namespace vorlet
