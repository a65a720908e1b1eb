#include "glyphs/game_glyphs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace vorlet {

namespace {

struct DesignedGlyph {
    char32_t cp;
    std::int32_t advance;  // half design pixels
    std::uint16_t rows[16];
};

#include "design_table.inc"

constexpr std::size_t kDesignedCount = std::size(kDesignedGlyphs);
constexpr std::uint32_t kUniformSources = 0x10000;

// Which of the first 256 code points are designed, for the common case.
constexpr std::array<std::uint64_t, 4> latin_designs() {
    std::array<std::uint64_t, 4> bits{};
    for (const DesignedGlyph& g : kDesignedGlyphs) {
        if (g.cp < 256) bits[g.cp >> 6] |= std::uint64_t{1} << (g.cp & 63);
    }
    return bits;
}
constexpr std::array<std::uint64_t, 4> kLatinDesigns = latin_designs();

// The position of a designed character in the table, or kDesignedCount.
std::size_t designed_index(char32_t ch) {
    const auto* end = kDesignedGlyphs + kDesignedCount;
    const auto* it = std::lower_bound(kDesignedGlyphs, end, ch,
                                      [](const DesignedGlyph& g, char32_t c) { return g.cp < c; });
    return it != end && it->cp == ch ? static_cast<std::size_t>(it - kDesignedGlyphs)
                                     : kDesignedCount;
}

// The line's top lies 7 design pixels above the baseline: the capitals' top row.
constexpr std::int32_t kBaselineHalf = 14;
// Glyph bitmaps are read at 24 pixels per em, one pixel per half design pixel.
constexpr float kSourceSize = 24.0f;

// The largest mask: 2^16 pixels a side, 2^26 pixels.
constexpr std::int64_t kMaxSide = 65536;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

// Keeps positions far inside what the double sums hold exactly; beyond, nothing is drawable.
constexpr double kFar = 1099511627776.0;  // 2^40

// The first integer b with 24 b + base >= threshold: a guess from the quotient, which the
// rounding of one multiplication leaves at most one off, then the exact comparisons.
std::int64_t first_index(double base, double threshold) {
    const double q = (threshold - base) * (1.0 / 24.0);
    constexpr auto far = static_cast<std::int64_t>(kFar);
    if (!(q > -kFar && q < kFar)) return q >= kFar ? far : q <= -kFar ? -far : 0;
    auto b = static_cast<std::int64_t>(q);  // toward zero; then up to the ceiling
    if (static_cast<double>(b) < q) ++b;
    if (24.0 * static_cast<double>(b - 1) + base >= threshold) {
        --b;
    } else if (24.0 * static_cast<double>(b) + base < threshold) {
        ++b;
    }
    return b;
}

// The half design pixel that offset 24 b + base lands in. Exact: the quotient is either an
// integer, computed exactly, or a fraction whose distance from every integer is far beyond
// the rounding of one division.
std::int64_t half_pixel_at(double offset, double size) {
    return static_cast<std::int64_t>(std::floor(offset / size));
}

void trim(SourceBitmap& b) {
    std::int32_t first_row = b.height, last_row = -1, first_col = b.width, last_col = -1;
    for (std::int32_t r = 0; r < b.height; ++r) {
        for (std::int32_t c = 0; c < b.width; ++c) {
            if (!b.at(c, r)) continue;
            first_row = std::min(first_row, r), last_row = std::max(last_row, r);
            first_col = std::min(first_col, c), last_col = std::max(last_col, c);
        }
    }
    if (last_row < 0) {
        b = SourceBitmap{};
        return;
    }
    SourceBitmap out;
    out.left = b.left + first_col;
    out.top = b.top + first_row;
    out.width = last_col - first_col + 1;
    out.height = last_row - first_row + 1;
    out.ink.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (std::int32_t r = 0; r < out.height; ++r) {
        for (std::int32_t c = 0; c < out.width; ++c) {
            out.ink[static_cast<std::size_t>(r * out.width + c)] =
                b.at(first_col + c, first_row + r);
        }
    }
    b = std::move(out);
}

SourceBitmap face_bitmap(const FontSystem& fonts, std::uint16_t index) {
    const GlyphBitmap g = fonts.rasterize_glyph(index, FontStyle::Regular, kSourceSize);
    SourceBitmap b;
    b.left = g.metrics.xmin;
    b.top = kBaselineHalf - (g.metrics.ymin + static_cast<std::int32_t>(g.metrics.height));
    b.width = static_cast<std::int32_t>(g.metrics.width);
    b.height = static_cast<std::int32_t>(g.metrics.height);
    b.ink.resize(g.coverage.size());
    for (std::size_t k = 0; k < g.coverage.size(); ++k) b.ink[k] = g.coverage[k] >= 128;
    trim(b);
    return b;
}

SourceBitmap uniform_bitmap(const DesignedGlyph& g) {
    SourceBitmap b;
    b.width = 16, b.height = 16;
    b.ink.resize(256);
    for (std::int32_t r = 0; r < 16; ++r) {
        for (std::int32_t c = 0; c < 16; ++c)
            b.ink[static_cast<std::size_t>(r * 16 + c)] = g.rows[r] >> c & 1;
    }
    trim(b);
    return b;
}

}  // namespace

