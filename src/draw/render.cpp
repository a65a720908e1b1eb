#include "draw/render.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "draw/render_detail.h"
#include "scan/utf8.h"

namespace vorlet {

namespace {

struct Range {
    std::size_t begin;
    std::size_t end;
    bool empty() const { return begin >= end; }
};

// Bitmap indices i in [0, extent) whose canvas index origin + i lies in [0, limit). Computed
// once per glyph, so clipping costs nothing per pixel; unsigned, so origin near the int32 limits
// or a huge canvas cannot overflow.
Range visible(std::int32_t origin, std::size_t extent, std::size_t limit) {
    std::size_t begin = 0;
    std::size_t end = extent;
    if (origin >= 0) {
        const auto o = static_cast<std::size_t>(origin);
        if (o >= limit) return {0, 0};
        end = std::min(extent, limit - o);
    } else {
        begin = static_cast<std::size_t>(-static_cast<std::int64_t>(origin));
        if (limit <= SIZE_MAX - begin) end = std::min(extent, limit + begin);
    }
    return begin < end ? Range{begin, end} : Range{0, 0};
}

// Controls and the space draw nothing.
bool is_blank(char32_t ch) {
    return ch == U' ' || utf8::is_control(ch);
}

// ---- what the process can get --------------------------------------------------------------

// A whole small file (/proc and cgroup files are a few lines); empty when unreadable.
std::string read_small_file(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The decimal number at the start of `s` (after blanks); nullopt for none, e.g. "max".
std::optional<std::uint64_t> leading_number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) {
            return UINT64_MAX;
        }
    }
    return v;
}

// The number after `key` in a text of "key value" lines (/proc/meminfo, memory.stat).
std::optional<std::uint64_t> field(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const std::size_t eol = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(std::min(eol + 1, text.size()));
        if (line.starts_with(key) && line.size() > key.size() &&
            (line[key.size()] == ' ' || line[key.size()] == ':')) {
            line.remove_prefix(key.size() + (line[key.size()] == ':'));
            return leading_number(line);
        }
    }
    return std::nullopt;
}

// Per cgroup version: where its hierarchy is mounted, its limit and usage files, and the usage
// the kernel reclaims before it refuses memory (inactive file cache, from memory.stat).
struct CgroupFiles {
    const char* mount;
    const char* limit;
    const char* usage;
    const char* reclaimable;
};
constexpr CgroupFiles kCgroupV2{"/sys/fs/cgroup", "memory.max", "memory.current", "inactive_file"};
constexpr CgroupFiles kCgroupV1{"/sys/fs/cgroup/memory", "memory.limit_in_bytes",
                                "memory.usage_in_bytes", "total_inactive_file"};

// What the limits of one cgroup and its ancestors still allow, lowered into `headroom`.
void lower_to_cgroup_headroom(const CgroupFiles& files, std::string_view path,
                              std::uint64_t& headroom) {
    std::string group = std::string(files.mount) + std::string(path);
    while (true) {
        while (group.size() > 1 && group.back() == '/') group.pop_back();
        const auto limit = leading_number(read_small_file(group + "/" + files.limit));
        const auto usage = leading_number(read_small_file(group + "/" + files.usage));
        if (limit && usage) {
            const auto reclaimable =
                field(read_small_file(group + "/memory.stat"), files.reclaimable).value_or(0);
            const std::uint64_t used = *usage - std::min(*usage, reclaimable);
            headroom = std::min(headroom, *limit - std::min(*limit, used));
        }
        if (group.size() <= std::strlen(files.mount)) return;
        group.resize(group.rfind('/'));
    }
}

// Whether a comma-separated controller list of a v1 hierarchy holds "memory".
bool names_memory(std::string_view controllers) {
    while (true) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == controllers.npos) return false;
        controllers.remove_prefix(comma + 1);
    }
}

std::uint64_t cgroup_headroom() {
    std::uint64_t headroom = UINT64_MAX;
    const std::string groups = read_small_file("/proc/self/cgroup");
    std::string_view rest = groups;
    while (!rest.empty()) {
        const std::size_t eol = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(std::min(eol + 1, rest.size()));
        // "id:controllers:path"; v2 has no controllers, v1 names "memory" among them.
        const std::size_t a = line.find(':');
        const std::size_t b = a == line.npos ? a : line.find(':', a + 1);
        if (b == line.npos) continue;
        const std::string_view controllers = line.substr(a + 1, b - a - 1);
        const std::string_view path = line.substr(b + 1);
        if (!path.starts_with('/') || path.find("/..") != path.npos) continue;
        if (controllers.empty()) {
            lower_to_cgroup_headroom(kCgroupV2, path, headroom);
        } else if (names_memory(controllers)) {
            lower_to_cgroup_headroom(kCgroupV1, path, headroom);
        }
    }
    return headroom;
}

