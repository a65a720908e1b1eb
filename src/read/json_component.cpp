#include "read/json_component.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/color.h"
#include "model/look.h"
#include "read/component_members.h"
#include "read/dialect.h"
#include "write/json_layout.h"
#include "write/json_units.h"

namespace vorlet {

namespace {

using component::Member;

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
            if (const std::optional<Member> m =
                    component::member_of<component::Reading::contract>(key))
                note(*m, *it);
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
        if (k >= decorations.size()) return;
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
        visit(root, Look());
        while (!open_.empty()) {
            OpenArray& top = open_.back();
            if (top.next == top.end) {
                open_.pop_back();
                continue;
            }
            const json::Value element = *top.next;
            ++top.next;
            visit(element, top.look);  // a copy: visiting may open another array
        }
    }

  private:
    // An array whose elements are still to be visited, and the look they inherit.
    struct OpenArray {
        json::Value::iterator next, end;
        Look look;
    };

    // Appends what the value holds itself; the elements of its arrays come later, in order,
    // before anything after the value.
    void visit(json::Value value, Look look) {
        switch (value.kind()) {
            case json::Kind::string:
                append_legacy(out_, value.as_string(), look, bare_string_rules);
                break;
            case json::Kind::array:
                open(value, look);
                break;
            case json::Kind::object:
                visit_object(value, look);
                break;
            case json::Kind::null:
            case json::Kind::boolean:
            case json::Kind::number:
                break;
        }
    }

    void open(json::Value array, Look look) {
        if (array.begin() != array.end()) open_.push_back({array.begin(), array.end(), look});
    }

    void visit_object(json::Value object, Look inherited) {
        const Members members(object);
        Look look = inherited;
        if (const std::optional<std::string_view> c = Members::string(members.color)) {
            if (const std::optional<TextColor> parsed = TextColor::parse(*c)) {
                look = look.with_color_of(Look(*parsed));
            }
        }
        look = look.with_decorations((look.decoration_bits() & ~std::uint32_t{members.set}) |
                                     (members.value & members.set));
        if (members.text && members.text->is(json::Kind::string)) {
            append_legacy(out_, members.text->as_string(), look, component_text_rules);
        }
        if (const std::optional<std::string_view> t = Members::string(members.translate)) {
            out_.append(*t, look);
        }
        if (members.extra && members.extra->is(json::Kind::array)) open(*members.extra, look);
    }

    Vorlet& out_;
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
    json_units::write_spans(text, out, units);
}

template void write_json(const Vorlet&, std::uint8_t*, std::size_t);
template void write_json(const Vorlet&, char16_t*, std::size_t);
template void write_json(const Vorlet&, char32_t*, std::size_t);

}  // namespace vorlet