namespace detail {

bool is_designed(char32_t ch) {
    if (ch < 256) return kLatinDesigns[ch >> 6] >> (ch & 63) & 1;
    return designed_index(ch) != kDesignedCount;
}

void sample_box(const SourceBitmap& source, const PixelGrid& grid, GameMask& mask) {
    const double s = grid.size;
    const GameMask::Key& key = mask.key;
    mask.metrics = {};
    mask.left = mask.top = 0;
    if (source.height == 0) return;
    const std::int64_t b0 = first_index(key.ny, static_cast<double>(source.top) * s);
    const std::int64_t b1 =
        first_index(key.ny, static_cast<double>(source.top + source.height) * s);
    // Beyond these a copy draws nothing, as the faces' glyphs do (FontSystem::rasterize).
    if (b1 - b0 > kMaxSide) return;
    std::int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    for (std::int64_t b = b0; b < b1; ++b) {
        const double y = 24.0 * static_cast<double>(b) + key.ny;
        const std::int64_t r = half_pixel_at(y, s) - source.top;
        if (r < 0 || r >= source.height) continue;
        std::int32_t c0 = source.width, c1 = -1;
        for (std::int32_t c = 0; c < source.width; ++c) {
            if (source.at(c, static_cast<std::int32_t>(r))) c0 = std::min(c0, c), c1 = c;
        }
        if (c1 < 0) continue;
        const double base = key.italic ? key.nx - 2.0 * s + y / 4.0 : key.nx;
        const std::int64_t a0 = first_index(base, static_cast<double>(source.left + c0) * s);
        const std::int64_t a1 = first_index(base, static_cast<double>(source.left + c1 + 1) * s);
        if (a0 >= a1) continue;
        left = std::min(left, a0), right = std::max(right, a1);
        top = std::min(top, b), bottom = b + 1;
    }
    if (top == INT64_MAX) return;
    if (right - left > kMaxSide || (right - left) * (bottom - top) > kMaxPixels) return;
    // Beyond int32 a glyph lies off any canvas: such a mask stays empty.
    if (left < INT32_MIN || right > INT32_MAX || top < INT32_MIN || bottom > INT32_MAX) return;
    mask.left = static_cast<std::int32_t>(left);
    mask.top = static_cast<std::int32_t>(top);
    mask.metrics.width = static_cast<std::size_t>(right - left);
    mask.metrics.height = static_cast<std::size_t>(bottom - top);
}

void sample_coverage(const SourceBitmap& source, const PixelGrid& grid, const GameMask& mask,
                     std::vector<std::uint8_t>& out) {
    const double s = grid.size;
    const std::size_t w = mask.metrics.width, h = mask.metrics.height;
    out.assign(w * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        const double oy =
            24.0 * static_cast<double>(mask.top + static_cast<std::int64_t>(y)) + mask.key.ny;
        const std::int64_t r = half_pixel_at(oy, s) - source.top;
        if (r < 0 || r >= source.height) continue;
        const double base = mask.key.italic ? mask.key.nx - 2.0 * s + oy / 4.0 : mask.key.nx;
        std::uint8_t* row = out.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const double ox =
                24.0 * static_cast<double>(mask.left + static_cast<std::int64_t>(x)) + base;
            const std::int64_t c = half_pixel_at(ox, s) - source.left;
            if (c >= 0 && c < source.width &&
                source.at(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)))
                row[x] = 255;
        }
    }
}

}  // namespace detail

