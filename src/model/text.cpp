#include "model/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "scan/legacy_scan.h"
#include "scan/utf8.h"
#include "units/unit_ascii.h"
#include "units/unit_scan.h"
#include "units/units_to_utf8.h"

namespace vorlet {
namespace {

using detail::kAsciiStep;
using detail::npos;
using detail::put_ascii_prefix;
using detail::section_len;

// Fixed-width code points for the scan, one unit each, as interpreters keep strings.
template <class Unit>
struct FixedText {
    using View = std::span<const Unit>;
    static constexpr std::size_t section_len = 1;
    static std::size_t find(View s, std::size_t from) {
        // Empty input may come as a null pointer, which memchr must not see.
        if (from >= s.size()) return npos;
        const Unit* const end = s.data() + s.size();
        const Unit* hit;
        if constexpr (sizeof(Unit) == 1) {
            hit = static_cast<const Unit*>(std::memchr(s.data() + from, 0xA7, s.size() - from));
            if (hit == nullptr) hit = end;
        } else {
            hit = std::find(s.data() + from, end, Unit{0xA7});
        }
        return hit == end ? npos : static_cast<std::size_t>(hit - s.data());
    }
    static std::size_t char_len(View, std::size_t) { return 1; }
    static View slice(View s, std::size_t from, std::size_t len = npos) {
        return len == npos ? s.subspan(from) : s.subspan(from, len);
    }
};

// What a code character does, for every ASCII one (any other does nothing): built once from
// the colour codes and the decorations table, so reading a code is one lookup.
struct CodeAction {
    enum Kind : std::uint8_t { none, color, reset, decoration } kind = none;
    std::uint8_t index = 0;  // the named colour, or the decoration's row
};
constexpr auto code_actions = [] {
    std::array<CodeAction, 128> table{};
    for (char32_t c = 0; c < 128; ++c) {
        const char32_t lower = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        CodeAction& a = table[c];
        if (lower >= '0' && lower <= '9') {
            a = {CodeAction::color, static_cast<std::uint8_t>(lower - '0')};
        } else if (lower >= 'a' && lower <= 'f') {
            a = {CodeAction::color, static_cast<std::uint8_t>(lower - 'a' + 10)};
        } else if (lower == 'r') {
            a = {CodeAction::reset, 0};
        }
        for (std::size_t d = 0; d < decorations.size(); ++d) {
            if (lower == static_cast<char32_t>(decorations[d].code)) {
                a = {CodeAction::decoration, static_cast<std::uint8_t>(d)};
            }
        }
    }
    return table;
}();

}  // namespace

// The look is kept as a record keeps it, so that a span is recorded by copying it.
inline void Vorlet::apply_code(char32_t code, Record& look) {
    if (code >= code_actions.size()) return;
    const CodeAction a = code_actions[code];
    switch (a.kind) {
        case CodeAction::color:
            look.color = TextColor::named(NamedColor{a.index});
            look.bits = kHasColor;
            break;
        case CodeAction::reset:
            look.color = no_color();
            look.bits = 0;
            break;
        case CodeAction::decoration:
            look.bits |= static_cast<std::uint8_t>(1u << a.index);
            break;
        case CodeAction::none:
            break;
    }
}

void Vorlet::PackedLook::apply_code(char32_t code, const PackedLook& reset) {
    if (code >= code_actions.size()) return;
    const CodeAction a = code_actions[code];
    switch (a.kind) {
        case CodeAction::color:
            *this = PackedLook(TextColor::named(NamedColor{a.index}));
            break;
        case CodeAction::reset:
            *this = reset;
            break;
        case CodeAction::decoration:
            record_.bits |= static_cast<std::uint8_t>(1u << a.index);
            break;
        case CodeAction::none:
            break;
    }
}

namespace {

// The look while reading units, as one number: the decorations' bits, and above them which
// colour (0 for none, else the named colour's index + 1). A code changes it by a mask and a set,
// so that reading one takes no branch on what kind of code it is.
struct CodeEffect {
    std::uint16_t keep = 0xFFFF;
    std::uint16_t set = 0;
};
constexpr auto code_effects = [] {
    std::array<CodeEffect, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const CodeAction a = code_actions[c];
        switch (a.kind) {
            case CodeAction::color:
                table[c] = {0, static_cast<std::uint16_t>((a.index + 1) << 8)};
                break;
            case CodeAction::reset:
                table[c] = {0, 0};
                break;
            case CodeAction::decoration:
                table[c] = {0xFFFF, static_cast<std::uint16_t>(1u << a.index)};
                break;
            case CodeAction::none:
                break;
        }
    }
    return table;
}();

inline std::uint16_t after_code(std::uint16_t look, char32_t code) {
    const CodeEffect e = code < code_effects.size() ? code_effects[code] : CodeEffect{};
    return static_cast<std::uint16_t>((look & e.keep) | e.set);
}

// The record colour of each look's colour number: black stands in for none.
const auto look_colors = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TextColor, sizeof...(I) + 1>{
        TextColor::rgb(0, 0, 0), TextColor::named(NamedColor{static_cast<std::uint8_t>(I)})...};
}(std::make_index_sequence<NamedColor::count>{});

}  // namespace

Vorlet::Vorlet(const std::vector<Span>& spans) {
    std::size_t bytes = 0;
    for (const Span& span : spans) bytes += span.text.size();
    reserve(spans.size(), bytes);
    for (const Span& span : spans) append(span.text, span.color, span.style);
}

void Vorlet::extend_last(std::string_view text) {
    store_.append_text(text.data(), text.size());
    store_.last_record().end = store_.bytes();
}

void Vorlet::truncate(std::size_t spans) {
    if (spans >= store_.spans()) return;
    store_.set_bytes(spans == 0 ? 0 : store_.records()[spans - 1].end);
    store_.set_spans(spans);
}

void Vorlet::reserve(std::size_t spans, std::size_t bytes) {
    store_.reserve(store_.spans() + spans, store_.bytes() + bytes);
}

Vorlet Vorlet::parse(std::string_view s) {
    Vorlet out;
    parse(s, out);
    return out;
}

void Vorlet::parse(std::string_view s, Vorlet& out) {
    // The codes only shrink the text, so its size is room enough.
    out.store_.reserve(out.store_.spans() + kFirstSpans, out.store_.bytes() + s.size());
    Record look{0, no_color(), 0};
    // The pending text is always one contiguous slice of the input, [start, pos).
    std::size_t start = 0;
    auto push = [&](std::size_t end) {
        out.store_.append_text(s.data() + start, end - start);
        look.end = out.store_.bytes();
        out.store_.push_record(look);
    };
    for (std::size_t pos; (pos = detail::find_section(s, start)) != npos;) {
        const std::size_t code = pos + section_len;
        if (code == s.size()) {
            push(s.size());  // a trailing lone "§" stays in the text
            return;
        }
        if (pos > start) push(pos);
        const utf8::Decoded c = utf8::decode(s, code);
        apply_code(c.cp, look);
        start = code + c.len;
    }
    if (start < s.size()) push(s.size());
}

namespace {

// put_ascii_prefix for the last m < kAsciiStep units, which it must not read beyond: from a
// copy padded with non-ASCII units, so that a line's end takes one step too.
template <class Unit>
inline std::size_t put_ascii_tail(const Unit* in, std::size_t m, char* out) {
    Unit padded[kAsciiStep<Unit>];
    std::fill(std::begin(padded), std::end(padded), Unit{0x80});
    std::copy(in, in + m, padded);
    return put_ascii_prefix(padded, out);
}

template <class Unit>
inline bool is_surrogate(Unit u) {
    return sizeof(Unit) > 1 && (static_cast<char32_t>(u) & 0xFFFFF800u) == 0xD800;
}

// Units of wide text made room for at a time.
constexpr std::size_t kPieceUnits = 16384;

}  // namespace

template <class Unit>
std::optional<Vorlet::Written> Vorlet::read_units(const Unit* in, std::size_t n, char* text,
                                                   Record* records) {
    Written out{0, 0};
    char* w = text;
    Record look{0, no_color(), 0};
    std::size_t span_start = 0;  // of the pending span, in the text
    auto push = [&] {
        look.end = static_cast<std::size_t>(w - text);
        new (records + out.spans++) Record(look);
        span_start = look.end;
    };
    std::size_t i = 0;
    while (i < n) {
        const std::size_t ascii = n - i >= kAsciiStep<Unit> ? put_ascii_prefix(in + i, w)
                                                             : put_ascii_tail(in + i, n - i, w);
        i += ascii;
        w += ascii;
        if (ascii == kAsciiStep<Unit> || i == n) continue;
        const char32_t u = in[i];
        if (u != 0xA7) {
            // A run of other characters, often several in a row, before looking wide again.
            do {
                if (is_surrogate(in[i])) return std::nullopt;
                w = utf8::put(w, in[i++]);
            } while (i < n && in[i] >= 0x80 && in[i] != 0xA7);
            continue;
        }
        if (i + 1 == n) {  // a trailing lone "§" stays in the text
            w = utf8::put(w, u);
            push();
            i = n;
            break;
        }
        if (is_surrogate(in[i + 1])) return std::nullopt;
        if (static_cast<std::size_t>(w - text) > span_start) push();
        apply_code(static_cast<char32_t>(in[i + 1]), look);
        i += 2;
    }
    if (static_cast<std::size_t>(w - text) > span_start) push();
    out.bytes = static_cast<std::size_t>(w - text);
    return out;
}

template <class Unit>
std::optional<Vorlet::Written> Vorlet::read_long_units(const Unit* in, std::size_t n,
                                                        SpanStore<Record>& store) {
    // Latin-1 is sized by one cheap pass first, which keeps the memory of large texts low. For
    // wider units such a pass costs about as much as the reading (it is the first to fetch the
    // units from memory), so they are read in one pass that also finds the surrogates, a piece
    // at a time, with the text grown by half when a piece could outgrow it.
    if constexpr (sizeof(Unit) == 1) {
        const UnitSummary summary = summarize_units(in, n);
        store.reserve(summary.sections + 1, summary.utf8_bound + kEncodeSlack);
    } else {
        store.reserve(n / 16 + 1, n + n / 2 + kEncodeSlack);
    }
    // The store's text is its whole written part at every push, which may move the block.
    std::size_t written = 0;
    std::uint16_t look = 0;
    std::size_t span_start = 0;  // of the pending span, in the text
    auto push = [&](std::size_t end) {
        store.push_record(
            Record{end, look_colors[look >> 8],
                   static_cast<std::uint8_t>((look & 0xFF) | (look >> 8 ? kHasColor : 0))});
        span_start = end;
    };
    // The codes come a batch at a time, each with where the text stood at it.
    std::array<LegacyCode, 64> codes;
    for (std::size_t i = 0; i < n;) {
        // A piece ends on a unit other than "§": no code spans two, and a "§" can be lone only
        // at the text's end.
        std::size_t end = i + std::min(n - i, kPieceUnits);
        while (end < n && in[end - 1] == 0xA7) ++end;
        if constexpr (sizeof(Unit) > 1) {
            constexpr std::size_t kWidest = sizeof(Unit) == 2 ? 3 : 4;  // UTF-8 bytes a unit
            const std::size_t need = written + kWidest * (end - i) + kEncodeSlack;
            const std::size_t room = store.byte_room();
            if (room < need) store.reserve(store.span_room(), std::max(need, room + room / 2));
        }
        while (i < end) {
            const EncodedLegacy chunk =
                encode_legacy(in, i, end, store.text() + written, codes.data(), codes.size());
            if (chunk.surrogate) return std::nullopt;
            store.set_bytes(written + chunk.written);
            for (std::size_t k = 0; k < chunk.codes; ++k) {
                const std::size_t at = written + codes[k].at;
                if (at > span_start) push(at);
                look = after_code(look, codes[k].code);
            }
            written += chunk.written;
            i = chunk.read;
        }
    }
    if (written > span_start) push(written);
    return Written{written, store.spans()};
}

template <class Unit>
std::optional<Vorlet> Vorlet::parse(const Unit* in, std::size_t n) {
    // Transcoded straight into room that suffices, the input's UTF-8 never made, and read into
    // the result itself, which is then never moved.
    std::optional<Vorlet> result(std::in_place);
    SpanStore<Record>& store = result->store_;
    if (n == 0) return result;
    std::optional<Written> written;
    if (n <= kStackUnits) {
        // A short text (a chat line) is read into room for any units on the stack, then copied
        // into one block of its exact size: no pass to size it first, and no room to spare.
        char text[kStackUnits * 4 + kAsciiStep<Unit>];
        alignas(Record) unsigned char records[(kStackUnits / 2 + 1) * sizeof(Record)];
        auto* const stack_records = reinterpret_cast<Record*>(records);
        written = read_units(in, n, text, stack_records);
        if (written) {
            store.reserve(written->spans, written->bytes);
            // Both empty for a text of codes only, when there is no block to copy to.
            if (written->spans > 0) {
                std::memcpy(store.records(), stack_records, written->spans * sizeof(Record));
                std::memcpy(store.text(), text, written->bytes);
            }
        }
    } else {
        written = read_long_units(in, n, store);
    }
    if (written) {
        store.set_spans(written->spans);
        store.set_bytes(written->bytes);
    } else {
        result.reset();
    }
    return result;
}

template std::optional<Vorlet> Vorlet::parse(const std::uint8_t*, std::size_t);
template std::optional<Vorlet> Vorlet::parse(const char16_t*, std::size_t);
template std::optional<Vorlet> Vorlet::parse(const char32_t*, std::size_t);

std::string Vorlet::to_legacy() const {
    // At most a colour and the five decorations, three bytes each.
    const std::size_t room = store_.bytes() + size() * (1 + decorations.size()) * 3;
    std::string out;
    out.reserve(room);
    auto code = [&out](char c) {
        out.push_back(detail::section_lead);
        out.push_back(detail::section_trail);
        out.push_back(c);
    };
    for (const SpanView span : *this) {
        if (span.color && span.color->is_named()) code(span.color->named_color().code());
        for (const Decoration& d : decorations) {
            if (span.style.*d.flag) code(d.code);
        }
        out += span.text;
    }
    return out;
}

std::string strip_codes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_visible_run(text, [&out](std::string_view run) { out.append(run); });
    return out;
}

std::size_t count_visible_chars(std::string_view text) {
    std::size_t n = 0;
    for_each_visible_run(text, [&n](std::string_view run) { n += utf8::count_scalars(run); });
    return n;
}

template <class Unit>
std::size_t strip_codes(const Unit* in, std::size_t n, Unit* out) {
    Unit* end = out;
    detail::visible_runs<FixedText<Unit>>(std::span<const Unit>(in, n), [&end](auto run) {
        end = std::copy(run.begin(), run.end(), end);
    });
    return static_cast<std::size_t>(end - out);
}

template <class Unit>
std::size_t count_visible_chars(const Unit* in, std::size_t n) {
    std::size_t count = 0;
    detail::visible_runs<FixedText<Unit>>(std::span<const Unit>(in, n),
                                          [&count](auto run) { count += run.size(); });
    return count;
}

template std::size_t strip_codes(const std::uint8_t*, std::size_t, std::uint8_t*);
template std::size_t strip_codes(const char16_t*, std::size_t, char16_t*);
template std::size_t strip_codes(const char32_t*, std::size_t, char32_t*);
template std::size_t count_visible_chars(const std::uint8_t*, std::size_t);
template std::size_t count_visible_chars(const char16_t*, std::size_t);
template std::size_t count_visible_chars(const char32_t*, std::size_t);

SpanBuilder::SpanBuilder(Vorlet spans, std::string text)
    : spans_(std::move(spans)), current_{std::move(text), std::nullopt, Style{}} {}

void SpanBuilder::then(std::string text) {
    spans_.append(current_.text, current_.color, current_.style);
    current_ = Span{std::move(text), std::nullopt, Style{}};
}

Vorlet SpanBuilder::build() && {
    spans_.append(current_.text, current_.color, current_.style);
    return std::move(spans_);
}

}  // namespace vorlet
