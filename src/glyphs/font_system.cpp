#include "glyphs/font_system.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "embedded_fonts.h"
#include "scan/legacy_scan.h"
#include "scan/utf8.h"

namespace vorlet {
namespace {

// FreeType's own message table; FT_Error_String is empty unless FreeType was built with it.
struct ErrorText {
    int code;
    const char* text;
};
// clang-format off
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}}
const ErrorText ft_errors[] =
#include FT_ERRORS_H
;
// clang-format on

std::string error_reason(FT_Error err) {
    for (const auto& e : ft_errors) {
        if (e.text && e.code == FT_ERROR_BASE(err)) return e.text;
    }
    return "error " + std::to_string(err);
}

constexpr char32_t max_code_point = 0x10FFFF;
constexpr std::size_t page_bits = 8;
constexpr std::size_t page_size = std::size_t{1} << page_bits;
constexpr std::size_t page_count = (max_code_point >> page_bits) + 1;

// Beyond these a glyph draws nothing: a bigger bitmap is no text anyone can render, and the
// side limit keeps 26.6 coordinates far inside FreeType's ±2^24 outline range.
constexpr double max_side = 65536.0;
constexpr double max_bytes = 67108864.0;  // 2^26
// Box edges stay well inside int32 so xmin/ymin and the 26.6 shifts cannot overflow.
constexpr double max_edge = 1073741824.0;  // 2^30

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A table of the font file in place, through its table directory (collections: first font).
std::span<const std::uint8_t> table_in_file(std::span<const std::uint8_t> file, FT_ULong tag) {
    std::size_t dir = 0;
    if (file.size() >= 16 && be32(file.data()) == TTAG_ttcf) dir = be32(&file[12]);
    if (dir > file.size() || file.size() - dir < 12) return {};
    const std::size_t tables = be16(&file[dir + 4]);
    if ((file.size() - dir - 12) / 16 < tables) return {};
    for (std::size_t t = 0; t < tables; ++t) {
        const std::uint8_t* rec = &file[dir + 12 + 16 * t];
        if (be32(rec) != tag) continue;
        const std::size_t off = be32(rec + 8), len = be32(rec + 12);
        if (off > file.size() || file.size() - off < len) return {};
        return file.subspan(off, len);
    }
    return {};
}

// In place when the file holds the table as is, else FreeType's copy (e.g. of a WOFF file).
std::span<const std::uint8_t> load_table(FT_Face face, std::span<const std::uint8_t> file,
                                         FT_ULong tag, std::vector<std::uint8_t>& storage) {
    if (auto t = table_in_file(file, tag); !t.empty()) return t;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return {};
    storage.resize(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, storage.data(), &length) != 0) return {};
    return storage;
}

// The cmap subtable FreeType chose for the face, when it is format 12.
std::span<const std::uint8_t> format12_subtable(FT_Face face, std::span<const std::uint8_t> cmap) {
    if (!face->charmap || FT_Get_CMap_Format(face->charmap) != 12 || cmap.size() < 4) return {};
    const std::size_t records = be16(&cmap[2]);
    if ((cmap.size() - 4) / 8 < records) return {};
    for (std::size_t r = 0; r < records; ++r) {
        const std::uint8_t* rec = &cmap[4 + 8 * r];
        if (be16(rec) != face->charmap->platform_id || be16(rec + 2) != face->charmap->encoding_id)
            continue;
        const std::size_t off = be32(rec + 4);
        if (off > cmap.size() || cmap.size() - off < 16 || be16(&cmap[off]) != 12) continue;
        const std::size_t groups = be32(&cmap[off + 12]);
        if ((cmap.size() - off - 16) / 12 < groups) return {};
        return cmap.subspan(off, 16 + 12 * groups);
    }
    return {};
}

// False for NaN as well.
bool positive(float size) {
    return size > 0.0f;
}

struct Box {
    std::int32_t xmin = 0, ymin = 0;
    std::uint32_t width = 0, height = 0;
};

void set_box(GlyphMetrics& m, const Box& b) {
    m.width = b.width, m.height = b.height, m.xmin = b.xmin, m.ymin = b.ymin;
}

// Character to glyph over all of Unicode in two levels: page_of[cp >> 8] names a 256-entry
// page of `pages`; page 0 is all zero and stands for every unmapped page.
struct CharMap {
    std::vector<std::uint16_t> page_of;
    std::vector<std::uint16_t> pages;

