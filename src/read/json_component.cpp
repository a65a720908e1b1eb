#include "read/json_component.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/color.h"
#include "read/component_members.h"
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
    return vorlet::detail::find_section(s, 0) != vorlet::detail::npos;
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
using component::Member;

// The colour and flags a value inherits.
struct Context {
    std::optional<TextColor> color;
    Style style;
};

// The last of each member an object has that the walk reads.
struct Members {
    std::optional<json::Value> color, text, translate, extra;
    // Of each decoration, whether its last member is a boolean (`set`) and which (`value`), by
    // table bit.
    std::uint8_t set = 0, value = 0;

    explicit Members(json::Value object) {
        for (auto it = object.begin(), e = object.end(); it != e; ++it) {
            const std::string_view key = (*it).as_string();
            ++it;
            if (const std::optional<Member> m = component::member_of(key)) note(*m, *it);
        }
    }

    void note(Member m, json::Value v) {
        switch (m) {
            case Member::color:
                color = v;
                return;
            case Member::text:
                text = v;
                return;
            case Member::translate:
                translate = v;
                return;
            case Member::extra:
                extra = v;
                return;
            default:
                break;
        }
        const auto k = static_cast<std::size_t>(m) - static_cast<std::size_t>(Member::bold);
        if (k >= decorations.size()) return;  // a member only the game reads
        const auto bit = static_cast<std::uint8_t>(1u << k);
        if (v.is(json::Kind::boolean)) {
            set |= bit;
            value = static_cast<std::uint8_t>(v.as_bool() ? value | bit : value & ~bit);
        } else {
            set &= static_cast<std::uint8_t>(~bit);
        }
    }

    // The member when it is a string.
    static std::optional<std::string_view> string(const std::optional<json::Value>& v) {
        if (v && v->is(json::Kind::string)) return v->as_string();
        return std::nullopt;
    }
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
                string(value, context, CodePolicy::bare_string);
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

    void string(json::Value s, const Context& context, CodePolicy policy) {
        append_legacy(s.as_string(), context.color, context.style, policy, out_, scratch_);
    }

    void open(json::Value array, const Context& context) {
        if (array.begin() != array.end()) open_.push_back({array.begin(), array.end(), context});
    }

    void visit_object(json::Value object, const Context& inherited) {
        const Members members(object);
        Context context = inherited;
        if (const std::optional<std::string_view> c = Members::string(members.color)) {
            if (const std::optional<TextColor> parsed = TextColor::parse(*c))
                context.color = parsed;
        }
        for (std::size_t f = 0; f < decorations.size(); ++f) {
            if (members.set >> f & 1) context.style.*decorations[f].flag = members.value >> f & 1;
        }
        if (members.text && members.text->is(json::Kind::string)) {
            string(*members.text, context, CodePolicy::component_text);
        }
        if (const std::optional<std::string_view> t = Members::string(members.translate)) {
            out_.append(*t, context.color, context.style);
        }
        if (members.extra && members.extra->is(json::Kind::array)) open(*members.extra, context);
    }

    Vorlet& out_;
    Vorlet scratch_;
    std::vector<OpenArray> open_;  // innermost last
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

JsonExtent measure_json(const Vorlet& text) {
    // Everything but the texts is ASCII.
    JsonExtent e = json_units::measure(text.text());
    e.units += json_layout::structure_size(text);
    return e;
}

template <class Unit>
void write_json(const Vorlet& text, Unit* out, std::size_t units) {
    json_units::detail::write_spans(json_units::detail::ScanPath::Best, text, out, units);
}

template void write_json(const Vorlet&, std::uint8_t*, std::size_t);
template void write_json(const Vorlet&, char16_t*, std::size_t);
template void write_json(const Vorlet&, char32_t*, std::size_t);

}  // namespace vorlet
