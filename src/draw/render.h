// Draws positioned glyphs onto an RGBA canvas, and joins layout and drawing for one rendering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "draw/font_system.h"
#include "draw/layout.h"
#include "model/color.h"
#include "model/text.h"

namespace vorlet {

// Draw colour: red in the lowest byte, then green, blue, and alpha in the highest byte.
inline std::uint32_t pack_rgba(Rgb c, std::uint8_t alpha) {
    return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 |
           std::uint32_t{alpha} << 24;
}

// Anything that can draw one glyph; false reports a failed drawing.
class TextRenderer {
  public:
    virtual ~TextRenderer() = default;
    virtual bool render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x, float y,
                              float size) = 0;
};

enum class CanvasErrorKind : std::uint8_t {
    CapacityOverflow,        // width * height * 4 does not fit in 63 bits
    ExceedsPhysicalMemory,   // refused up front: overcommit would let the allocation "succeed"
    ExceedsAvailableMemory,  // fits the machine, not what it (or the cgroup) has left
    AllocationFailed,
};

// What the process can get, read once per call: with overcommit an allocation beyond it
// "succeeds" and the process is killed later, when the pages are touched.
struct MemoryLimits {
    std::uint64_t physical = UINT64_MAX;
    // MemAvailable within what the cgroup limits (v2 or v1, every ancestor) leave.
    std::uint64_t available = UINT64_MAX;

    // The limits for `bytes` about to be allocated. Below kUnchecked they are not read (no
    // limit): reading them costs more than such an allocation, and so small a request is no
    // threat to the process.
    static MemoryLimits for_allocation(std::uint64_t bytes);
    static constexpr std::uint64_t kUnchecked = std::uint64_t{16} << 20;
};

// Bytes of physical memory, or no limit when the system does not say.
std::uint64_t physical_memory_bytes();
// MemAvailable within the cgroup limits, or no limit when neither is known.
std::uint64_t available_memory_bytes();

struct CanvasError {
    CanvasErrorKind kind;
    std::string message;
};

// RGBA pixels, 4 bytes each, rows top to bottom without gaps, straight alpha; starts zeroed.
class Canvas {
  public:
    // Refuses byte counts beyond 63 bits, then beyond the machine's physical memory, then
    // beyond the memory the process can still get.
    static std::variant<Canvas, CanvasError> create(std::size_t width, std::size_t height);
    // The same against given limits.
    static std::variant<Canvas, CanvasError> create(std::size_t width, std::size_t height,
                                                    const MemoryLimits& limits);
    // The same with one explicit limit in bytes, taken as the physical memory.
    static std::variant<Canvas, CanvasError> create(std::size_t width, std::size_t height,
                                                    std::uint64_t memory_limit) {
        return create(width, height, MemoryLimits{memory_limit, memory_limit});
    }

    Canvas(Canvas&& o) noexcept
        : data_(std::move(o.data_)),
          width_(std::exchange(o.width_, 0)),
          height_(std::exchange(o.height_, 0)) {}
    Canvas& operator=(Canvas&& o) noexcept {
        data_ = std::move(o.data_);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
        return *this;
    }

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t size_bytes() const { return width_ * height_ * 4; }
    // Null when the canvas has no bytes.
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    // Requires px < width() and py < height().
    std::uint8_t* pixel(std::size_t px, std::size_t py) { return data() + (py * width_ + px) * 4; }
    const std::uint8_t* pixel(std::size_t px, std::size_t py) const {
        return data() + (py * width_ + px) * 4;
    }

  private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    Canvas(std::unique_ptr<std::uint8_t[], Free> data, std::size_t width, std::size_t height)
        : data_(std::move(data)), width_(width), height_(height) {}

    std::unique_ptr<std::uint8_t[], Free> data_;  // calloc'ed: the OS hands out zero pages lazily
    std::size_t width_ = 0;
    std::size_t height_ = 0;
};

// The coverage bitmaps of one rendering. Glyph origins are whole pixels, so a bitmap depends
// only on (face, glyph, size): each is rasterized once, and only when a copy of it first lands
// on the canvas (boxes come first and are cheap). Made for one rendering and freed with it.
class GlyphCache {
  public:
    struct Glyph {
        GlyphMetrics metrics;  // the box; all a glyph needs to be placed or clipped away
        std::vector<std::uint8_t> coverage;
        bool rasterized = false;
    };

    explicit GlyphCache(const FontSystem& fonts) : fonts_(&fonts) {}

    // The glyph's entry, with its box; its coverage only once rasterize() was called on it.
    Glyph& find(char32_t ch, FontStyle style, float size);
    // The entry's bitmap. Kept while the cache holds less than kBudget bytes of bitmaps;
    // beyond that, the bitmap lives in `scratch` until the next call.
    const std::vector<std::uint8_t>& rasterize(Glyph& glyph, char32_t ch, FontStyle style,
                                               float size);

    static constexpr std::size_t kBudget = std::size_t{64} << 20;

  private:
    const FontSystem* fonts_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<std::uint8_t> scratch_;
    std::size_t cached_bytes_ = 0;
};

// Draws one glyph with pen x and baseline y, clipped to the canvas: blanks, controls and
// glyphs whose box lies wholly outside the canvas are never rasterized.
void draw_glyph(Canvas& canvas, GlyphCache& cache, char32_t ch, FontStyle style, float x, float y,
                float size, std::uint32_t rgba);

class SoftwareRenderer final : public TextRenderer {
  public:
    static std::variant<SoftwareRenderer, CanvasError> create(const FontSystem& fonts,
                                                              std::size_t width,
                                                              std::size_t height);

    // Never fails: glyphs are clipped, blanks and controls draw nothing.
    bool render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x, float y,
                      float size) override;

    const Canvas& canvas() const { return canvas_; }
    // Hands the canvas over; the renderer is spent afterwards.
    Canvas take_buffer() && { return std::move(canvas_); }

  private:
    SoftwareRenderer(const FontSystem& fonts, Canvas canvas)
        : canvas_(std::move(canvas)), cache_(fonts) {}

    Canvas canvas_;
    GlyphCache cache_;  // lives as long as the renderer: one rendering
};

// Lays text out and hands its glyphs, in layout order, to a renderer.
class TextRenderContext {
  public:
    explicit TextRenderContext(const FontSystem& fonts) : layout_(fonts) {}

    // Stops at the first glyph the renderer fails to draw and returns false.
    bool render(TextRenderer& renderer, const Vorlet& text, const LayoutSettings& settings, float x,
                float y) const;

  private:
    LayoutEngine layout_;
};

// One whole rendering: a new zeroed canvas with the text drawn from its top-left corner.
std::variant<Canvas, CanvasError> render_to_canvas(const FontSystem& fonts, const Vorlet& text,
                                                   std::size_t width, std::size_t height,
                                                   const LayoutSettings& settings);

}  // namespace vorlet