    std::uint16_t glyph(char32_t cp) const {
        if (cp > max_code_point) return 0;
        return pages[(std::size_t{page_of[cp >> page_bits]} << page_bits) | (cp & (page_size - 1))];
    }

    std::uint16_t* page_for(char32_t cp) {
        std::uint16_t& page = page_of[cp >> page_bits];
        if (page == 0) {
            page = static_cast<std::uint16_t>(pages.size() >> page_bits);
            pages.resize(pages.size() + page_size);
        }
        return &pages[std::size_t{page} << page_bits];
    }

    // Groups are (first, last, first glyph) runs, sorted and disjoint: FreeType rejects a
    // subtable otherwise, and then would not have chosen it. Filled a page-sized run at a time.
    void fill_format12(std::span<const std::uint8_t> sub, std::uint32_t num_glyphs) {
        const std::size_t groups = (sub.size() - 16) / 12;
        // Count the pages first so that `pages` is allocated once.
        std::size_t needed = 1;
        std::int64_t counted = -1;  // last page counted
        for (std::size_t g = 0; g < groups; ++g) {
            const std::uint8_t* grp = &sub[16 + 12 * g];
            const std::uint32_t first = be32(grp);
            const std::uint32_t last = std::min<std::uint32_t>(be32(grp + 4), max_code_point);
            if (first > last) continue;
            const std::int64_t from = std::max<std::int64_t>(first >> page_bits, counted + 1);
            const std::int64_t to = last >> page_bits;
            if (to >= from) needed += static_cast<std::size_t>(to - from + 1), counted = to;
        }
        page_of.assign(page_count, 0);
        pages.reserve(needed * page_size);
        pages.assign(page_size, 0);
        for (std::size_t g = 0; g < groups; ++g) {
            const std::uint8_t* grp = &sub[16 + 12 * g];
            const std::uint32_t first = be32(grp);
            const std::uint32_t last = std::min<std::uint32_t>(be32(grp + 4), max_code_point);
            const std::uint64_t gid0 = be32(grp + 8);
            if (gid0 >= num_glyphs) continue;
            // Code points whose glyph would lie past the last glyph stay unmapped.
            const std::uint64_t end = std::min<std::uint64_t>(
                std::uint64_t{last} + 1, std::uint64_t{first} + (num_glyphs - gid0));
            for (std::uint64_t cp = first; cp < end;) {
                const std::uint64_t run_end =
                    std::min<std::uint64_t>(end, (cp | (page_size - 1)) + 1);
                std::uint16_t* page = page_for(static_cast<char32_t>(cp));
                auto gid = static_cast<std::uint16_t>(gid0 + (cp - first));
                for (std::uint64_t c = cp; c < run_end; ++c) page[c & (page_size - 1)] = gid++;
                cp = run_end;
            }
        }
    }

    // Any other charmap, through FreeType.
    void fill_by_iteration(FT_Face face, std::uint32_t num_glyphs) {
        page_of.assign(page_count, 0);
        pages.assign(page_size, 0);
        if (!face->charmap) return;
        FT_UInt gid = 0;
        for (FT_ULong cp = FT_Get_First_Char(face, &gid); gid != 0 && cp <= max_code_point;
             cp = FT_Get_Next_Char(face, cp, &gid)) {
            if (gid < num_glyphs)
                page_for(static_cast<char32_t>(cp))[cp & (page_size - 1)] =
                    static_cast<std::uint16_t>(gid);
        }
    }
};

struct Face {
    FT_Face ft = nullptr;
    float units_per_em = 0.0f;
    std::uint32_t num_glyphs = 0;
    const CharMap* chars = nullptr;
    std::span<const std::uint8_t> cmap12;  // what `chars` was built from, when format 12
    // hmtx as stored: (advance, lsb) pairs, then lsbs only; later glyphs repeat the last advance.
    std::span<const std::uint8_t> hmtx;
    std::size_t long_metrics = 0;
    std::vector<std::uint8_t> owned_cmap, owned_hmtx;

    std::uint16_t glyph(char32_t cp) const { return chars->glyph(cp); }

    std::uint16_t advance_units(std::uint16_t gid) const {
        return long_metrics ? be16(&hmtx[4 * std::min<std::size_t>(gid, long_metrics - 1)]) : 0;
    }

