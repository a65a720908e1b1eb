#include "text.h"

#include <cstring>
#include <utility>

#include "utf8.h"

namespace vorlet {
namespace {

// "§" is U+00A7, two bytes in UTF-8. 0xC2 is never a continuation byte, so every
// occurrence of the pair is the character itself.
constexpr char kSectionLead = '\xC2';
constexpr char kSectionTrail = '\xA7';
constexpr std::size_t kSectionLen = 2;
constexpr std::size_t npos = std::string_view::npos;

std::size_t find_section(std::string_view s, std::size_t from) {
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    for (const char* p = begin + from; p < end;) {
        const void* hit = std::memchr(p, kSectionLead, static_cast<std::size_t>(end - p));
        if (!hit) return npos;
        const char* q = static_cast<const char*>(hit);
        if (q + 1 < end && q[1] == kSectionTrail) return static_cast<std::size_t>(q - begin);
        p = q + 1;
    }
    return npos;
}

// The shared scan of strip_codes and count_visible_chars: calls keep(run) for every run of
// text between codes. A trailing lone "§" ends the scan and is not kept.
template <class Keep>
void for_each_visible_run(std::string_view s, Keep&& keep) {
    std::size_t start = 0;
    for (std::size_t pos; (pos = find_section(s, start)) != npos;) {
        keep(s.substr(start, pos - start));
        const std::size_t code = pos + kSectionLen;
        if (code == s.size()) return;
        start = code + utf8::decode(s, code).len;
    }
    keep(s.substr(start));
}

void apply_code(char32_t code, std::optional<TextColor>& color, Style& style) {
    if (auto named = NamedColor::from_code(code)) {
        color = TextColor::named(*named);
        style = Style{};
        return;
    }
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    switch (code) {
        case 'k': style.obfuscated = true; break;
        case 'l': style.bold = true; break;
        case 'm': style.strikethrough = true; break;
        case 'n': style.underlined = true; break;
        case 'o': style.italic = true; break;
        case 'r':
            color.reset();
            style = Style{};
            break;
        default: break;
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
    for (std::size_t pos; (pos = find_section(s, start)) != npos;) {
        const std::size_t code = pos + kSectionLen;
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
    for (const Span& span : spans) size += span.text.size() + 6 * kSectionLen;
    std::string out;
    out.reserve(size);
    auto code = [&out](char c) {
        out.push_back(kSectionLead);
        out.push_back(kSectionTrail);
        out.push_back(c);
    };
    for (const Span& span : spans) {
        if (span.color && span.color->is_named()) code(span.color->named_color().code());
        if (span.style.bold) code('l');
        if (span.style.italic) code('o');
        if (span.style.underlined) code('n');
        if (span.style.strikethrough) code('m');
        if (span.style.obfuscated) code('k');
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