std::int64_t PixelGrid::first_at(double threshold) {
    return first_index(12.0, threshold);
}

GameGlyph GameGlyphs::glyph(char32_t ch, GlyphFont font) const {
    // The space is its own provider in the game: 4 design pixels, whatever the face says.
    if (ch == U' ') return {fonts_->glyph_index(ch, FontStyle::Regular), GlyphKind::Design, 8};
    const bool designed = detail::is_designed(ch);
    if (font == GlyphFont::Uniform && designed) {
        const std::size_t k = designed_index(ch);
        return {kUniformSources + static_cast<std::uint32_t>(k), GlyphKind::Unifont,
                kDesignedGlyphs[k].advance};
    }
    const std::uint16_t index = fonts_->glyph_index(ch, FontStyle::Regular);
    // Half design pixels are 24ths of the em: whole font units for the built-in faces.
    const std::int64_t units = fonts_->advance_units(index, FontStyle::Regular);
    const auto advance =
        static_cast<std::int32_t>((units * 24 + units_per_em_ / 2) / units_per_em_);
    // The missing-glyph box is drawn on the designs' grid.
    const bool design_kind = font == GlyphFont::Default && (designed || index == 0);
    return {index, design_kind ? GlyphKind::Design : GlyphKind::Unifont, advance};
}

MaskPlace GameGlyphs::place(std::uint32_t source, bool italic, std::int64_t x,
                            std::int64_t top_half, double top_px, std::int64_t dy) const {
    const double column = grid_.column(x);
    const std::int64_t i0 = PixelGrid::first_at(column);
    // Copies on one line share their rows: the last row's place is kept.
    Row& r = last_row_;
    if (!(r.top_half == top_half && r.dy == dy && r.top_px == top_px)) {
        const double row = grid_.row(top_half, top_px, dy);
        r = {top_half, dy, top_px, PixelGrid::first_at(row), 0.0};
        r.ny = 24.0 * static_cast<double>(r.j0) + 12.0 - row;
    }
    return {i0, r.j0, {source, italic, 24.0 * static_cast<double>(i0) + 12.0 - column, r.ny}};
}

std::size_t GameGlyphs::KeyHash::operator()(const GameMask::Key& k) const {
    std::uint64_t x, y;
    std::memcpy(&x, &k.nx, sizeof x);
    std::memcpy(&y, &k.ny, sizeof y);
    std::uint64_t h = (std::uint64_t{k.source} << 1 | (k.italic ? 1u : 0u)) * 0x9E3779B97F4A7C15ull;
    h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= y + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

const SourceBitmap& GameGlyphs::source(std::uint32_t id) {
    auto [it, added] = sources_.try_emplace(id);
    if (added) {
        it->second = id >= kUniformSources ? uniform_bitmap(kDesignedGlyphs[std::min<std::size_t>(
                                                 id - kUniformSources, kDesignedCount - 1)])
                                           : face_bitmap(*fonts_, static_cast<std::uint16_t>(id));
    }
    return it->second;
}

GameMask& GameGlyphs::find(const GameMask::Key& key) {
    if (last_ != nullptr && last_->key == key) return *last_;
    // A few places per glyph at most sizes: most lookups end in the small table in front.
    const std::size_t slot = KeyHash{}(key) % recent_.size();
    GameMask* mask = recent_[slot];
    if (mask == nullptr || !(mask->key == key)) {
        auto [it, added] = masks_.try_emplace(key);
        mask = &it->second;
        if (added) {
            mask->key = key;
            detail::sample_box(source(key.source), grid_, *mask);
        }
        recent_[slot] = mask;
    }
    last_ = mask;
    return *mask;
}

const std::vector<std::uint8_t>& GameGlyphs::rasterize_anew(GameMask& mask) {
    std::vector<std::uint8_t> coverage;
    detail::sample_coverage(source(mask.key.source), grid_, mask, coverage);
    if (cached_bytes_ + coverage.size() > kBudget) {
        scratch_ = std::move(coverage);
        return scratch_;
    }
    cached_bytes_ += coverage.size();
    mask.coverage = std::move(coverage);
    mask.rasterized = true;
    return mask.coverage;
}

}  // namespace vorlet
