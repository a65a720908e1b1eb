// The rule sets of the drawing pipeline (draw/pipeline.h): what becomes of each laid-out glyph
// in one kind of drawing. Where drawings lay text out differently (line breaks, the line
// advance, the shadow's offset), that belongs in LayoutSettings; everything after placement is
// decided here. Another kind of drawing, such as the game's own with its bold copy and sheared
// italics, is another type with the members that MarkRules names.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "draw/font_system.h"
#include "draw/layout.h"
#include "draw/pipeline.h"

namespace vorlet {

// vorlet.render's rules: every laid-out glyph as it stands, a NaN position truncated to 0 like
// any other; decorations and obfuscation draw nothing of their own.
struct ContractRules {
    bool places(const PlacedGlyph&) const { return true; }
    char32_t character(const PlacedGlyph& p) const { return p.glyph.ch; }
    template <class Stroke>
    void strokes(const PlacedGlyph&, Stroke&&) const {}
};

// The size of a decoration stroke: one pixel of the game's 12-pixel em.
inline float game_pixel(float size) {
    return size / 12.0f;
}

// vorlet_ext.render's rules: glyphs at NaN positions are left out, since truncation would take
// them to the origin wherever it is. With decorations, underlined and struck spans draw their
// strokes after each glyph and obfuscated text draws stand-ins chosen from the seed; without
// them, text draws as under the contract's rules.
class PictureRules {
  public:
    PictureRules(const FontSystem& fonts, bool decorations, std::uint64_t obfuscation_seed)
        : fonts_(&fonts), decorations_(decorations), seed_(obfuscation_seed) {}

    bool places(const PlacedGlyph& p) const {
        return !(std::isnan(p.glyph.x) || std::isnan(p.glyph.y) || std::isnan(p.end_x));
    }

    // A stand-in with the same advance for an obfuscated character; spaces stay spaces, as in
    // the game.
    char32_t character(const PlacedGlyph& p) const {
        const char32_t ch = p.glyph.ch;
        if (!decorations_ || !p.span_style.obfuscated || ch == U' ') return ch;
        const std::span<const char32_t> stand_ins = fonts_->same_advance(ch, p.glyph.style);
        if (stand_ins.empty()) return ch;
        return stand_ins[mix(seed_, p.index) % stand_ins.size()];
    }

    template <class Stroke>
    void strokes(const PlacedGlyph& p, Stroke&& stroke) const {
        if (!decorations_) return;
        if (p.span_style.underlined) stroke(underline(p));
        if (p.span_style.strikethrough) stroke(strikethrough(p));
    }

  private:
    // The underline fills the game pixel row below the descender row; strikethrough the middle
    // row of the five-pixel x-height.
    static PixelRect underline(const PlacedGlyph& p) { return stroke_across(p, 1.0f, 2.0f); }
    static PixelRect strikethrough(const PlacedGlyph& p) { return stroke_across(p, -3.0f, -2.0f); }

    // A stroke across the glyph's whole advance, spaces included, from `above` to `below` game
    // pixels under the baseline. Truncated like glyph positions, so a shadow stroke sits exactly
    // where the glyph shadows do, and at least one pixel thick.
    static PixelRect stroke_across(const PlacedGlyph& p, float above, float below) {
        const float unit = game_pixel(p.glyph.size);
        const std::int64_t y0 = detail::whole(p.glyph.y + above * unit);
        const std::int64_t y1 =
            std::max<std::int64_t>(y0 + 1, detail::whole(p.glyph.y + below * unit));
        return {detail::whole(p.glyph.x), y0, detail::whole(p.end_x), y1};
    }

    // splitmix64 of the seed and the character's index: every character picks independently,
    // so a shadow and its glyph pick the same stand-in and one picture never depends on
    // another.
    static std::uint64_t mix(std::uint64_t seed, std::uint64_t index) {
        std::uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    const FontSystem* fonts_;
    bool decorations_;
    std::uint64_t seed_;
};

static_assert(MarkRules<ContractRules> && MarkRules<PictureRules>);

}  // namespace vorlet