    float advance(std::uint16_t gid, float size) const {
        return static_cast<float>(advance_units(gid)) * size / units_per_em;
    }

    // See FontSystem::text_advance.
    float text_advance(char32_t cp, float size) const {
        if (utf8::is_control(cp)) return 0.0f;
        return cp == U' ' ? 0.4f * size : advance(glyph(cp), size);
    }

    // The glyph's outline, loaded unscaled and unhinted into the glyph slot, and its whole-pixel
    // box at `size`; nullopt when the size is not positive, the glyph has no outline, or the box
    // is beyond what can be rasterized. The outline lives until the slot's next load.
    struct Outlined {
        FT_Outline* outline;
        Box box;
    };
    std::optional<Outlined> outlined(std::uint16_t gid, float size) const {
        if (!positive(size)) return std::nullopt;
        if (FT_Load_Glyph(ft, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
        if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
        FT_Outline* outline = &ft->glyph->outline;
        const auto b = box(*outline, size);
        if (!b) return std::nullopt;
        return Outlined{outline, *b};
    }

    // The whole-pixel box around the outline scaled by size / units per em; nullopt when the
    // size or the box is beyond what can be rasterized.
    std::optional<Box> box(const FT_Outline& outline, float size) const {
        if (outline.n_points == 0) return Box{};
        FT_BBox cb;
        FT_Outline_Get_CBox(&outline, &cb);
        // An integer times a float is exact in double, so whole-pixel edges come out exact.
        const double s = size, upm = units_per_em;
        const double x0 = std::floor(static_cast<double>(cb.xMin) * s / upm);
        const double y0 = std::floor(static_cast<double>(cb.yMin) * s / upm);
        const double x1 = std::ceil(static_cast<double>(cb.xMax) * s / upm);
        const double y1 = std::ceil(static_cast<double>(cb.yMax) * s / upm);
        for (double e : {x0, y0, x1, y1}) {
            if (!(std::fabs(e) <= max_edge)) return std::nullopt;
        }
        const double w = x1 - x0, h = y1 - y0;
        if (!(w <= max_side && h <= max_side && w * h <= max_bytes)) return std::nullopt;
        return Box{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                   static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }
};

constexpr const char* face_names[4] = {"regular", "bold", "italic", "bold italic"};

struct CodeRange {
    char32_t first, last;
};
// The game's own glyph page: obfuscated text draws from it when it can.
constexpr CodeRange preferred_stand_ins[] = {{0x21, 0x7E}, {0xA1, 0xAC}, {0xAE, 0xFF}};
// Characters whose glyphs draw nothing visible, which would make obfuscated text look missing.
constexpr CodeRange blank_characters[] = {
    {0x20, 0x20},     {0xA0, 0xA0},     {0xAD, 0xAD},     {0x34F, 0x34F},   {0x115F, 0x1160},
    {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},
    {0x3164, 0x3164}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
};

bool in_ranges(char32_t cp, std::span<const CodeRange> ranges) {
    for (const CodeRange& r : ranges) {
        if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
}

// One face's characters grouped by advance, for obfuscated text. Sorted by key, which is the
// advance in font units times two, plus one for characters outside the preferred page.
struct StandIns {
    std::vector<std::uint32_t> keys;
    std::vector<char32_t> chars;

    static std::uint32_t key(std::uint16_t units, bool preferred) {
        return std::uint32_t{units} << 1 | (preferred ? 0u : 1u);
    }

    std::span<const char32_t> find(std::uint32_t k) const {
        const auto [lo, hi] = std::equal_range(keys.begin(), keys.end(), k);
        return {chars.data() + (lo - keys.begin()), static_cast<std::size_t>(hi - lo)};
    }
};

}  // namespace

struct FontSystem::Impl {
    FT_Library library = nullptr;
    std::array<Face, 4> faces;
    std::array<CharMap, 4> maps;  // faces with the same character map share the first one's
    float ascent_ratio = 0.8f;
    std::array<std::once_flag, 4> stand_ins_made;
    std::array<StandIns, 4> stand_ins;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        for (Face& f : faces) {
            if (f.ft) FT_Done_Face(f.ft);
        }
        if (library) FT_Done_FreeType(library);
    }

    const Face& face(FontStyle style) const { return faces[static_cast<std::size_t>(style) & 3]; }

    const StandIns& stand_ins_of(FontStyle style) {
        const std::size_t i = static_cast<std::size_t>(style) & 3;
        std::call_once(stand_ins_made[i], [&] { stand_ins[i] = make_stand_ins(faces[i]); });
        return stand_ins[i];
    }

    static StandIns make_stand_ins(const Face& f) {
        const CharMap& map = *f.chars;
        std::vector<std::pair<std::uint32_t, char32_t>> found;
        for (std::size_t page = 0; page < page_count; ++page) {
            if (map.page_of[page] == 0) continue;
            for (std::size_t low = 0; low < page_size; ++low) {
                const auto cp = static_cast<char32_t>(page << page_bits | low);
                const std::uint16_t gid = map.glyph(cp);
                if (gid == 0 || utf8::is_control(cp) || in_ranges(cp, blank_characters)) continue;
                found.emplace_back(
                    StandIns::key(f.advance_units(gid), in_ranges(cp, preferred_stand_ins)), cp);
            }
        }
        std::sort(found.begin(), found.end());
        StandIns out;
        out.keys.reserve(found.size());
        out.chars.reserve(found.size());
        for (const auto& [k, cp] : found) out.keys.push_back(k), out.chars.push_back(cp);
        return out;
    }

    void prepare(std::size_t i, std::span<const std::uint8_t> file) {
        Face& f = faces[i];
        f.units_per_em = static_cast<float>(f.ft->units_per_EM);
        f.num_glyphs =
            static_cast<std::uint32_t>(std::clamp<FT_Long>(f.ft->num_glyphs, 0, 0x10000));

        f.cmap12 = format12_subtable(f.ft, load_table(f.ft, file, TTAG_cmap, f.owned_cmap));
        for (std::size_t j = 0; j < i && !f.cmap12.empty(); ++j) {
            if (faces[j].num_glyphs == f.num_glyphs &&
                std::ranges::equal(faces[j].cmap12, f.cmap12)) {
                f.chars = faces[j].chars;
                break;
            }
        }
        if (!f.chars) {
            if (f.cmap12.empty()) {
                maps[i].fill_by_iteration(f.ft, f.num_glyphs);
            } else {
                maps[i].fill_format12(f.cmap12, f.num_glyphs);
            }
            f.chars = &maps[i];
        }

        // A face without horizontal metrics advances by nothing.
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_HHEA));
        f.hmtx = load_table(f.ft, file, TTAG_hmtx, f.owned_hmtx);
        f.long_metrics =
            hhea ? std::min<std::size_t>(hhea->number_Of_HMetrics, f.hmtx.size() / 4) : 0;
    }
};

