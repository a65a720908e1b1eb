#include "model/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "model/text_units.h"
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
    Look look;
    // The pending text is always one contiguous slice of the input, [start, pos).
    std::size_t start = 0;
    auto push = [&](std::size_t end) {
        out.store_.append_text(s.data() + start, end - start);
        out.store_.push_record(Record{out.store_.bytes(), look});
    };
    for (std::size_t pos; (pos = detail::find_section(s, start)) != npos;) {
        const std::size_t code = pos + section_len;
        if (code == s.size()) {
            push(s.size());  // a trailing lone "§" stays in the text
            return;
        }
        if (pos > start) push(pos);
        const utf8::Decoded c = utf8::decode(s, code);
        look = look.after_code(c.cp);
        start = code + c.len;
    }
    if (start < s.size()) push(s.size());
}

namespace {

using detail::put_ascii_tail;

template <class Unit>
inline bool is_surrogate(Unit u) {
    return detail::is_surrogate_unit(u);
}

// Units of wide text made room for at a time.
constexpr std::size_t kPieceUnits = 16384;

}  // namespace

template <class Unit>
std::optional<Vorlet::Written> Vorlet::read_units(const Unit* in, std::size_t n, char* text,
                                                  Record* records) {
    Written out{0, 0};
    char* w = text;
    Look look;
    std::size_t span_start = 0;  // of the pending span, in the text
    auto push = [&] {
        span_start = static_cast<std::size_t>(w - text);
        new (records + out.spans++) Record{span_start, look};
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
        look = look.after_code(static_cast<char32_t>(in[i + 1]));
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
    Look look;
    std::size_t span_start = 0;  // of the pending span, in the text
    auto push = [&](std::size_t end) {
        store.push_record(Record{end, look});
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
                look = look.after_code(codes[k].code);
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
    : spans_(std::move(spans)), text_(std::move(text)) {}

void SpanBuilder::then(std::string text) {
    spans_.append(text_, look_);
    text_ = std::move(text);
    look_ = Look();
}

Vorlet SpanBuilder::build() && {
    spans_.append(text_, look_);
    return std::move(spans_);
}

}  // namespace vorlet
