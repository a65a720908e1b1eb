// The rule sets of the drawing pipeline (draw/pipeline.h): what becomes of each laid-out glyph
// in one kind of drawing. Where drawings lay text out differently (line breaks, the line
// advance, the shadow's offset), that belongs in LayoutSettings; everything after placement is
// decided here. The game's own drawing, with its bold copies and sheared italics, lays text out
// on a grid of its own and draws sampled copies of each glyph: GameRules.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "draw/canvas.h"
#include "draw/pipeline.h"
#include "glyphs/font_system.h"
#include "glyphs/game_glyphs.h"
#include "layout/game_layout.h"
#include "layout/layout.h"

namespace vorlet {

// vorlet.render's rules: every laid-out glyph as it stands, a NaN position truncated to 0 like
// any other; decorations and obfuscation draw nothing of their own.
struct ContractRules {
    bool places(const PlacedGlyph&) const { return true; }
    char32_t character(const PlacedGlyph& p) const { return p.glyph.ch; }
    template <class Stroke>
    void strokes(const PlacedGlyph&, Stroke&&) const {}
};

// vorlet_ext's pictures: the game's rules, over the game's layout (draw/game_layout.h). Each
// character is drawn as copies of its glyph, sampled onto the pixel grid (draw/game_glyphs.h):
// its shadow first when shadows are on (one kind offset right and down, in the shadow colour),
// then the glyph; a bold character's copies each twice, the second one kind offset right; an
// italic one sheared, its offset 1 - y / 4 design pixels at y design pixels below the line's
// top. With decorations, each copy's underline (8 design pixels below the line's top) and
// strikethrough (the design pixel centred 4 below it) run from a design pixel left of the pen
// to the end of the advance, and obfuscated characters draw stand-ins chosen from the seed.
class GameRules {
  public:
    struct Options {
        bool shadow = true;
        bool decorations = true;
        std::uint64_t obfuscation_seed = 0;
        // Where the layout's origin lies, in half design pixels (a tooltip's padding).
        std::int64_t left = 0, top = 0;
    };

    GameRules(GameGlyphs& glyphs, const GameLayoutSettings& layout, const Options& options)
        : glyphs_(&glyphs), layout_(&layout), options_(options) {}

    // The marks of one character, handed to visit.bitmap(mask, left, top, rgba) and
    // visit.rect(rect, rgba). Lines at a position that is not a number are left out.
    template <class Visit>
    void marks(const GamePlaced& p, Visit& visit) const {
        LineTop top = line_top(*layout_, p.line);
        if (!std::isfinite(top.px)) return;
        top.half += options_.top;
        const DrawSpan& span = *p.span;
        const std::uint32_t source = glyph_source(p);
        const std::int32_t offset = kind_offset(p.glyph.kind);
        if (options_.shadow) {
            const std::uint32_t shadow =
                span.shadow_rgba ? *span.shadow_rgba : pack_rgba(span.color.shadow_rgb(), 255);
            copy(p, source, top, offset, shadow, visit);
        }
        copy(p, source, top, 0, pack_rgba(span.color.rgb(), 255), visit);
    }

  private:
    template <class Visit>
    void copy(const GamePlaced& p, std::uint32_t source, const LineTop& top, std::int32_t d,
              std::uint32_t rgba, Visit& visit) const {
        const Style& style = p.span->style;
        const std::int64_t x = p.x + options_.left + d;
        if (p.ch != U' ') {
            glyph(source, style.italic, x, top, d, rgba, visit);
            if (style.bold)
                glyph(source, style.italic, x + kind_offset(p.glyph.kind), top, d, rgba, visit);
        }
        if (!options_.decorations) return;
        if (style.underlined) visit.rect(bar(x - 2, x + p.advance, top, 16 + d), rgba);
        if (style.strikethrough) visit.rect(bar(x - 2, x + p.advance, top, 7 + d), rgba);
    }

    template <class Visit>
    void glyph(std::uint32_t source, bool italic, std::int64_t x, const LineTop& top,
               std::int32_t dy, std::uint32_t rgba, Visit& visit) const {
        const MaskPlace at = glyphs_->place(source, italic, x, top.half, top.px, dy);
        GameMask& mask = glyphs_->find(at.key);
        visit.bitmap(mask, at.column + mask.left, at.row + mask.top, rgba);
    }

    // The pixels whose centres lie in a bar one design pixel high, from x0 to x1 and from y
    // half design pixels below the line's top.
    PixelRect bar(std::int64_t x0, std::int64_t x1, const LineTop& top, std::int64_t y) const {
        const PixelGrid& g = glyphs_->grid();
        return {PixelGrid::first_at(g.column(x0)), PixelGrid::first_at(g.row(top.half, top.px, y)),
                PixelGrid::first_at(g.column(x1)),
                PixelGrid::first_at(g.row(top.half, top.px, y + 2))};
    }

    // The glyph drawn: for obfuscated text a stand-in of the same advance (spaces stay
    // spaces, as in the game), whose own kind does not move the copies.
    std::uint32_t glyph_source(const GamePlaced& p) const {
        const Style& style = p.span->style;
        if (!options_.decorations || !style.obfuscated || p.ch == U' ') return p.glyph.source;
        const std::span<const char32_t> stand_ins =
            glyphs_->fonts().same_advance(p.ch, FontStyle::Regular);
        if (stand_ins.empty()) return p.glyph.source;
        const char32_t ch = stand_ins[mix(options_.obfuscation_seed, p.index) % stand_ins.size()];
        return glyphs_->glyph(ch, p.span->font).source;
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

    GameGlyphs* glyphs_;
    const GameLayoutSettings* layout_;
    Options options_;
};

static_assert(MarkRules<ContractRules>);

}  // namespace vorlet