std::string canvas_size_message(std::uint64_t bytes, const char* what, std::uint64_t limit) {
    return "canvas of " + std::to_string(bytes) + " bytes exceeds " + what + " (" +
           std::to_string(limit) + " bytes)";
}

}  // namespace

std::uint64_t available_memory_bytes() {
    std::uint64_t available = cgroup_headroom();
    if (const auto kib = field(read_small_file("/proc/meminfo"), "MemAvailable")) {
        available = std::min(available, *kib > UINT64_MAX / 1024 ? UINT64_MAX : *kib * 1024);
    }
    return available;
}

MemoryLimits MemoryLimits::for_allocation(std::uint64_t bytes) {
    if (bytes < kUnchecked) return {};
    return {physical_memory_bytes(), available_memory_bytes()};
}

std::uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return UINT64_MAX;
    std::uint64_t bytes;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                               static_cast<std::uint64_t>(page_size), &bytes)) {
        return UINT64_MAX;
    }
    return bytes;
}

namespace {

// width * height * 4, or nullopt when it does not fit in 63 bits.
std::optional<std::uint64_t> canvas_bytes(std::size_t width, std::size_t height) {
    std::uint64_t bytes;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t{4}, &bytes) || bytes > INT64_MAX) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::variant<Canvas, CanvasError> Canvas::create(std::size_t width, std::size_t height) {
    const auto bytes = canvas_bytes(width, height);
    return create(width, height, MemoryLimits::for_allocation(bytes.value_or(0)));
}

std::variant<Canvas, CanvasError> Canvas::create(std::size_t width, std::size_t height,
                                                 const MemoryLimits& limits) {
    const auto counted = canvas_bytes(width, height);
    if (!counted) return CanvasError{CanvasErrorKind::CapacityOverflow, "capacity overflow"};
    const std::uint64_t bytes = *counted;
    if (bytes > limits.physical) {
        return CanvasError{CanvasErrorKind::ExceedsPhysicalMemory,
                           canvas_size_message(bytes, "physical memory", limits.physical)};
    }
    if (bytes > limits.available) {
        return CanvasError{CanvasErrorKind::ExceedsAvailableMemory,
                           canvas_size_message(bytes, "available memory", limits.available)};
    }
    if (bytes == 0) return Canvas(nullptr, width, height);
    auto* p = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (p == nullptr) {
        return CanvasError{CanvasErrorKind::AllocationFailed,
                           "cannot allocate canvas of " + std::to_string(bytes) + " bytes"};
    }
    return Canvas(std::unique_ptr<std::uint8_t[], Free>(p), width, height);
}

void detail::blit_coverage(Canvas& canvas, const GlyphBitmap& bitmap, std::int32_t left,
                           std::int32_t top, std::uint32_t rgba) {
    blit_coverage(canvas, bitmap.metrics, bitmap.coverage, left, top, rgba);
}

bool detail::lands_on_canvas(const Canvas& canvas, const GlyphMetrics& box, std::int32_t left,
                             std::int32_t top) {
    return box.width != 0 && box.height != 0 &&
           !visible(top, box.height, canvas.height()).empty() &&
           !visible(left, box.width, canvas.width()).empty();
}

void detail::blit_coverage(Canvas& canvas, const GlyphMetrics& box,
                           std::span<const std::uint8_t> coverage, std::int32_t left,
                           std::int32_t top, std::uint32_t rgba) {
    const std::size_t bw = box.width;
    const std::size_t bh = box.height;
    if (bw == 0 || bh == 0 || coverage.size() / bw < bh) return;
    const Range rows = visible(top, bh, canvas.height());
    const Range cols = visible(left, bw, canvas.width());
    if (rows.empty() || cols.empty()) return;

    // Wrapping unsigned sums: within the visible ranges, origin + index is a canvas index.
    const auto top_u = static_cast<std::size_t>(static_cast<std::int64_t>(top));
    const auto left_u = static_cast<std::size_t>(static_cast<std::int64_t>(left));
    const std::uint32_t alpha = rgba >> 24;
    for (std::size_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = coverage.data() + r * bw;
        std::uint8_t* dst = canvas.pixel(left_u + cols.begin, top_u + r);
        for (std::size_t c = cols.begin; c < cols.end; ++c, dst += 4) {
            const std::uint8_t cv = src[c];
            if (cv * alpha < 255) continue;
            // Exact shortcuts of blend_pixel: an opaque source, or a transparent destination,
            // leaves the source colour with alpha sa.
            const std::uint32_t sa = cv * alpha / 255;
            if (sa == 255 || dst[3] == 0) {
                const std::uint32_t out = (rgba & 0x00FFFFFFu) | sa << 24;
                std::memcpy(dst, &out, 4);
            } else {
                blend_pixel(dst, cv, rgba);
            }
        }
    }
}

