// The glyphs as the game draws them: pixel bitmaps placed on a grid of half design pixels (a
// design pixel is size / 12 picture pixels) and sampled onto picture pixels without smoothing,
// every picture pixel taking the colour of the glyph pixel its centre falls in.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "glyphs/font_system.h"

namespace vorlet {

// Our own designs, one design pixel per glyph pixel (the game's bitmap font), and Unifont's
// glyphs, drawn at half size (16 pixels to 8 design pixels).
enum class GlyphKind : std::uint8_t { Design, Unifont };

// How far a shadow, and a bold glyph's second copy, lie from the glyph: one design pixel, half
// of one for Unifont glyphs. In half design pixels, the grid of every position.
inline std::int32_t kind_offset(GlyphKind kind) {
    return kind == GlyphKind::Design ? 2 : 1;
}

// The font a span is drawn in: the default one (our designs where there are some, Unifont for
// the rest), or the uniform one, which draws every character with its Unifont glyph.
enum class GlyphFont : std::uint8_t { Default, Uniform };

// A character as the game's layout needs it.
struct GameGlyph {
    std::uint32_t source;  // which bitmap: see GameGlyphs::source
    GlyphKind kind;
    std::int32_t advance;  // in half design pixels, a bold copy not included
};

// A glyph's pixels in half design pixels: (left, top) is the top-left pixel's place right of
// the pen and below the line's top; ink is width * height bytes of 0 or 1, rows top down.
struct SourceBitmap {
    std::int32_t left = 0, top = 0;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> ink;

    bool at(std::int32_t col, std::int32_t row) const {
        return ink[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(col)] != 0;
    }
};

// The picture-pixel grid of one drawing at one size. A picture pixel (i, j) has its centre at
// (i + 1/2, j + 1/2); a position p in half design pixels lies at p * size / 24 picture pixels.
// Every test is one exact comparison, 24 i + 12 >= threshold, with thresholds exact in double
// (integers times the float size, sums of them and of float line spacings), so that rounding
// never moves a pixel across an edge.
struct PixelGrid {
    double size;

    // The threshold of a horizontal position in half design pixels.
    double column(std::int64_t half_pixels) const {
        return static_cast<double>(half_pixels) * size;
    }
    // The threshold of a vertical position: half design pixels below a line whose top is
    // `top_px` picture pixels (the spacing part) plus `top_half` half design pixels down.
    double row(std::int64_t top_half, double top_px, std::int64_t half_pixels) const {
        return 24.0 * top_px + static_cast<double>(top_half + half_pixels) * size;
    }
    // The first pixel whose centre lies at or past a threshold.
    static std::int64_t first_at(double threshold);
};

// One copy of a glyph sampled onto the grid: its box (left, top are pixels from the copy's
// reference pixel) and, once made, its coverage (0 or 255 per pixel).
struct GameMask {
    struct Key {
        std::uint32_t source;
        bool italic;
        // 24 i0 + 12 minus the copy's column and row thresholds at its reference pixel (i0,
        // j0): all that the sampling depends on besides the size, each in [0, 24).
        double nx, ny;
        friend bool operator==(const Key&, const Key&) = default;
    };

    GlyphMetrics metrics;  // width and height of the box; the rest unused
    std::int32_t left = 0, top = 0;
    std::vector<std::uint8_t> coverage;
    bool rasterized = false;
    Key key{};
};

// A copy's reference pixel and the key of its mask.
struct MaskPlace {
    std::int64_t column, row;
    GameMask::Key key;
};

// The glyphs of one drawing: the characters' kinds and advances, their bitmaps, and the masks
// of their copies, each sampled once for all copies at the same place relative to the pixel
// grid (at sizes that are multiples of 12, a few places per glyph).
class GameGlyphs {
  public:
    GameGlyphs(const FontSystem& fonts, float size)
        : fonts_(&fonts),
          grid_{size},
          units_per_em_(std::max<std::int64_t>(
              1, static_cast<std::int64_t>(fonts.units_per_em(FontStyle::Regular)))) {}
    GameGlyphs(GameGlyphs&&) = delete;

    const FontSystem& fonts() const { return *fonts_; }
    const PixelGrid& grid() const { return grid_; }

    // The character in the font. Sources below 2^16 are glyphs of the regular face; those
    // above, Unifont glyphs of designed characters, which only the uniform font draws.
    GameGlyph glyph(char32_t ch, GlyphFont font) const;

    // The reference pixel and mask key of a copy with its pen at `x` half design pixels on
    // the line whose top is (top_half, top_px), moved down `dy` half design pixels.
    MaskPlace place(std::uint32_t source, bool italic, std::int64_t x, std::int64_t top_half,
                    double top_px, std::int64_t dy) const;

    // The mask of a key, its box made; its coverage only through rasterize(). Entries stay
    // where they are. Copies of one glyph come in a row, so the last one is kept at hand.
    GameMask& find(const GameMask::Key& key);
    // The mask's coverage: kept while the masks hold less than kBudget bytes, beyond that in
    // a scratch buffer until the next call.
    const std::vector<std::uint8_t>& rasterize(GameMask& mask) {
        return mask.rasterized ? mask.coverage : rasterize_anew(mask);
    }

    // The glyph's bitmap, made once per drawing.
    const SourceBitmap& source(std::uint32_t source);

    using Glyph = GameMask;
    static constexpr std::size_t kBudget = std::size_t{64} << 20;

  private:
    struct KeyHash {
        std::size_t operator()(const GameMask::Key& k) const;
    };
    const std::vector<std::uint8_t>& rasterize_anew(GameMask& mask);

    // The last row place() found.
    struct Row {
        std::int64_t top_half = INT64_MIN, dy = 0;
        double top_px = 0.0;
        std::int64_t j0 = 0;
        double ny = 0.0;
    };

    const FontSystem* fonts_;
    PixelGrid grid_;
    std::int64_t units_per_em_;
    mutable Row last_row_;
    std::array<GameMask*, 64> recent_{};
    std::unordered_map<std::uint32_t, SourceBitmap> sources_;
    std::unordered_map<GameMask::Key, GameMask, KeyHash> masks_;
    std::vector<std::uint8_t> scratch_;
    std::size_t cached_bytes_ = 0;
    GameMask* last_ = nullptr;
};

namespace detail {

// Whether a character is one of our own designs (the faces' other glyphs are Unifont's).
bool is_designed(char32_t ch);

// The box of a source bitmap's copy sampled at `key` (left, top from the reference pixel);
// empty when no pixel centre falls in its ink.
void sample_box(const SourceBitmap& source, const PixelGrid& grid, GameMask& mask);
// Its coverage over that box.
void sample_coverage(const SourceBitmap& source, const PixelGrid& grid, const GameMask& mask,
                     std::vector<std::uint8_t>& out);

}  // namespace detail

}  // namespace vorlet
