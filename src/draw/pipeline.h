// The one drawing pipeline. for_each_mark walks laid-out glyphs, shadows included, and turns
// each into marks under a rule set (draw/rules.h): the glyph in the character the rules show,
// then the rules' strokes. Sinks take the marks: a Painter blits them onto a canvas, MarkBounds
// grows a box over them and keeps them for a Painter to replay. The contract's renderer and
// the pictures differ only in their rule set and in how they size their canvas.
#pragma once

#include <algorithm>
#include <climits>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "draw/canvas.h"
#include "draw/pipeline_detail.h"
#include "glyphs/font_system.h"
#include "layout/layout.h"
#include "model/text.h"

namespace vorlet {

// Whole pixels [x0, x1) x [y0, y1), possibly empty.
struct PixelRect {
    std::int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

namespace detail {
// Fills the part of a rectangle that lies on the canvas (see fill_rect).
inline void fill_clipped(Canvas& canvas, const PixelRect& r, std::uint32_t rgba) {
    const auto w = static_cast<std::int64_t>(canvas.width());
    const auto h = static_cast<std::int64_t>(canvas.height());
    const PixelRect c{std::max<std::int64_t>(r.x0, 0), std::max<std::int64_t>(r.y0, 0),
                      std::min(r.x1, w), std::min(r.y1, h)};
    if (c.empty()) return;
    fill_rect(canvas, static_cast<std::size_t>(c.x0), static_cast<std::size_t>(c.y0),
              static_cast<std::size_t>(c.x1), static_cast<std::size_t>(c.y1), rgba);
}
}  // namespace detail

// The coverage bitmaps of one drawing. Glyph origins are whole pixels, so a bitmap depends
// only on (face, glyph, size): each is rasterized once, and only when a copy of it first lands
// on the canvas (boxes come first and are cheap). Made for one drawing and freed with it.
class GlyphCache {
  public:
    struct Glyph {
        GlyphMetrics metrics;  // the box; all a glyph needs to be placed or clipped away
        std::vector<std::uint8_t> coverage;
        bool rasterized = false;
        // What the bitmap is of; in the padding after the flag, so an entry stays 64 bytes.
        FontStyle face = FontStyle::Regular;
        std::uint16_t index = 0;
        float size = 0.0f;
    };

    explicit GlyphCache(const FontSystem& fonts) : fonts_(&fonts) {}
    // The entries move with the map, so the one at hand stays valid; the source has none.
    GlyphCache(GlyphCache&& o) noexcept
        : fonts_(o.fonts_),
          glyphs_(std::move(o.glyphs_)),
          scratch_(std::move(o.scratch_)),
          cached_bytes_(std::exchange(o.cached_bytes_, 0)),
          last_(std::exchange(o.last_, nullptr)),
          last_ch_(o.last_ch_),
          last_face_(o.last_face_),
          last_size_bits_(o.last_size_bits_) {}

    // The glyph's entry, with its box; its coverage only once rasterize() was called on it.
    // Entries stay where they are. A shadow comes right before its glyph, so every other
    // lookup is the one just made: it is kept at hand.
    Glyph& find(char32_t ch, FontStyle face, float size) {
        std::uint32_t size_bits;
        std::memcpy(&size_bits, &size, sizeof size_bits);
        if (last_ == nullptr || ch != last_ch_ || face != last_face_ ||
            size_bits != last_size_bits_) {
            last_ = &look_up(ch, face, size, size_bits);
            last_ch_ = ch, last_face_ = face, last_size_bits_ = size_bits;
        }
        return *last_;
    }
    // The entry's bitmap. Kept while the cache holds less than kBudget bytes of bitmaps;
    // beyond that, the bitmap lives in a scratch buffer until the next call.
    const std::vector<std::uint8_t>& rasterize(Glyph& glyph) {
        return glyph.rasterized ? glyph.coverage : rasterize_anew(glyph);
    }

    static constexpr std::size_t kBudget = std::size_t{64} << 20;

  private:
    Glyph& look_up(char32_t ch, FontStyle face, float size, std::uint32_t size_bits);
    const std::vector<std::uint8_t>& rasterize_anew(Glyph& glyph);

