#include "layout/game_layout.h"

#include "scan/utf8.h"

namespace vorlet {

std::vector<DrawSpan> draw_spans(const Vorlet& text) {
    std::vector<DrawSpan> out;
    out.reserve(text.size());
    for (const SpanView span : text) {
        DrawSpan d;
        d.text = span.text;
        if (span.color) d.color = *span.color;
        d.style = span.style;
        out.push_back(d);
    }
    return out;
}

namespace {

// A place in a paragraph's spans: before the byte `byte` of span `span`.
struct Cursor {
    std::size_t span = 0, byte = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Read {
    char32_t ch;
    const DrawSpan* span;
    Cursor at;  // where the character starts
};

class Reader {
  public:
    explicit Reader(std::span<const DrawSpan> spans) : spans_(spans) {}

    // The cursor moved past spans it has read to the end.
    Cursor settled(Cursor c) const {
        while (c.span < spans_.size() && c.byte >= spans_[c.span].text.size()) ++c.span, c.byte = 0;
        return c;
    }
    bool at_end(Cursor c) const { return settled(c).span == spans_.size(); }

    // The character at the cursor, which moves past it; false at the end.
    bool next(Cursor& c, Read& out) const {
        c = settled(c);
        if (c.span == spans_.size()) return false;
        const DrawSpan& span = spans_[c.span];
        const utf8::Decoded d = utf8::decode(span.text, c.byte);
        out = {d.cp, &span, c};
        c.byte += d.len;
        return true;
    }

  private:
    std::span<const DrawSpan> spans_;
};

// Where a line ends: its characters lie before `end`, the next line starts at `next`.
struct LineEnd {
    Cursor end, next;
    std::int64_t width;  // half design pixels
    bool last;           // the paragraph ends with this line
};

class LineWalk {
  public:
    LineWalk(const GameGlyphs& glyphs, const GameLayoutSettings& settings, Reader reader)
        : glyphs_(&glyphs), settings_(&settings), reader_(reader) {}

    // The line from `start`, by the game's rule: it breaks at "\n", and where a character
    // would make it wider than the maximum, after the last space so far, which is dropped;
    // without one, before the character. The first character that takes room always stays.
    LineEnd find_end(Cursor start) const {
        const std::optional<double> limit = limit_of();
        std::int64_t width = 0, width_before_space = 0;
        bool had_room = false;
        std::optional<Cursor> space;
        Cursor c = start;
        Read r;
        while (reader_.next(c, r)) {
            if (r.ch == U'\n') return {r.at, c, width, reader_.at_end(c)};
            if (utf8::is_control(r.ch)) continue;
            if (r.ch == U' ') space = r.at, width_before_space = width;
            const std::int32_t w = advance(r);
            width += w;
            if (limit && had_room && static_cast<double>(width) * glyphs_->grid().size > *limit) {
                if (space) {
                    Cursor after = *space;
                    ++after.byte;
                    return {*space, after, width_before_space, reader_.at_end(after)};
                }
                return {r.at, r.at, width - w, false};
            }
            had_room = had_room || w != 0;
        }
        return {c, c, width, true};
    }

    // Hands out the line's characters from `start`, the first at `x`, counting them from
    // `index`: up to `end` when the line's end is known, else up to the next "\n" (lines that
    // never wrap), and then its end is found as it goes.
    template <class Emit>
    LineEnd emit(Cursor start, std::optional<Cursor> end, std::int64_t x, std::size_t line,
                 std::size_t& index, Emit&& out) const {
        if (end) end = reader_.settled(*end);
        const std::int64_t x0 = x;
        Cursor c = start;
        Read r;
        while (!(end && reader_.settled(c) == *end) && reader_.next(c, r)) {
            if (r.ch == U'\n') return {r.at, c, x - x0, reader_.at_end(c)};
            if (utf8::is_control(r.ch)) continue;
            const GameGlyph g = glyphs_->glyph(r.ch, r.span->font);
            const std::int32_t w = game_advance(g, r.span->style.bold);
            out(GamePlaced{r.ch, g, r.span, x, w, line, index++});
            x += w;
        }
        return {c, c, x - x0, true};
    }

  private:
    // 24 times the maximum width in picture pixels: a line is too wide when its width in
    // half design pixels times the size is beyond it.
    std::optional<double> limit_of() const {
        if (!settings_->max_width) return std::nullopt;
        return 24.0 * static_cast<double>(*settings_->max_width);
    }
    std::int32_t advance(const Read& r) const {
        return game_advance(glyphs_->glyph(r.ch, r.span->font), r.span->style.bold);
    }

    const GameGlyphs* glyphs_;
    const GameLayoutSettings* settings_;
    Reader reader_;
};

// Half design pixels from the left edge to a line's start: whole design pixels, as the game
// aligns whole widths.
std::int64_t line_start(TextAlign align, std::int64_t widest, std::int64_t width) {
    const std::int64_t room = (widest + 1) / 2 - (width + 1) / 2;  // design pixels
    switch (align) {
        case TextAlign::Right:
            return 2 * room;
        case TextAlign::Center:
            return 2 * (room / 2);
        case TextAlign::Left:
        default:
            return 0;
    }
}

}  // namespace

GameLayoutExtent GameLayout::place_with(std::span<const std::span<const DrawSpan>> paragraphs,
                                        const GameLayoutSettings& settings, void* sink,
                                        SinkCall call) const {
    const bool aligned = settings.align != TextAlign::Left;

    // Alignment needs every line's width before the first character is placed.
    std::vector<std::int64_t> widths;
    std::int64_t widest = 0;
    if (aligned) {
        for (const std::span<const DrawSpan> spans : paragraphs) {
            const LineWalk walk(*glyphs_, settings, Reader(spans));
            for (Cursor c{};;) {
                const LineEnd end = walk.find_end(c);
                widths.push_back(end.width);
                widest = std::max(widest, end.width);
                if (end.last) break;
                c = end.next;
            }
        }
    }

    // Lines that never wrap are read once; the others twice, to find where they break first.
    const bool wraps = settings.max_width.has_value();
    std::size_t line = 0, index = 0;
    for (const std::span<const DrawSpan> spans : paragraphs) {
        const LineWalk walk(*glyphs_, settings, Reader(spans));
        for (Cursor c{};; ++line) {
            std::optional<LineEnd> known;
            if (wraps) known = walk.find_end(c);
            const std::int64_t x = aligned ? line_start(settings.align, widest, widths[line]) : 0;
            const LineEnd drawn =
                walk.emit(c, known ? std::optional<Cursor>(known->end) : std::nullopt, x, line,
                          index, [&](const GamePlaced& g) { call(sink, g); });
            const LineEnd& end = known ? *known : drawn;
            if (!aligned) widest = std::max(widest, end.width);
            if (end.last) {
                ++line;
                break;
            }
            c = end.next;
        }
    }
    return {widest, line};
}

}  // namespace vorlet
