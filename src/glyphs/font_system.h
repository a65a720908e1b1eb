// The font system: the four built-in faces, glyph metrics, rasterizing and measuring.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlet {

// Face selector: 2 * italic + bold.
enum class FontStyle : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

inline FontStyle font_style(bool bold, bool italic) {
    return static_cast<FontStyle>((italic ? 2 : 0) + (bold ? 1 : 0));
}

// One glyph's box and advance at one pixel size. xmin/ymin are whole pixels, upward positive.
struct GlyphMetrics {
    std::size_t width = 0;
    std::size_t height = 0;
    float advance_width = 0.0f;
    std::int32_t xmin = 0;
    std::int32_t ymin = 0;
};

// A coverage bitmap: metrics.width * metrics.height bytes, row-major from the top-left.
struct GlyphBitmap {
    GlyphMetrics metrics;
    std::vector<std::uint8_t> coverage;
};

struct FontLoadError {
    std::string message;         // e.g. "Failed to load bold font: <reason>"
    bool out_of_memory = false;  // FreeType ran out of memory, not a fault of the font data
};

// Owns one FreeType library and its four faces. Calls are const but share each face's glyph
// slot, so one instance must not be used from two threads at once (callers hold the GIL).
class FontSystem {
  public:
    // Loads regular, bold, italic and bold italic from the built-in data, in that order.
    static std::variant<FontSystem, FontLoadError> create();
    // The same from caller-supplied font files (indexed by FontStyle); the bytes are not copied
    // and must outlive the FontSystem.
    static std::variant<FontSystem, FontLoadError> from_memory(
        const std::array<std::span<const std::uint8_t>, 4>& faces);

    FontSystem(FontSystem&&) noexcept;
    FontSystem& operator=(FontSystem&&) noexcept;
    ~FontSystem();

    // Glyph of a character in the selected face; 0 (the missing-glyph symbol) when unmapped.
    std::uint16_t glyph_index(char32_t ch, FontStyle style) const;

    // The box is empty for sizes that are not positive and finite, or too large to rasterize
    // (see rasterize); advance_width follows the advance formula for every size.
    GlyphMetrics metrics(char32_t ch, FontStyle style, float size) const;
    // Advance only; the same value as metrics().advance_width, without computing the box.
    float advance(char32_t ch, FontStyle style, float size) const;
    // How far text moves the pen: controls take no room and a space is 0.4 * size (the face's
    // own space glyph is never used); every other character advances by its glyph.
    float text_advance(char32_t ch, FontStyle style, float size) const;
    // Sizes that are not greater than zero (NaN included) give all-zero metrics. A glyph whose
    // bitmap would exceed 2^26 bytes or 2^16 pixels a side draws nothing: empty box and bitmap.
    GlyphBitmap rasterize(char32_t ch, FontStyle style, float size) const;
    // metrics() and rasterize() for a glyph index of the face (from glyph_index): what a glyph
    // looks like depends only on the face, the glyph and the size.
    GlyphMetrics glyph_metrics(std::uint16_t glyph, FontStyle style, float size) const;
    GlyphBitmap rasterize_glyph(std::uint16_t glyph, FontStyle style, float size) const;

    // The advance of a glyph index of the face in font units, and the face's units per em: the
    // game's layout counts whole font units, not pixels at a size.
    std::uint16_t advance_units(std::uint16_t glyph, FontStyle style) const;
    float units_per_em(FontStyle style) const;

    // Width of legacy text as one line: codes skipped, the rest by text_advance.
    float measure_text(std::string_view text, float size) const {
        return measure_text_styled(text, FontStyle::Regular, size);
    }
    float measure_text_styled(std::string_view text, FontStyle style, float size) const;

    // Share of the size between a line's top and its baseline (0.75 for the built-in faces).
    float ascent_ratio() const;

    // The characters that may stand in for `ch` in obfuscated text: those whose glyph in the
    // same face has the same advance, the way the game draws obfuscated text. Printable ASCII
    // and Latin-1, the game's own glyph page, are preferred; other characters only when none of
    // those has the advance. Blank glyphs never stand in. Built once per face on first use.
    std::span<const char32_t> same_advance(char32_t ch, FontStyle style) const;

  private:
    struct Impl;
    explicit FontSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorlet
