// The text model (flat list of styled spans), legacy "§" codes and the span builder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/color.h"
#include "model/look.h"
#include "model/span_store.h"

namespace vorlet {

// A span that owns its text: what a builder holds and what Python's Span objects are.
struct Span {
    std::string text;
    std::optional<TextColor> color;
    Style style;
    friend bool operator==(const Span&, const Span&) = default;
};

// A span as a Vorlet keeps it: its text is a view into the Vorlet's one buffer, valid until the
// Vorlet changes or goes.
struct SpanView {
    std::string_view text;
    std::optional<TextColor> color;
    Style style;

    Span owned() const { return Span{std::string(text), color, style}; }
    friend bool operator==(const SpanView&, const SpanView&) = default;
};

// Formatted text: spans in order. Their texts lie end to end in one buffer and each span is a
// small record (where it ends, its colour and style), both in one block (see SpanStore), so a
// text of many spans costs one allocation, not one per span. Spans are only ever added at the
// end.
//   Vorlet v;  v.append("Hi ", TextColor::named(...), Style{});
//   for (const SpanView span : v) ...;   v.size();  v[0].text;  v.text()
class Vorlet {
  public:
    class Iterator;

    Vorlet() = default;
    // The given spans, in order (mostly for tests and native callers).
    explicit Vorlet(const std::vector<Span>& spans);

    // Reads legacy text; never fails.
    static Vorlet parse(std::string_view text);
    // The same, appended to the spans of `out` (so that a caller may reuse its buffers).
    static void parse(std::string_view text, Vorlet& out);
    // The same from fixed-width code points (`Unit` is std::uint8_t, char16_t or char32_t, one
    // unit per scalar value, as interpreters keep strings), transcoded to the spans' UTF-8 in
    // the same pass; nullopt for a lone surrogate, which UTF-8 cannot hold.
    template <class Unit>
    static std::optional<Vorlet> parse(const Unit* text, std::size_t n);
    std::string to_legacy() const;
    std::string plain_text() const { return std::string(text()); }

    void append(std::string_view text, const std::optional<TextColor>& color, const Style& style) {
        append(text, Look(color, style));
    }
    void append(const SpanView& span) { append(span.text, span.color, span.style); }
    // Adds `text` with `look` as a new span.
    void append(std::string_view text, Look look);
    // Adds `text` with `look`: to the last span when it has that look, else as a new span; empty
    // text adds nothing.
    void append_joined(std::string_view text, Look look);
    // For readers that write text straight into the spans' buffer as they read: room for
    // `bytes` more bytes of text, and where the text ends now, to write at. Then
    // close_run(end, look) takes the bytes written up to `end` as text in `look` (joined to the
    // last span when it has that look; nothing when none were written), and returns where the
    // text ends then: the buffer may have moved.
    char* write_room(std::size_t bytes) {
        store_.reserve(store_.spans(), store_.bytes() + bytes);
        return store_.text() + store_.bytes();
    }
    char* close_run(const char* end, Look look) {
        const auto bytes = static_cast<std::size_t>(end - store_.text());
        if (bytes == store_.bytes()) return store_.text() + bytes;
        store_.set_bytes(bytes);
        if (empty() || !(store_.last_record().look == look)) store_.push_record(Record{0, look});
        store_.last_record().end = bytes;
        return store_.text() + bytes;
    }
    // The look of span i, as the span records it.
    Look look(std::size_t i) const { return store_.records()[i].look; }
    // Adds text to the end of the last span, which must exist.
    void extend_last(std::string_view text);
    // Drops every span from index `spans` on (a reader taking back what it emitted too early).
    void truncate(std::size_t spans);
    // Room for `spans` more spans holding `bytes` more bytes of text.
    void reserve(std::size_t spans, std::size_t bytes);

    std::size_t size() const { return store_.spans(); }
    bool empty() const { return store_.spans() == 0; }
    SpanView operator[](std::size_t i) const;
    SpanView back() const { return (*this)[size() - 1]; }
    Iterator begin() const;
    Iterator end() const;
    // Every span's text, end to end: the plain text.
    std::string_view text() const { return {store_.text(), store_.bytes()}; }

    friend bool operator==(const Vorlet&, const Vorlet&) = default;