std::variant<SoftwareRenderer, CanvasError> SoftwareRenderer::create(const FontSystem& fonts,
                                                                     std::size_t width,
                                                                     std::size_t height) {
    auto canvas = Canvas::create(width, height);
    if (auto* error = std::get_if<CanvasError>(&canvas)) return std::move(*error);
    return SoftwareRenderer(fonts, std::get<Canvas>(std::move(canvas)));
}

GlyphCache::Glyph& GlyphCache::find(char32_t ch, FontStyle style, float size) {
    const std::uint16_t glyph = fonts_->glyph_index(ch, style);
    std::uint32_t size_bits;
    std::memcpy(&size_bits, &size, sizeof size_bits);
    const std::uint64_t key = std::uint64_t{size_bits} << 32 |
                              std::uint64_t{static_cast<std::uint8_t>(style)} << 16 | glyph;
    auto [it, added] = glyphs_.try_emplace(key);
    if (added) it->second.metrics = fonts_->glyph_metrics(glyph, style, size);
    return it->second;
}

const std::vector<std::uint8_t>& GlyphCache::rasterize(Glyph& glyph, char32_t ch, FontStyle style,
                                                       float size) {
    if (glyph.rasterized) return glyph.coverage;
    GlyphBitmap bitmap = fonts_->rasterize_glyph(fonts_->glyph_index(ch, style), style, size);
    if (cached_bytes_ + bitmap.coverage.size() > kBudget) {
        scratch_ = std::move(bitmap.coverage);
        return scratch_;
    }
    cached_bytes_ += bitmap.coverage.size();
    glyph.coverage = std::move(bitmap.coverage);
    glyph.rasterized = true;
    return glyph.coverage;
}

void draw_glyph(Canvas& canvas, GlyphCache& cache, char32_t ch, FontStyle style, float x, float y,
                float size, std::uint32_t rgba) {
    // Nothing lands on an empty canvas, so it is not worth looking a glyph up for.
    if (is_blank(ch) || canvas.size_bytes() == 0) return;
    GlyphCache::Glyph& glyph = cache.find(ch, style, size);
    const detail::GlyphOrigin origin = detail::glyph_origin(glyph.metrics, x, y);
    if (!detail::lands_on_canvas(canvas, glyph.metrics, origin.left, origin.top)) return;
    const std::vector<std::uint8_t>& coverage = cache.rasterize(glyph, ch, style, size);
    detail::blit_coverage(canvas, glyph.metrics, coverage, origin.left, origin.top, rgba);
}

bool SoftwareRenderer::render_glyph(char32_t ch, std::uint32_t rgba, FontStyle style, float x,
                                    float y, float size) {
    draw_glyph(canvas_, cache_, ch, style, x, y, size, rgba);
    return true;
}

bool TextRenderContext::render(TextRenderer& renderer, const Vorlet& text,
                               const LayoutSettings& settings, float x, float y) const {
    // Streamed: the glyphs are drawn as they are placed, never held.
    bool drawn = true;
    layout_.place(text, settings, x, y, [&](const PlacedGlyph& placed) {
        const PositionedGlyph& g = placed.glyph;
        const Rgb rgb = g.is_shadow ? g.color.shadow_rgb() : g.color.rgb();
        drawn =
            drawn && renderer.render_glyph(g.ch, pack_rgba(rgb, 255), g.style, g.x, g.y, g.size);
    });
    return drawn;
}

std::variant<Canvas, CanvasError> render_to_canvas(const FontSystem& fonts, const Vorlet& text,
                                                   std::size_t width, std::size_t height,
                                                   const LayoutSettings& settings) {
    auto made = SoftwareRenderer::create(fonts, width, height);
    if (auto* error = std::get_if<CanvasError>(&made)) return std::move(*error);
    auto& renderer = std::get<SoftwareRenderer>(made);
    // The software renderer never fails, so there is no failure to act on.
    TextRenderContext(fonts).render(renderer, text, settings, 0.0f, 0.0f);
    return std::move(renderer).take_buffer();
}

}  // namespace vorlet
