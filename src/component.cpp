#include "component.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "color.h"
#include "json_scan.h"
#include "json_units.h"
#include "text_scan.h"

namespace vorlet {
namespace {

// ---- The walk ----------------------------------------------------------------------------------

// Only text holding a section sign can carry legacy codes; everything else reads as one plain
// span, so the legacy reader is skipped for it.
bool may_hold_codes(std::string_view s) {
    return detail::find_section(s, 0) != detail::npos;
}

bool any_color(const Vorlet& spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [](const SpanView& s) { return s.color.has_value(); });
}

// How the legacy codes of a JSON string meet the colour and flags it inherits. Either way a span
// without a colour code takes the inherited colour.
enum class CodePolicy : std::uint8_t {
    // A bare string: codes are always read, and a span's own flags, when it has any, replace
    // the inherited ones as a whole.
    bare_string,
    // A component's "text": codes are read only when they include a colour, and their flags are
    // added to the inherited ones.
    component_text,
};

void append_legacy(std::string_view s, const std::optional<TextColor>& color, Style style,
                   CodePolicy policy, Vorlet& out) {
    if (s.empty()) return;
    if (may_hold_codes(s)) {
        const Vorlet legacy = Vorlet::parse(s);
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

// The members a component reads, the decorations in table order among them.
enum Member : std::size_t {
    m_text,
    m_color,
    m_first_decoration,
    m_translate = m_first_decoration + decorations.size(),
    m_extra,
    member_count,
};

constexpr auto member_names = [] {
    std::array<std::string_view, member_count> names{"text", "color"};
    for (std::size_t f = 0; f < decorations.size(); ++f) {
        names[m_first_decoration + f] = decorations[f].name;
    }
    names[m_translate] = "translate";
    names[m_extra] = "extra";
    return names;
}();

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
                              CodePolicy::bare_string, out_);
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
                          out_);
        }
        if (const auto& t = members[m_translate]; t && t->is(json::Kind::string)) {
            out_.append(t->as_string(), context.color, context.style);
        }
        if (const auto& extra = members[m_extra]; extra && extra->is(json::Kind::array)) {
            open(*extra, context);
        }
    }

    Vorlet& out_;
    std::vector<OpenArray> open_;  // innermost last
};

// ---- The writer --------------------------------------------------------------------------------

constexpr std::string_view empty_component = R"({"text":""})";

// A piece of a span's object other than its text, held in a fixed 32 bytes so that a writer of
// units can copy it whole and then count only its size.
struct Piece {
    std::array<char, 32> bytes{};
    std::size_t size = 0;
    constexpr Piece(std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts) {
            for (char c : part) bytes[size++] = c;
        }
    }
    std::string_view text() const { return {bytes.data(), size}; }
};

constexpr Piece text_begin{R"({"text":")"};
constexpr Piece text_end_plain{R"(")"};

// `","color":"gold"` and its like: the end of the text and a named colour's member. (Made when
// the library loads, from the constant names.)
const std::array<Piece, NamedColor::count> text_ends_named = [] {
    std::array<Piece, NamedColor::count> e{Piece{}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        const NamedColor c{static_cast<std::uint8_t>(i)};
        e[i] = Piece{R"(",)", R"("color":")", c.name(), R"(")"};
    }
    return e;
}();

// The end of a span's text and its colour member, if any.
Piece text_end(const std::optional<TextColor>& color) {
    if (!color) return text_end_plain;
    if (color->is_named()) return text_ends_named[color->named_color().index & 15];
    const Rgb c = color->rgb();
    const char hex[] = {'#',
                        hex_digit(c.r >> 4, HexCase::lower),
                        hex_digit(c.r, HexCase::lower),
                        hex_digit(c.g >> 4, HexCase::lower),
                        hex_digit(c.g, HexCase::lower),
                        hex_digit(c.b >> 4, HexCase::lower),
                        hex_digit(c.b, HexCase::lower)};
    return Piece{R"(",)", R"("color":")", std::string_view(hex, sizeof hex), R"(")"};
}
std::size_t text_end_size(const std::optional<TextColor>& color) {
    if (!color) return text_end_plain.size;
    if (color->is_named()) return text_ends_named[color->named_color().index & 15].size;
    return text_end(color).size;
}

