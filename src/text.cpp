#include "text.h"

#include <algorithm>
#include <cstring>
#include <span>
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

// The two ways text reaches the scanners: UTF-8 bytes, where "§" is two bytes and the code
// character one scalar value of any length, and fixed-width code points, one unit each.
struct Utf8Text {
    using View = std::string_view;
    static constexpr std::size_t section_len = kSectionLen;
    static std::size_t find(View s, std::size_t from) { return find_section(s, from); }
    static std::size_t char_len(View s, std::size_t i) { return utf8::decode(s, i).len; }
    static std::size_t count(View run) { return utf8::count_scalars(run); }
    static View slice(View s, std::size_t from, std::size_t len = npos) {
        return s.substr(from, len);
    }
};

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
    static std::size_t count(View run) { return run.size(); }
    static View slice(View s, std::size_t from, std::size_t len = npos) {
        return len == npos ? s.subspan(from) : s.subspan(from, len);
    }
};

// The shared scan of strip_codes and count_visible_chars: calls keep(run) for every run of
// text between codes. A trailing lone "§" ends the scan and is not kept.
template <class Text, class Keep>
void for_each_visible_run(typename Text::View s, Keep&& keep) {
    std::size_t start = 0;
    for (std::size_t pos; (pos = Text::find(s, start)) != npos;) {
        keep(Text::slice(s, start, pos - start));
        const std::size_t code = pos + Text::section_len;
        if (code == s.size()) return;
        start = code + Text::char_len(s, code);
    }
    keep(Text::slice(s, start));
}

void apply_code(char32_t code, std::optional<TextColor>& color, Style& style) {
    if (auto named = NamedColor::from_code(code)) {
        color = TextColor::named(*named);
        style = Style{};
        return;
    }
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    switch (code) {
        case 'k':
            style.obfuscated = true;
            break;
        case 'l':
            style.bold = true;
            break;
        case 'm':
            style.strikethrough = true;
            break;
        case 'n':
            style.underlined = true;
            break;
        case 'o':
            style.italic = true;
            break;
        case 'r':
            color.reset();
            style = Style{};
            break;
        default:
            break;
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
    for_each_visible_run<Utf8Text>(text, [&out](std::string_view run) { out.append(run); });
    return out;
}

std::size_t count_visible_chars(std::string_view text) {
    std::size_t n = 0;
    for_each_visible_run<Utf8Text>(text, [&n](std::string_view run) { n += Utf8Text::count(run); });
    return n;
}

template <class Unit>
std::size_t strip_codes(const Unit* in, std::size_t n, Unit* out) {
    Unit* end = out;
    for_each_visible_run<FixedText<Unit>>(std::span<const Unit>(in, n), [&end](auto run) {
        end = std::copy(run.begin(), run.end(), end);
    });
    return static_cast<std::size_t>(end - out);
}

template <class Unit>
std::size_t count_visible_chars(const Unit* in, std::size_t n) {
    std::size_t count = 0;
    for_each_visible_run<FixedText<Unit>>(std::span<const Unit>(in, n),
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
