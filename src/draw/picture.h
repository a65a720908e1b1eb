// Pictures of formatted text as the game draws them (draw/rules.h, GameRules): a canvas sized
// to the text, lines aligned, enlarged without smoothing; and tooltips, the box the game draws
// around hover text and item lore.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "draw/canvas.h"
#include "draw/memory_limits.h"
#include "glyphs/font_system.h"
#include "layout/game_layout.h"
#include "model/text.h"

namespace vorlet {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct PictureSettings {
    GameLayoutSettings layout;
    bool shadow = true;
    // Underline, strikethrough and obfuscation.
    bool decorations = true;
    // Chooses the stand-in glyphs of obfuscated text: the same seed gives the same picture.
    std::uint64_t obfuscation_seed = 0;
    // Whole-pixel enlargement of the finished picture, each pixel becoming scale x scale.
    std::uint32_t scale = 1;
    // Pixels (before scaling) around the text on every side.
    std::uint32_t padding = 1;
    // Fills the canvas before drawing; transparent black without it.
    std::optional<Rgba> background{};
    // The most pixels the finished picture may have; none without it.
    std::optional<std::uint64_t> max_pixels{};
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
PictureBox measure_picture(const FontSystem& fonts, std::span<const DrawSpan> text,
                           const PictureSettings& settings);
PictureBox measure_picture(const FontSystem& fonts, const Vorlet& text,
                           const PictureSettings& settings);

// The picture on a new canvas of (box width + 2 * padding) * scale by (box height + 2 *
// padding) * scale pixels. Every canvas it needs at once (both sizes while it is enlarged) must
// fit in the limits; without them, in the memory the process can get, read once.
std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts,
                                               std::span<const DrawSpan> text,
                                               const PictureSettings& settings,
                                               std::optional<MemoryLimits> limits = std::nullopt);
std::variant<Canvas, CanvasError> draw_picture(const FontSystem& fonts, const Vorlet& text,
                                               const PictureSettings& settings,
                                               std::optional<MemoryLimits> limits = std::nullopt);

// ---- tooltips ---------------------------------------------------------------------------------

struct TooltipSettings {
    float size = 12.0f;
    std::optional<float> max_width{};
    std::uint64_t obfuscation_seed = 0;
    std::uint32_t scale = 1;
    std::optional<std::uint64_t> max_pixels{};
};

// The game's tooltip colours, ARGB as the game writes them.
inline constexpr std::uint32_t kTooltipBackground = 0xF0100010;
inline constexpr std::uint32_t kTooltipFrameTop = 0x505000FF;
inline constexpr std::uint32_t kTooltipFrameBottom = 0x5028007F;

// A tooltip of the paragraphs (each one line or more), text drawn with shadows: lines 10 design
// pixels apart and 2 more after the first; 3 design pixels of padding, the background one
// pixel beyond on every side but not at the corners, and inside it a one-pixel frame shaded
// from the top colour to the bottom one. Transparent outside the box.
std::variant<Canvas, CanvasError> draw_tooltip(const FontSystem& fonts,
                                               std::span<const std::span<const DrawSpan>> lines,
                                               const TooltipSettings& settings,
                                               std::optional<MemoryLimits> limits = std::nullopt);

}  // namespace vorlet