// `,"bold":true` and its like, one per decoration in table order.
struct FlagMember {
    bool Style::* flag = nullptr;
    Piece piece{};
};
constexpr auto flag_members = [] {
    std::array<FlagMember, decorations.size()> members{};
    for (std::size_t f = 0; f < decorations.size(); ++f) {
        members[f] = {decorations[f].flag, Piece{R"(,")", decorations[f].name, R"(":true)"}};
    }
    return members;
}();

// Exact size of a span's object, save for escapes beyond one byte each.
std::size_t estimated_size(const SpanView& span) {
    std::size_t n = text_begin.size + span.text.size() + text_end_size(span.color) + 1;
    for_each_row<flag_members>(
        [&](const FlagMember& m) { n += span.style.*m.flag ? m.piece.size : 0; });
    return n;
}

// The units of the result: structure as it is, span text decoded from UTF-8 with its escapes.
// Span text and pieces are written whole where there is room, reaching past their end into
// what comes next and is written over it.
template <class Unit>
struct UnitSink {
    Unit* out;
    Unit* room_end;
    const char* readable_end;  // of the shared text buffer
    json_units::Writer<Unit> write_text = json_units::writer<Unit>();

    void append(std::string_view s) { append(s.data(), s.size()); }
    // Structure is ASCII. (A local pointer: stores through a byte pointer would otherwise make
    // the compiler reload everything after each one.)
    void append(const char* s, std::size_t n) {
        Unit* o = out;
        for (std::size_t k = 0; k < n; ++k) o[k] = static_cast<unsigned char>(s[k]);
        out = o + n;
    }
    void append(const Piece& p) {
        if (static_cast<std::size_t>(room_end - out) < p.bytes.size()) return append(p.text());
        Unit* o = out;
        for (std::size_t k = 0; k < p.bytes.size(); ++k) {
            o[k] = static_cast<unsigned char>(p.bytes[k]);
        }
        out = o + p.size;
    }
    void push_back(char c) { *out++ = static_cast<unsigned char>(c); }
    void append_escaped(std::string_view s) { out = write_text(s, readable_end, out, room_end); }
};

inline void append(std::string& out, const Piece& p) {
    out.append(p.text());
}
template <class Unit>
void append(UnitSink<Unit>& out, const Piece& p) {
    out.append(p);
}

// The inside of a JSON string, escaped as json_units::escape_of says.
inline void append_escaped(std::string& out, std::string_view s) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = json::detail::scan_plain(s.data(), i, s.size());
        out.append(s.substr(i, j - i));
        if (j == s.size()) return;
        const json_units::Escape e = json_units::escape_of(static_cast<unsigned char>(s[j]));
        out.append(e.text, e.size);
        i = j + 1;
    }
}
template <class Unit>
void append_escaped(UnitSink<Unit>& out, std::string_view s) {
    out.append_escaped(s);
}

template <class Out>
void append_span(Out& out, const SpanView& span) {
    append(out, text_begin);
    append_escaped(out, span.text);
    append(out, text_end(span.color));
    for_each_row<flag_members>([&](const FlagMember& m) {
        if (span.style.*m.flag) append(out, m.piece);
    });
    out.push_back('}');
}

std::string span_to_json(const SpanView& span) {
    std::string out;
    out.reserve(estimated_size(span) + 8);
    append_span(out, span);
    return out;
}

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
    JsonExtent e = json_units::measure(text.text());
    // Everything but the texts is ASCII: each span's object around its text.
    for (const SpanView span : text) e.units += estimated_size(span) - span.text.size();
    if (text.empty()) e.units += empty_component.size();
    if (text.size() > 1) e.units += 2 + empty_component.size() + text.size();  // [..] and commas
    return e;
}

template <class Unit>
void write_json(const Vorlet& text, Unit* out, std::size_t units) {
    UnitSink<Unit> sink{out, out + units, text.text().data() + text.text().size()};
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

template void write_json(const Vorlet&, std::uint8_t*, std::size_t);
template void write_json(const Vorlet&, char16_t*, std::size_t);
template void write_json(const Vorlet&, char32_t*, std::size_t);

}  // namespace vorlet
