#include "text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "text_scan.h"
#include "unit_scan.h"
#include "unit_utf8.h"
#include "utf8.h"

namespace vorlet {
namespace {

using detail::npos;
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

inline void apply_code(char32_t code, std::optional<TextColor>& color, Style& style) {
    if (code >= code_actions.size()) return;
    const CodeAction a = code_actions[code];
    switch (a.kind) {
        case CodeAction::color:
            color = TextColor::named(NamedColor{a.index});
            style = Style{};
            break;
        case CodeAction::reset:
            color.reset();
            style = Style{};
            break;
        case CodeAction::decoration:
            style.*decorations[a.index].flag = true;
            break;
        case CodeAction::none:
            break;
    }
}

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
    text_.append(text);
    records_.back().end = text_.size();
}

void Vorlet::reserve(std::size_t spans, std::size_t bytes) {
    records_.reserve(records_.size() + spans);
    text_.reserve(text_.size() + bytes);
}

Vorlet Vorlet::parse(std::string_view s) {
    Vorlet out;
    // The codes only shrink the text, so its size is room enough.
    out.text_.reserve(s.size());
    std::optional<TextColor> color;
    Style style;
    // The pending text is always one contiguous slice of the input, [start, pos).
    std::size_t start = 0;
    auto push = [&](std::size_t end) { out.append(s.substr(start, end - start), color, style); };
    for (std::size_t pos; (pos = detail::find_section(s, start)) != npos;) {
        const std::size_t code = pos + section_len;
        if (code == s.size()) {
            push(s.size());  // a trailing lone "§" stays in the text
            return out;
        }
        if (pos > start) push(pos);
        const utf8::Decoded c = utf8::decode(s, code);
        apply_code(c.cp, color, style);
        start = code + c.len;
    }
    if (start < s.size()) push(s.size());
    return out;
}

namespace {

// Units of wide text made room for at a time.
constexpr std::size_t kPieceUnits = 16384;

}  // namespace

template <class Unit>
std::optional<Vorlet> Vorlet::parse(const Unit* in, std::size_t n) {
    // Latin-1 is sized by one cheap pass first, which keeps the memory of large texts low. For
    // wider units such a pass costs about as much as the reading (it is the first to fetch the
    // units from memory), so they are read in one pass that also finds the surrogates, a piece
    // at a time, with the text grown by half when a piece could outgrow it. The input's UTF-8 is
    // never made.
    Vorlet out;
    if constexpr (sizeof(Unit) == 1) {
        const UnitSummary summary = summarize_units(in, n);
        out.records_.reserve(summary.sections + 1);
        out.text_.resize(summary.utf8_bound + kEncodeSlack);
    } else {
        out.records_.reserve(n / 16 + 1);
        out.text_.resize(n + n / 2 + kEncodeSlack);
    }
    std::size_t written = 0;
    std::uint16_t look = 0;
    std::size_t span_start = 0;  // of the pending span, in the text
    auto push = [&](std::size_t end) {
        out.records_.push_back(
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
            if (out.text_.size() < need) {
                out.text_.resize(std::max(need, out.text_.size() + out.text_.size() / 2));
            }
        }
        while (i < end) {
            const EncodedLegacy chunk = encode_legacy(in, i, end, out.text_.data() + written,
                                                      codes.data(), codes.size());
            for (std::size_t k = 0; k < chunk.codes; ++k) {
                const std::size_t at = written + codes[k].at;
                if (at > span_start) push(at);
                look = after_code(look, codes[k].code);
            }
            if (chunk.surrogate) return std::nullopt;
            written += chunk.written;
            i = chunk.read;
        }
    }
    if (written > span_start) push(written);
    out.text_.resize(written);
    return out;
}

template std::optional<Vorlet> Vorlet::parse(const std::uint8_t*, std::size_t);
template std::optional<Vorlet> Vorlet::parse(const char16_t*, std::size_t);
template std::optional<Vorlet> Vorlet::parse(const char32_t*, std::size_t);

std::string Vorlet::to_legacy() const {
    // At most a colour and the five decorations, three bytes each.
    const std::size_t room = text_.size() + size() * (1 + decorations.size()) * 3;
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
