#include "text.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "text_scan.h"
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

void apply_code(char32_t code, std::optional<TextColor>& color, Style& style) {
    if (auto named = NamedColor::from_code(code)) {
        color = TextColor::named(*named);
        style = Style{};
        return;
    }
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    if (code == U'r') {
        color.reset();
        style = Style{};
        return;
    }
    for (const Decoration& d : decorations) {
        if (code == static_cast<char32_t>(d.code)) {
            style.*d.flag = true;
            return;
        }
    }
}

}  // namespace

Vorlet Vorlet::parse(std::string_view s) {
    Vorlet out;
    std::optional<TextColor> color;
    Style style;
    // The pending text is always one contiguous slice of the input, [start, pos).
    std::size_t start = 0;
    auto push = [&](std::size_t end) {
        out.spans.push_back(Span{std::string(s.substr(start, end - start)), color, style});
    };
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

std::string Vorlet::to_legacy() const {
    std::size_t size = 0;
    // At most a colour and the five decorations, three bytes each.
    for (const Span& span : spans) size += span.text.size() + (1 + decorations.size()) * 3;
    std::string out;
    out.reserve(size);
    auto code = [&out](char c) {
        out.push_back(detail::section_lead);
        out.push_back(detail::section_trail);
        out.push_back(c);
    };
    for (const Span& span : spans) {
        if (span.color && span.color->is_named()) code(span.color->named_color().code());
        for_each_row<decorations>([&](const Decoration& d) {
            if (span.style.*d.flag) code(d.code);
        });
        out += span.text;
    }
    return out;
}

std::string Vorlet::plain_text() const {
    std::size_t size = 0;
    for (const Span& span : spans) size += span.text.size();
    std::string out;
    out.reserve(size);
    for (const Span& span : spans) out += span.text;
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

SpanBuilder::SpanBuilder(std::vector<Span> spans, std::string text)
    : spans_(std::move(spans)), current_{std::move(text), std::nullopt, Style{}} {}

void SpanBuilder::then(std::string text) {
    spans_.push_back(std::move(current_));
    current_ = Span{std::move(text), std::nullopt, Style{}};
}

Vorlet SpanBuilder::build() && {
    spans_.push_back(std::move(current_));
    return Vorlet{std::move(spans_)};
}

}  // namespace vorlet
