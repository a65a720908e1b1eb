#include "read/json_component.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/color.h"
#include "read/component_rules.h"
#include "scan/legacy_scan.h"
#include "write/json_layout.h"
#include "write/json_units.h"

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

// ---- The writer of UTF-8 ---------------------------------------------------------------------

// The JSON as UTF-8: span text as it is but for the escapes of json_units::escape_of.
struct StringSink {
    std::string& out;
    void append_piece(const json_layout::Piece& p) { out.append(p.text()); }
    void push_back(char c) { out.push_back(c); }
    void append_escaped(std::string_view s) {
        json_units::for_each_run(
            s, [&](std::string_view run) { out.append(run); },
            [&](const json_units::Escape& e) { out.append(e.text, e.size); });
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

// Made when the library loads, from the constant names.
const std::array<json_layout::Piece, NamedColor::count> json_layout::text_ends_named = [] {
    std::array<Piece, NamedColor::count> e{Piece{}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        const NamedColor c{static_cast<std::uint8_t>(i)};
        e[i] = Piece{R"(",)", R"("color":")", c.name(), R"(")"};
    }
    return e;
}();

std::string to_json(const Vorlet& text) {
    // Escapes beyond one byte each are rare: a little slack for them.
    std::string out;
    out.reserve(json_layout::structure_size(text) + text.text().size() + text.text().size() / 16 +
                8);
    StringSink sink{out};
    json_layout::append_text(sink, text);
    return out;
}

JsonExtent measure_json(const Vorlet& text) {
    // Everything but the texts is ASCII.
    JsonExtent e = json_units::measure(text.text());
    e.units += json_layout::structure_size(text);
    return e;
}

template <class Unit>
void write_json(const Vorlet& text, Unit* out, std::size_t units) {
    json_units::write_spans(text, out, units);
}

template void write_json(const Vorlet&, std::uint8_t*, std::size_t);
template void write_json(const Vorlet&, char16_t*, std::size_t);
template void write_json(const Vorlet&, char32_t*, std::size_t);

}  // namespace vorlet