    const FontSystem* fonts_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<std::uint8_t> scratch_;
    std::size_t cached_bytes_ = 0;
    Glyph* last_ = nullptr;
    char32_t last_ch_ = 0;
    FontStyle last_face_ = FontStyle::Regular;
    std::uint32_t last_size_bits_ = 0;
};

// A glyph's bitmap, from a cache of bitmaps (GlyphCache, or another with a Glyph type holding
// `metrics` and a rasterize() that gives its coverage), with its top-left pixel at (left, top).
template <class Cache>
struct BasicGlyphMark {
    typename Cache::Glyph* glyph;
    std::int32_t left, top;
    std::uint32_t rgba;
};
using GlyphMark = BasicGlyphMark<GlyphCache>;
// A solid stroke. Strokes are truncated floats: int32 already.
struct StrokeMark {
    std::int32_t x0, y0, x1, y1;
    std::uint32_t rgba;
};
// One mark as drawing needs it, recorded while measuring.
template <class Cache>
using BasicMark = std::variant<BasicGlyphMark<Cache>, StrokeMark>;
using Mark = BasicMark<GlyphCache>;

// Blits marks onto a canvas, shifted by whole pixels from where they were placed: glyphs
// through their coverage, strokes as solid pixels (blended, when not opaque), all clipped to
// the canvas. The shift is applied after truncation, so that a picture is exactly what its box
// was measured from.
template <class Cache>
class BasicPainter {
  public:
    using Glyph = typename Cache::Glyph;

    BasicPainter(Canvas& canvas, Cache& cache, std::int64_t dx = 0, std::int64_t dy = 0)
        : canvas_(&canvas), cache_(&cache), dx_(dx), dy_(dy) {}

    // Pen x and baseline y, for a cache of a face's glyphs. Blanks, controls and glyphs whose
    // box lies wholly outside the canvas are never rasterized.
    void glyph(char32_t ch, FontStyle face, std::uint32_t rgba, float x, float y, float size) {
        // Nothing lands on an empty canvas, so it is not worth looking a glyph up for.
        if (detail::is_blank(ch) || canvas_->size_bytes() == 0) return;
        Glyph& g = cache_->find(ch, face, size);
        const detail::GlyphOrigin o = detail::glyph_origin(g.metrics, x, y);
        place({&g, o.left, o.top, rgba});
    }
    // A cached bitmap with its top-left pixel at (left, top).
    void bitmap(Glyph& g, std::int64_t left, std::int64_t top, std::uint32_t rgba) {
        if (canvas_->size_bytes() == 0) return;
        if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
        place({&g, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), rgba});
    }
    void rect(const PixelRect& r, std::uint32_t rgba) {
        detail::fill_clipped(*canvas_, {r.x0 + dx_, r.y0 + dy_, r.x1 + dx_, r.y1 + dy_}, rgba);
    }
    void replay(std::span<const BasicMark<Cache>> marks) {
        const bool empty_canvas = canvas_->size_bytes() == 0;
        for (const BasicMark<Cache>& m : marks) {
            if (const auto* glyph = std::get_if<BasicGlyphMark<Cache>>(&m)) {
                if (!empty_canvas) place(*glyph);
            } else {
                const auto& s = std::get<StrokeMark>(m);
                rect({s.x0, s.y0, s.x1, s.y1}, s.rgba);
            }
        }
    }

  private:
    void place(const BasicGlyphMark<Cache>& mark) {
        const std::int64_t left = mark.left + dx_, top = mark.top + dy_;
        // Beyond int32 a glyph lies wholly off any canvas.
        if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
        const auto l = static_cast<std::int32_t>(left), t = static_cast<std::int32_t>(top);
        const GlyphMetrics& box = mark.glyph->metrics;
        if (!detail::lands_on_canvas(*canvas_, box, l, t)) return;
        detail::blit_coverage(*canvas_, box, cache_->rasterize(*mark.glyph), l, t, mark.rgba);
    }

    Canvas* canvas_;
    Cache* cache_;
    std::int64_t dx_, dy_;
};
using Painter = BasicPainter<GlyphCache>;

// Grows a box, from the origin, over the marks, from each glyph's box in the cache; asked to,
// it also keeps the marks, as long as there are at most kMaxMarks of them.
template <class Cache>
class BasicMarkBounds {
  public:
    using Glyph = typename Cache::Glyph;

    BasicMarkBounds(Cache& cache, bool recording) : cache_(&cache), recording_(recording) {}