FontSystem::FontSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontSystem::FontSystem(FontSystem&&) noexcept = default;
FontSystem& FontSystem::operator=(FontSystem&&) noexcept = default;
FontSystem::~FontSystem() = default;

std::variant<FontSystem, FontLoadError> FontSystem::create() {
    const fonts::Blob blobs[4] = {fonts::regular(), fonts::bold(), fonts::italic(),
                                  fonts::bold_italic()};
    std::array<std::span<const std::uint8_t>, 4> faces;
    for (std::size_t i = 0; i < 4; ++i) faces[i] = {blobs[i].data, blobs[i].size};
    return from_memory(faces);
}

std::variant<FontSystem, FontLoadError> FontSystem::from_memory(
    const std::array<std::span<const std::uint8_t>, 4>& faces) {
    auto fail = [](std::size_t i, FT_Error err) {
        return FontLoadError{
            std::string("Failed to load ") + face_names[i] + " font: " + error_reason(err),
            FT_ERROR_BASE(err) == FT_Err_Out_Of_Memory};
    };
    auto impl = std::make_unique<Impl>();
    // Without a library not even the first face loads.
    if (FT_Error err = FT_Init_FreeType(&impl->library)) return fail(0, err);
    for (std::size_t i = 0; i < 4; ++i) {
        Face& f = impl->faces[i];
        const FT_Error err = FT_New_Memory_Face(impl->library, faces[i].data(),
                                                static_cast<FT_Long>(faces[i].size()), 0, &f.ft);
        if (err) {
            f.ft = nullptr;
            return fail(i, err);  // impl releases the faces loaded so far
        }
        impl->prepare(i, faces[i]);
    }
    const FT_Face regular = impl->faces[0].ft;
    if (FT_HAS_HORIZONTAL(regular)) {
        // The ascent at 16 px per em, over 16, in single precision: 0.75 for 900 / 1200.
        impl->ascent_ratio = 16.0f / static_cast<float>(regular->units_per_EM) *
                             static_cast<float>(regular->ascender) * 0.0625f;
    }
    return FontSystem(std::move(impl));
}

