// HTML fragments. Only the span's text comes from the input, and it is always escaped; the
// attributes hold nothing but fixed names and colours written here.
#include <array>

#include "write/writer_common.h"
#include "write/writers.h"

namespace vorlet {
namespace {

constexpr std::string_view kClassPrefix = "vorlet-";
static_assert(decorations.back().flag == &Style::obfuscated);
constexpr std::string_view kObfuscatedName = decorations.back().name;
constexpr std::string_view kObfuscatedAttribute = " data-obfuscated";

// The CSS of each decoration, in the order of `decorations`. Decorations sharing a property
// sit next to each other and their values are joined ("underline line-through"); obfuscated
// has none, a page animates it through its class and data attribute.
struct DecorationCss {
    std::string_view property;
    std::string_view value;
};
constexpr std::array<DecorationCss, decorations.size()> kDecorationCss{{
    {"font-weight", "bold"},
    {"font-style", "italic"},
    {"text-decoration", "underline"},
    {"text-decoration", "line-through"},
    {{}, {}},
}};

// Whether a decoration with CSS of its own is set.
bool has_css_decoration(const Style& style) {
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (style.*decorations[k].flag && !kDecorationCss[k].property.empty()) return true;
    }
    return false;
}

// Inline declarations joined by ";": the colour, if given, then the decorations' CSS, if asked.
void append_inline_css(std::string& out, const TextColor* color, const Style* style) {
    std::string_view last_property;
    auto declare = [&](std::string_view property, std::string_view value) {
        if (property == last_property) {
            out.push_back(' ');
        } else {
            if (!last_property.empty()) out.push_back(';');
            out += property;
            out.push_back(':');
            last_property = property;
        }
        out += value;
    };
    if (color) {
        declare("color", "");
        writer::append_hex(out, color->rgb());
    }
    if (!style) return;
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (style->*decorations[k].flag && !kDecorationCss[k].property.empty()) {
            declare(kDecorationCss[k].property, kDecorationCss[k].value);
        }
    }
}

// With classes, named colours and decorations are class names and only an RGB colour is
// inline; without, everything is inline but the obfuscated marker.
void append_open_tag(std::string& out, const SpanView& span, bool classes) {
    out += "<span";
    bool any_class = false;
    auto add_class = [&](std::string_view name) {
        out += any_class ? " " : " class=\"";
        any_class = true;
        out += kClassPrefix;
        out += name;
    };
    if (classes) {
        if (span.color && span.color->is_named()) add_class(span.color->named_color().name());
        for (const Decoration& d : decorations) {
            if (span.style.*d.flag) add_class(d.name);
        }
    } else if (span.style.obfuscated) {
        add_class(kObfuscatedName);
    }
    if (any_class) out.push_back('"');
    if (span.style.obfuscated) out += kObfuscatedAttribute;

    const TextColor* color =
        span.color && (!classes || !span.color->is_named()) ? &*span.color : nullptr;
    const Style* style = !classes && has_css_decoration(span.style) ? &span.style : nullptr;
    if (color || style) {
        out += " style=\"";
        append_inline_css(out, color, style);
        out.push_back('"');
    }
    out.push_back('>');
}

// What the text's markup characters become, and newlines.
struct HtmlEscape {
    char c;
    std::string_view as;
};
constexpr std::array<HtmlEscape, 6> kHtmlEscapes{{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
    {'\'', "&#39;"},
    {'\n', "<br>"},
}};
// For each ASCII character, 1 + its index in kHtmlEscapes, or 0.
constexpr std::array<std::uint8_t, 128> kHtmlEscapeIndex = [] {
    std::array<std::uint8_t, 128> index{};
    for (std::size_t k = 0; k < kHtmlEscapes.size(); ++k) {
        index[static_cast<unsigned char>(kHtmlEscapes[k].c)] = static_cast<std::uint8_t>(k + 1);
    }
    return index;
}();

// Both are only ever asked about ASCII.
bool is_html_special(char c) {
    return kHtmlEscapeIndex[static_cast<unsigned char>(c) & 127] != 0;
}
std::string_view html_escape(char c) {
    return kHtmlEscapes[kHtmlEscapeIndex[static_cast<unsigned char>(c) & 127] - 1u].as;
}

std::string class_selector(std::string_view name) {
    std::string selector = ".";
    selector += kClassPrefix;
    selector += name;
    return selector;
}

std::string build_stylesheet() {
    std::string css;
    auto rule = [&css](std::string_view selector, std::string_view property,
                       std::string_view value) {
        css += selector;
        css += '{';
        css += property;
        css += ':';
        css += value;
        css += "}\n";
    };
    for (std::uint8_t k = 0; k < NamedColor::count; ++k) {
        const NamedColor named{k};
        std::string value;
        writer::append_hex(value, named.rgb());
        rule(class_selector(named.name()), "color", value);
    }
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (kDecorationCss[k].property.empty()) continue;
        rule(class_selector(decorations[k].name), kDecorationCss[k].property,
             kDecorationCss[k].value);
    }
    // Two decorations of one property on one element: either rule alone would hide the other.
    for (std::size_t a = 0; a < decorations.size(); ++a) {
        for (std::size_t b = a + 1; b < decorations.size(); ++b) {
            const DecorationCss &first = kDecorationCss[a], &second = kDecorationCss[b];
            if (first.property.empty() || first.property != second.property) continue;
            rule(class_selector(decorations[a].name) + class_selector(decorations[b].name),
                 first.property, std::string(first.value) + " " + std::string(second.value));
        }
    }
    return css;
}

// Room for the longest opening tag and the closing one.
constexpr std::size_t kTagRoom = 160;

}  // namespace

std::string to_html(const Vorlet& text, bool classes) {
    std::size_t size = 0;
    for (const SpanView span : text) {
        const std::size_t n = writer::span_text(text, span).size();
        size += n + n / 8 + kTagRoom;
    }
    std::string out;
    out.reserve(size);
    for (const SpanView span : text) {
        const std::string_view s = writer::span_text(text, span);
        if (s.empty()) continue;
        append_open_tag(out, span, classes);
        writer::for_each_display_piece(
            s, is_html_special, [&out](std::string_view run) { out += run; },
            [&out](char c) { out += html_escape(c); });
        out += "</span>";
    }
    return out;
}

std::string_view html_stylesheet() {
    static const std::string css = build_stylesheet();
    return css;
}

}  // namespace vorlet
