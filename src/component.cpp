#include "component.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "color.h"
#include "component_rules.h"
#include "json_scan.h"
#include "text_scan.h"
#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet {

// ---- What strings and members mean --------------------------------------------------------------

namespace component {
namespace {

// Only text holding a section sign can carry legacy codes; everything else reads as one plain
// span, so the legacy reader is skipped for it.
bool may_hold_codes(std::string_view s) {
    return detail::find_section(s, 0) != detail::npos;
}

bool any_color(const Vorlet& spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [](const SpanView& s) { return s.color.has_value(); });
}

}  // namespace

void append_legacy(std::string_view s, const std::optional<TextColor>& color, Style style,
                   CodePolicy policy, Vorlet& out, Vorlet& scratch) {
    if (s.empty()) return;
    if (may_hold_codes(s)) {
        scratch.truncate(0);
        Vorlet::parse(s, scratch);
        const Vorlet& legacy = scratch;
        const bool read = policy == CodePolicy::bare_string || any_color(legacy);
        if (read && !legacy.text().empty()) {
            for (SpanView span : legacy) {
                if (!span.color) span.color = color;
                if (policy == CodePolicy::component_text) {
                    span.style = span.style | style;
                } else if (!any_decoration(span.style)) {
                    span.style = style;
                }
                out.append(span);
            }
            return;
        }
    }
    out.append(s, color, style);
}

}  // namespace component

namespace {

// ---- The walk ----------------------------------------------------------------------------------

using component::append_legacy;
using component::CodePolicy;
using component::m_color;
using component::m_extra;
using component::m_first_decoration;
using component::m_text;
using component::m_translate;
using component::member_count;
using component::member_names;

// The colour and flags a value inherits.
struct Context {
    std::optional<TextColor> color;
    Style style;
};

// Flattens a component tree in document order without recursion: an array's elements wait on
// an explicit stack, so no nesting the reader accepts can exhaust the machine stack.
class Walk {
  public:
    explicit Walk(Vorlet& out) : out_(out) {}

    void run(json::Value root) {
        visit(root, Context{});
        while (!open_.empty()) {
            OpenArray& top = open_.back();
            if (top.next == top.end) {
                open_.pop_back();
                continue;
            }
            const json::Value element = *top.next;
            ++top.next;
            // Copied: visiting may open another array and move the stack.
            const Context context = top.context;
            visit(element, context);
        }
    }

  private:
    // An array whose elements are still to be visited, and the context they inherit.
    struct OpenArray {
        json::Value::iterator next, end;
        Context context;
    };

    // Appends what the value holds itself; the elements of its arrays come later, in order,
    // before anything after the value.
    void visit(json::Value value, const Context& context) {
        switch (value.kind()) {
            case json::Kind::string:
                append_legacy(value.as_string(), context.color, context.style,
                              CodePolicy::bare_string, out_, scratch_);
                break;
            case json::Kind::array:
                open(value, context);
                break;
            case json::Kind::object:
                visit_object(value, context);
                break;
            case json::Kind::null:
            case json::Kind::boolean:
            case json::Kind::number:
                break;
        }
    }

    void open(json::Value array, const Context& context) {
        if (array.begin() != array.end()) open_.push_back({array.begin(), array.end(), context});
    }

    void visit_object(json::Value object, const Context& inherited) {
        // One pass over the members; a later duplicate overwrites an earlier one.
        std::array<std::optional<json::Value>, member_count> members;
        for (auto it = object.begin(), e = object.end(); it != e; ++it) {
            const std::string_view key = (*it).as_string();
            ++it;
            for (std::size_t m = 0; m < member_count; ++m) {
                if (key == member_names[m]) {
                    members[m] = *it;
                    break;
                }
            }
        }

        Context context = inherited;
        if (const auto& c = members[m_color]; c && c->is(json::Kind::string)) {
            if (auto parsed = TextColor::parse(c->as_string())) context.color = parsed;
        }
        for (std::size_t f = 0; f < decorations.size(); ++f) {
            if (const auto& v = members[m_first_decoration + f]; v && v->is(json::Kind::boolean)) {
                context.style.*decorations[f].flag = v->as_bool();
            }
        }

        if (const auto& t = members[m_text]; t && t->is(json::Kind::string)) {
            append_legacy(t->as_string(), context.color, context.style, CodePolicy::component_text,
                          out_, scratch_);
        }
        if (const auto& t = members[m_translate]; t && t->is(json::Kind::string)) {
            out_.append(t->as_string(), context.color, context.style);
        }
        if (const auto& extra = members[m_extra]; extra && extra->is(json::Kind::array)) {
            open(*extra, context);
        }
    }