std::uint16_t FontSystem::glyph_index(char32_t ch, FontStyle style) const {
    return impl_->face(style).glyph(ch);
}

float FontSystem::advance(char32_t ch, FontStyle style, float size) const {
    const Face& f = impl_->face(style);
    return f.advance(f.glyph(ch), size);
}

std::uint16_t FontSystem::advance_units(std::uint16_t glyph, FontStyle style) const {
    return impl_->face(style).advance_units(glyph);
}

float FontSystem::units_per_em(FontStyle style) const {
    return impl_->face(style).units_per_em;
}

float FontSystem::text_advance(char32_t ch, FontStyle style, float size) const {
    return impl_->face(style).text_advance(ch, size);
}

GlyphMetrics FontSystem::metrics(char32_t ch, FontStyle style, float size) const {
    return glyph_metrics(glyph_index(ch, style), style, size);
}

GlyphBitmap FontSystem::rasterize(char32_t ch, FontStyle style, float size) const {
    return rasterize_glyph(glyph_index(ch, style), style, size);
}

GlyphMetrics FontSystem::glyph_metrics(std::uint16_t gid, FontStyle style, float size) const {
    const Face& f = impl_->face(style);
    GlyphMetrics m;
    m.advance_width = f.advance(gid, size);
    if (const auto o = f.outlined(gid, size)) set_box(m, o->box);
    return m;
}

GlyphBitmap FontSystem::rasterize_glyph(std::uint16_t gid, FontStyle style, float size) const {
    GlyphBitmap out;
    if (!positive(size)) return out;
    const Face& f = impl_->face(style);
    out.metrics.advance_width = f.advance(gid, size);
    const auto o = f.outlined(gid, size);
    if (!o || o->box.width == 0 || o->box.height == 0) return out;
    const Box& b = o->box;
    FT_Outline* const outline = o->outline;
    set_box(out.metrics, b);
    out.coverage.assign(std::size_t{b.width} * b.height, 0);

    // Scale the font-unit outline to 26.6 at the exact float size, box corner at the origin,
    // so the bitmap matches the box without FreeType's integer-ppem sizing.
    const double k = 64.0 * static_cast<double>(size) / static_cast<double>(f.units_per_em);
    const double dx = 64.0 * b.xmin, dy = 64.0 * b.ymin;
    for (FT_Vector& p : std::span(outline->points, static_cast<std::size_t>(outline->n_points))) {
        p.x = static_cast<FT_Pos>(std::llround(static_cast<double>(p.x) * k - dx));
        p.y = static_cast<FT_Pos>(std::llround(static_cast<double>(p.y) * k - dy));
    }
    FT_Bitmap target{};
    target.rows = b.height;
    target.width = b.width;
    target.pitch = static_cast<int>(b.width);
    target.buffer = out.coverage.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    // A failed render leaves a blank bitmap of the right size; nothing to report.
    FT_Outline_Get_Bitmap(impl_->library, outline, &target);
    return out;
}

float FontSystem::measure_text_styled(std::string_view text, FontStyle style, float size) const {
    const Face& f = impl_->face(style);
    float total = 0.0f;
    // One float sum in text order, so the width is the same however the text is split in runs.
    for_each_visible_run(text, [&](std::string_view run) {
        utf8::for_each(run, [&](char32_t cp) { total += f.text_advance(cp, size); });
    });
    return total;
}

float FontSystem::ascent_ratio() const {
    return impl_->ascent_ratio;
}

std::span<const char32_t> FontSystem::same_advance(char32_t ch, FontStyle style) const {
    const Face& f = impl_->face(style);
    const std::uint16_t units = f.advance_units(f.glyph(ch));
    const StandIns& all = impl_->stand_ins_of(style);
    const auto preferred = all.find(StandIns::key(units, true));
    return preferred.empty() ? all.find(StandIns::key(units, false)) : preferred;
}

}  // namespace vorlet