  private:
    struct Record {
        std::uint64_t end;  // of the span's text; it begins where the one before ends
        Look look;
        friend bool operator==(const Record&, const Record&) = default;
    };
    struct Written {
        std::size_t bytes;
        std::size_t spans;
    };
    // parse of fixed-width code points into room that suffices: their UTF-8 and kAsciiStep
    // bytes more at `text`, and a record per "§" and one more at `records`; nullopt for a lone
    // surrogate.
    template <class Unit>
    static std::optional<Written> read_units(const Unit* in, std::size_t n, char* text,
                                             Record* records);
    // parse of a long text of fixed-width code points, straight into `store`; nullopt for a
    // lone surrogate.
    template <class Unit>
    static std::optional<Written> read_long_units(const Unit* in, std::size_t n,
                                                  SpanStore<Record>& store);
    // Texts of up to this many units are read on the stack, then copied into a block of their
    // exact size; longer ones are read into a block that grows.
    static constexpr std::size_t kStackUnits = 256;
    // The records a reader of UTF-8 makes room for at first.
    static constexpr std::size_t kFirstSpans = 8;

    SpanStore<Record> store_;
};

class Vorlet::Iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = SpanView;
    using reference = SpanView;
    using pointer = void;

    Iterator() = default;
    Iterator(const Vorlet* text, std::size_t i) : text_(text), i_(i) {}
    SpanView operator*() const { return (*text_)[i_]; }
    Iterator& operator++() {
        ++i_;
        return *this;
    }
    Iterator operator++(int) {
        Iterator old = *this;
        ++i_;
        return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }

  private:
    const Vorlet* text_ = nullptr;
    std::size_t i_ = 0;
};

namespace detail {

// A style as one byte: bit i is decoration i of the table (a Look's decoration bits).
inline std::uint8_t style_bits(const Style& s) {
    return static_cast<std::uint8_t>(Look(std::nullopt, s).decoration_bits());
}
inline Style style_of_bits(std::uint8_t bits) {
    return Look().with_decorations(bits).style();
}

}  // namespace detail

inline SpanView Vorlet::operator[](std::size_t i) const {
    const Record* const records = store_.records();
    const Record& r = records[i];
    const std::size_t begin = i == 0 ? 0 : records[i - 1].end;
    return SpanView{text().substr(begin, r.end - begin), r.look.color(), r.look.style()};
}

inline void Vorlet::append(std::string_view text, Look look) {
    store_.append_text(text.data(), text.size());
    store_.push_record(Record{store_.bytes(), look});
}

inline void Vorlet::append_joined(std::string_view text, Look look) {
    if (text.empty()) return;
    const bool joins = !empty() && store_.last_record().look == look;
    store_.append_text(text.data(), text.size());
    if (!joins) store_.push_record(Record{0, look});
    store_.last_record().end = store_.bytes();
}

inline Vorlet::Iterator Vorlet::begin() const {
    return Iterator(this, 0);
}
inline Vorlet::Iterator Vorlet::end() const {
    return Iterator(this, size());
}

// The text without its codes; a trailing lone "§" is dropped.
std::string strip_codes(std::string_view text);
// Scalar values that strip_codes keeps.
std::size_t count_visible_chars(std::string_view text);

// The same two scans over text held as fixed-width code points (one unit per scalar value, as
// interpreters keep strings), so that callers need not convert to UTF-8 first. `Unit` is
// std::uint8_t, char16_t or char32_t; `out` has room for `n` units; returns the units written.
template <class Unit>
std::size_t strip_codes(const Unit* in, std::size_t n, Unit* out);
template <class Unit>
std::size_t count_visible_chars(const Unit* in, std::size_t n);

// Builds spans fluently: each span starts plain, and setters touch only the current one.
class SpanBuilder {
  public:
    SpanBuilder(Vorlet spans, std::string text);

    void set_color(TextColor c) { look_ = look_.with_color_of(Look(c)); }
    // Turns decoration `row` of the decorations table on.
    void set(std::size_t row) { look_ = look_.with(row); }
    void then(std::string text);
    Vorlet build() &&;

  private:
    Vorlet spans_;
    std::string text_;  // of the current span
    Look look_;
};

}  // namespace vorlet