    Vorlet& out_;
    Vorlet scratch_;
    std::vector<OpenArray> open_;  // innermost last
};

// ---- The writer --------------------------------------------------------------------------------

constexpr std::string_view empty_component = R"({"text":""})";

// `,"bold":true` and its like, one per decoration in table order.
struct FlagMember {
    bool Style::*flag = nullptr;
    std::array<char, 32> bytes{};
    std::size_t size = 0;
    std::string_view text() const { return {bytes.data(), size}; }
};
constexpr auto flag_members = [] {
    std::array<FlagMember, decorations.size()> members{};
    for (std::size_t f = 0; f < decorations.size(); ++f) {
        FlagMember& m = members[f];
        m.flag = decorations[f].flag;
        for (std::string_view part :
             {std::string_view(R"(,")"), decorations[f].name, std::string_view(R"(":true)")}) {
            for (char c : part) m.bytes[m.size++] = c;
        }
    }
    return members;
}();

// Exact size of a span's object, save for escapes beyond one byte each.
std::size_t estimated_size(const SpanView& span) {
    std::size_t n = 11 + span.text.size();  // {"text":"..."}
    if (span.color) n += 23;                // ,"color":"light_purple"
    for_each_row<flag_members>([&](const FlagMember& m) { n += span.style.*m.flag ? m.size : 0; });
    return n;
}

// The inside of a JSON string: quote, backslash and newline as two-character escapes, every other
// control as \u00xx.
// Span text that needs no escape: bytes for a std::string, decoded for units.
inline void append_text(std::string& out, std::string_view s) {
    out.append(s);
}
template <class Sink>
void append_text(Sink& out, std::string_view s) {
    out.append_text(s);
}

template <class Out>
void append_escaped(Out& out, std::string_view s) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = json::detail::scan_plain(s.data(), i, s.size());
        append_text(out, s.substr(i, j - i));
        if (j == s.size()) return;
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if (c == '\\') {
            out.append("\\\\");
        } else if (c == '"') {
            out.append("\\\"");
        } else if (c == '\n') {
            out.append("\\n");
        } else {
            const char u[] = {'\\',
                              'u',
                              '0',
                              '0',
                              hex_digit(c >> 4, HexCase::lower),
                              hex_digit(c, HexCase::lower)};
            out.append(u, sizeof u);
        }
        i = j + 1;
    }
}

template <class Out>
void append_color(Out& out, const TextColor& color) {
    if (color.is_named()) {
        out.append(color.named_color().name());
        return;
    }
    const Rgb c = color.rgb();
    const char hex[] = {'#',
                        hex_digit(c.r >> 4, HexCase::lower),
                        hex_digit(c.r, HexCase::lower),
                        hex_digit(c.g >> 4, HexCase::lower),
                        hex_digit(c.g, HexCase::lower),
                        hex_digit(c.b >> 4, HexCase::lower),
                        hex_digit(c.b, HexCase::lower)};
    out.append(hex, sizeof hex);
}

template <class Out>
void append_span(Out& out, const SpanView& span) {
    out.append(R"({"text":")");
    append_escaped(out, span.text);
    out.push_back('"');
    if (span.color) {
        out.append(R"(,"color":")");
        append_color(out, *span.color);
        out.push_back('"');
    }
    for_each_row<flag_members>([&](const FlagMember& m) {
        if (span.style.*m.flag) out.append(m.text());
    });
    out.push_back('}');
}

std::string span_to_json(const SpanView& span) {
    std::string out;
    out.reserve(estimated_size(span) + 8);
    append_span(out, span);
    return out;
}

// ---- The writer into fixed-width units ----------------------------------------------------------

// What the span texts add, all read in one pass over the shared buffer: code points, the extra
// units of escapes (two-character ones add 1, \u00xx adds 5), and the widest code point.
JsonExtent measure_texts(std::string_view s) {
    std::size_t continuation = 0, two_char = 0, controls = 0, newlines = 0;
    unsigned char widest = 0;  // the largest byte: its lead tells the widest code point
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i top2 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i cont = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i newline = _mm_set1_epi8('\n'), control_max = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    __m128i max = zero;
    // Per-lane byte counters (a match is -1, so subtracting counts it), summed before they wrap.
    auto total = [&zero](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    };
    while (s.size() - i >= 16) {
        __m128i n_cont = zero, n_two = zero, n_newline = zero, n_control = zero;
        for (int round = 0; round < 255 && s.size() - i >= 16; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            max = _mm_max_epu8(max, v);
            n_cont = _mm_sub_epi8(n_cont, _mm_cmpeq_epi8(_mm_and_si128(v, top2), cont));
            n_two = _mm_sub_epi8(
                n_two, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
            n_newline = _mm_sub_epi8(n_newline, _mm_cmpeq_epi8(v, newline));
            n_control = _mm_sub_epi8(n_control, _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v));
        }
        continuation += total(n_cont);
        two_char += total(n_two);
        newlines += total(n_newline);
        controls += total(n_control);
    }
    alignas(16) unsigned char lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), max);
    for (const unsigned char b : lanes) widest = std::max(widest, b);