    void glyph(char32_t ch, FontStyle face, std::uint32_t rgba, float x, float y, float size) {
        if (detail::is_blank(ch)) return;
        Glyph& g = cache_->find(ch, face, size);
        const GlyphMetrics& m = g.metrics;
        const detail::GlyphOrigin o = detail::glyph_origin(m, x, y);
        add({o.left, o.top, o.left + static_cast<std::int64_t>(m.width),
             o.top + static_cast<std::int64_t>(m.height)});
        record(BasicGlyphMark<Cache>{&g, o.left, o.top, rgba});
    }
    // A cached bitmap with its top-left pixel at (left, top); beyond int32 it lies off any
    // canvas and is left out.
    void bitmap(Glyph& g, std::int64_t left, std::int64_t top, std::uint32_t rgba) {
        const GlyphMetrics& m = g.metrics;
        if (m.width == 0 || m.height == 0) return;
        if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
        add({left, top, left + static_cast<std::int64_t>(m.width),
             top + static_cast<std::int64_t>(m.height)});
        record(BasicGlyphMark<Cache>{&g, static_cast<std::int32_t>(left),
                                     static_cast<std::int32_t>(top), rgba});
    }
    void rect(const PixelRect& r, std::uint32_t rgba) {
        add(r);
        record(StrokeMark{static_cast<std::int32_t>(r.x0), static_cast<std::int32_t>(r.y0),
                          static_cast<std::int32_t>(r.x1), static_cast<std::int32_t>(r.y1), rgba});
    }

    // The box; it holds the origin.
    const PixelRect& box() const { return box_; }
    // The marks in drawing order; nothing when not recording or when there were too many,
    // and then drawing lays the text out again.
    std::optional<std::vector<BasicMark<Cache>>> take_marks() && {
        if (!recording_) return std::nullopt;
        return std::move(marks_);
    }

    // Up to this many marks (16 MiB of them) are kept, so that no drawing holds memory per
    // character beyond this.
    static constexpr std::size_t kMaxMarks = (std::size_t{16} << 20) / sizeof(BasicMark<Cache>);

  private:
    void add(const PixelRect& r) {
        if (r.empty()) return;
        box_.x0 = std::min(box_.x0, r.x0);
        box_.y0 = std::min(box_.y0, r.y0);
        box_.x1 = std::max(box_.x1, r.x1);
        box_.y1 = std::max(box_.y1, r.y1);
    }
    void record(const BasicMark<Cache>& m) {
        if (!recording_) return;
        if (marks_.size() == kMaxMarks) {
            recording_ = false;
            marks_ = {};
            return;
        }
        marks_.push_back(m);
    }

    Cache* cache_;
    bool recording_;
    PixelRect box_{0, 0, 0, 0};
    std::vector<BasicMark<Cache>> marks_{};
};
using MarkBounds = BasicMarkBounds<GlyphCache>;

namespace detail {
// A call that depends on the stroke's type, so that it is only made when a rule set strokes.
template <class Visit, class Stroke>
void draw_stroke(Visit& visit, const Stroke& stroke, std::uint32_t rgba) {
    visit.rect(stroke, rgba);
}
}  // namespace detail

// What a rule set decides for each laid-out glyph: whether it is drawn at all, the character
// drawn in its place, and the strokes drawn after it, handed to a callable one PixelRect each.
template <class R>
concept MarkRules = requires(const R& rules, const PlacedGlyph& p) {
    { rules.places(p) } -> std::same_as<bool>;
    { rules.character(p) } -> std::same_as<char32_t>;
    rules.strokes(p, [](const PixelRect&) {});
};

// The marks of the text laid out from (x, y), in drawing order, handed to
// visit.glyph(ch, face, rgba, x, y, size) and visit.rect(rect, rgba): each laid-out glyph the
// rules place (a shadow right before its glyph, in the shadow colour) and then its strokes, in
// the same colour. Glyphs and shadows are drawn opaque.
template <MarkRules Rules, class Visit>
LayoutExtent for_each_mark(const LayoutEngine& layout, const Vorlet& text,
                           const LayoutSettings& settings, float x, float y, const Rules& rules,
                           Visit& visit) {
    return layout.place(text, settings, x, y, [&](const PlacedGlyph& p) {
        if (!rules.places(p)) return;
        const PositionedGlyph& g = p.glyph;
        const Rgb rgb = g.is_shadow ? g.color.shadow_rgb() : g.color.rgb();
        const std::uint32_t rgba = pack_rgba(rgb, 255);
        visit.glyph(rules.character(p), g.style, rgba, g.x, g.y, g.size);
        // Generic, so that a sink without rect() serves rules that draw no strokes.
        rules.strokes(p, [&](const auto& stroke) { detail::draw_stroke(visit, stroke, rgba); });
    });
}

}  // namespace vorlet