#endif
    for (; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        widest = std::max(widest, b);
        continuation += (b & 0xC0) == 0x80;
        two_char += b == '"' || b == '\\';
        newlines += b == '\n';
        controls += b <= 0x1F;
    }
    // A newline is a control written as two characters, every other control as six.
    JsonExtent e;
    e.max_char = widest >= 0xF0 ? 0x10FFFF : widest >= 0xC4 ? 0xFFFF : widest >= 0x80 ? 0xFF : 0x7F;
    e.units = s.size() - continuation + two_char + newlines + 5 * (controls - newlines);
    return e;
}

// Bytes below 0x80 as units; a copy when units are bytes. (A local pointer: stores through a
// byte pointer would otherwise make the compiler reload everything after each one.)
template <class Unit>
inline Unit* put_ascii(Unit* out, const char* s, std::size_t n) {
    if constexpr (sizeof(Unit) == 1) {
        std::memcpy(out, s, n);
    } else {
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<unsigned char>(s[k]);
    }
    return out + n;
}

// Index of the first byte from `i` that is not ASCII, or the size.
inline std::size_t ascii_prefix(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
    while (s.size() - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        if (const int mask = _mm_movemask_epi8(v)) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        i += 16;
    }
#endif
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// The units of the result: structure and escapes as they are, span text decoded from UTF-8.
template <class Unit>
struct UnitSink {
    Unit* out;
    void append(std::string_view s) { out = put_ascii(out, s.data(), s.size()); }
    void append(const char* s, std::size_t n) { out = put_ascii(out, s, n); }
    void push_back(char c) { *out++ = static_cast<unsigned char>(c); }
    void append_text(std::string_view s) {
        Unit* o = out;
        std::size_t i = 0;
        while (i < s.size()) {
            const std::size_t ascii_end = ascii_prefix(s, i);
            o = put_ascii(o, s.data() + i, ascii_end - i);
            i = ascii_end;
            if (i == s.size()) break;
            const utf8::Decoded d = utf8::decode(s, i);
            *o++ = static_cast<Unit>(d.cp);
            i += d.len;
        }
        out = o;
    }
};

}  // namespace

std::variant<Vorlet, ParseError> try_parse_json_component(std::string_view text) {
    auto parsed = json::parse(text);
    if (auto* error = std::get_if<ParseError>(&parsed)) return std::move(*error);
    Vorlet result;
    Walk(result).run(std::get<json::Document>(parsed).root());
    return result;
}

std::string to_json(const Vorlet& text) {
    if (text.empty()) return std::string(empty_component);
    if (text.size() == 1) return span_to_json(text[0]);
    // [{"text":""},span,span] with a little slack for escapes.
    std::size_t size = 2 + empty_component.size() + text.size() + 8;
    for (const SpanView span : text) size += estimated_size(span) + span.text.size() / 16;
    std::string out;
    out.reserve(size);
    out.push_back('[');
    out.append(empty_component);
    for (const SpanView span : text) {
        out.push_back(',');
        append_span(out, span);
    }
    out.push_back(']');
    return out;
}

JsonExtent measure_json(const Vorlet& text) {
    JsonExtent e = measure_texts(text.text());
    // Everything but the texts is ASCII: {"text":""} and the members each span has.
    for (const SpanView span : text) {
        e.units += 11;
        if (span.color) {
            e.units += 11 + (span.color->is_named() ? span.color->named_color().name().size() : 7);
        }
        for_each_row<flag_members>(
            [&](const FlagMember& m) { e.units += span.style.*m.flag ? m.size : 0; });
    }
    if (text.empty()) e.units += empty_component.size();
    if (text.size() > 1) e.units += 2 + empty_component.size() + text.size();  // [..] and commas
    return e;
}

template <class Unit>
void write_json(const Vorlet& text, Unit* out) {
    UnitSink<Unit> sink{out};
    if (text.empty()) return sink.append(empty_component);
    if (text.size() == 1) return append_span(sink, text[0]);
    sink.push_back('[');
    sink.append(empty_component);
    for (const SpanView span : text) {
        sink.push_back(',');
        append_span(sink, span);
    }
    sink.push_back(']');
}

template void write_json(const Vorlet&, std::uint8_t*);
template void write_json(const Vorlet&, char16_t*);
template void write_json(const Vorlet&, char32_t*);

}  // namespace vorlet
