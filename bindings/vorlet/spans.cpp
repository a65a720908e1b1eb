// Python classes Vorlet, SpanBuilder, Span and Style, and the legacy-code functions.
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "frame/callable.h"
#include "frame/classes.h"
#include "frame/str_text.h"
#include "platform/page_advice.h"
#include "read/json_component.h"
#include "scan/utf8.h"
#include "units/unit_scan.h"

namespace vorlet::py {
namespace {

// Binds the text model to Python. The Callable constants hold each entry's Python name and
// parameters; method_def pairs them with the functions below, and the class definitions at the end
// gather the tables. Data comes in through parse, parse_json or a builder chain that starts at add
// and ends at build, and leaves as text, JSON or a list of Span objects. Vorlet methods take their
// receiver as const, while each builder call empties its receiver and hands the value to a new
// object. The two str functions work on code points and create no Vorlet.
constexpr Owner kVorletClass{"Vorlet"};
constexpr Owner kSpanBuilderClass{"SpanBuilder"};

constexpr Callable kVorletNew = kVorletClass.constructor();
constexpr Callable kParse = kVorletClass.static_method("parse", {"text"});
constexpr Callable kParseJson = kVorletClass.static_method("parse_json", {"json"});
constexpr Callable kPlainText = kVorletClass.method("plain_text");
constexpr Callable kToLegacy = kVorletClass.method("to_legacy");
constexpr Callable kToJson = kVorletClass.method("to_json");
constexpr Callable kSpans = kVorletClass.method("spans");
constexpr Callable kAdd = kVorletClass.method("add", {"text"});

// The decoration names serve as C strings (attribute and method names).
constexpr bool decoration_names_end_in_nul() {
    // Reads the character just past each name, so a name cut from the middle of a longer literal
    // stops the build at the static_assert.
    for (const Decoration& d : decorations) {
        if (d.name.data()[d.name.size()] != '\0') return false;
    }
    return true;
}
static_assert(decoration_names_end_in_nul());

constexpr Callable kBuilderColor = kSpanBuilderClass.method("color", {"color"});
// One Callable per row of decorations, so a builder method's Python name comes from the same table
// as the flag it sets.
template <std::size_t I>
constexpr Callable kBuilderDecoration = kSpanBuilderClass.method(decorations[I].name.data());
constexpr Callable kBuilderThen = kSpanBuilderClass.method("then", {"text"});
constexpr Callable kBuilderBuild = kSpanBuilderClass.method("build");

constexpr Callable kStripCodes = function("strip_codes", {"text"});
constexpr Callable kCountVisibleChars = function("count_visible_chars", {"text"});

// Both style_getset and builder_methods_of expand over these indices, so a new row in decorations
// adds a Style attribute and a builder method together.
constexpr auto kDecorationRows = std::make_index_sequence<decorations.size()>{};

// ---- Style ----------------------------------------------------------------------------------

template <std::size_t I>
PyObject* decoration_of(const Style& s) {
    // The row's flag is a pointer to member, so one template reads a different bool of the Style
    // for each I.
    return to_py(s.*decorations[I].flag);
}

// N rows give N + 1 elements: the last, zeroed one is how CPython finds the end of the table.
template <std::size_t... I>
std::array<PyGetSetDef, sizeof...(I) + 1> style_getset(std::index_sequence<I...>) {
    return {getter_def<decoration_of<I>>(decorations[I].name.data())..., PyGetSetDef{}};
}
// CPython's descriptors keep pointers into this array, so it needs static storage.
auto style_attributes = style_getset(kDecorationRows);

PyObject* style_repr(const Style& s) {
    return to_py(repr_of(s));
}

// ---- Span -----------------------------------------------------------------------------------

PyObject* span_text(const Span& s) {
    return to_py(s.text);
}
PyObject* span_color(const Span& s) {
    // A getter must return a reference its caller owns, hence the new reference to None when there
    // is no colour.
    return s.color ? wrap<TextColor>(*s.color) : Py_NewRef(Py_None);
}
PyObject* span_style(const Span& s) {
    return wrap<Style>(s.style);
}

PyGetSetDef span_getset[] = {
    getter_def<span_text>("text"),
    getter_def<span_color>("color"),
    getter_def<span_style>("style"),
    {},
};

PyObject* span_repr(const Span& s) {
    std::string out = "Span(text='" + s.text + "', color=";
    out += s.color ? "Some(\"" + repr_of(*s.color) + "\")" : std::string("None");
    out += ", style=\"" + repr_of(s.style) + "\")";
    return to_py(out);
}

// ---- Vorlet ---------------------------------------------------------------------------------

PyObject* new_vorlet() {
    return wrap<Vorlet>(Vorlet{});
}

// Reads the str's own code points: chat arrives as a new str per line, and its UTF-8 form would
// cost a conversion and stay cached in the str.
PyObject* parse(StrUnits text) {
    return on_code_points(text, [&](const auto* in) -> PyObject* {
        std::optional<Vorlet> parsed = Vorlet::parse(in, text.length);
        // An empty optional is reported as a surrogate, so this relies on Vorlet::parse refusing a
        // text for no other reason.
        if (!parsed) {
            text.raise_surrogate_error();
            return nullptr;
        }
        return wrap<Vorlet>(std::move(*parsed));
    });
}

PyObject* parse_json(StrUnits json) {
    return with_utf8(json, [](std::string_view text) -> PyObject* {
        auto result = read_json_component(text);
        // Malformed JSON becomes a ValueError. The temporary behind c_str() lives until the call
        // ends, and PyErr_SetString makes its own str from it.
        if (auto* error = std::get_if<ParseError>(&result)) {
            PyErr_SetString(PyExc_ValueError, error->display().c_str());
            return nullptr;
        }
        return wrap<Vorlet>(std::move(std::get<Vorlet>(result)));
    });
}

PyObject* plain_text(const Vorlet& v) {
    return to_py(v.plain_text());
}
PyObject* to_legacy(const Vorlet& v) {
    return to_py(v.to_legacy());
}
// Measured first (one pass over the texts), then written straight into a str of its final
// length and kind: no UTF-8 in between for the interpreter to decode again.
PyObject* to_json_text(const Vorlet& v) {
    const JsonExtent extent = measure_json(v);
    // Length counts code points, and max_char picks the unit width: up to 0xFF gives one byte,
    // 0x4E2D two, 0x1F600 four. It must not be below any character written, or the units would be
    // too narrow.
    Ref out = Ref::steal(PyUnicode_New(static_cast<Py_ssize_t>(extent.units),
                                       static_cast<Py_UCS4>(extent.max_char)));
    if (!out) return nullptr;
    void* data = PyUnicode_DATA(out.get());
    // The kind is also the unit's width in bytes: 1,000 units of kind 2 are 2,000 bytes.
    advise_huge_pages(data, extent.units * PyUnicode_KIND(out.get()));
    // PyUnicode_New leaves the characters uninitialised, so write_json has to fill exactly the
    // measured number of units, through a pointer of the matching width.
    switch (PyUnicode_KIND(out.get())) {
        case PyUnicode_1BYTE_KIND:
            write_json(v, static_cast<std::uint8_t*>(data), extent.units);
            break;
        case PyUnicode_2BYTE_KIND:
            write_json(v, static_cast<char16_t*>(data), extent.units);
            break;
        default:
            write_json(v, static_cast<char32_t*>(data), extent.units);
            break;
    }
    return out.release();
}

PyObject* spans(const Vorlet& v) {
    return list_of(v.size(), [&](std::size_t i) { return wrap<Span>(v[i].owned()); });
}

PyObject* add(const Vorlet& v, std::string_view text) {
    // The text is copied because the builder outlives this call and the view may not. The receiver
    // is const, so adding does not change it.
    return wrap<SpanBuilderSlot>(SpanBuilder(v, std::string(text)));
}

PyMethodDef vorlet_methods[] = {
    method_def<kParse, parse>(),
    method_def<kParseJson, parse_json>(),
    method_def<kPlainText, plain_text>(),
    method_def<kToLegacy, to_legacy>(),
    method_def<kToJson, to_json_text>(),
    method_def<kSpans, spans>(),
    method_def<kAdd, add>(),
    {},
};

PyObject* vorlet_repr(const Vorlet& v) {
    return to_py("Vorlet('" + v.plain_text() + "')");
}

Py_ssize_t vorlet_len(const Vorlet& v) {
    // Counts code points, as Python's len does for a str, not UTF-8 bytes: "é中" takes five bytes
    // and counts as 2.
    return static_cast<Py_ssize_t>(utf8::count_scalars(v.text()));
}

// ---- SpanBuilder ----------------------------------------------------------------------------

// Every builder method holds its receiver exclusively and has its argument converted before
// anything moves, so a failed conversion leaves the builder in place. Then the builder (if the
// receiver still has one) moves out, takes the method's effect and goes on in a new object.
template <class Effect>
PyObject* pass_on(SpanBuilderSlot& slot, Effect&& effect) {
    // A plain std::move would not do: a moved-from optional still holds a value, so the old object
    // would look as if it still had its builder.
    SpanBuilderSlot builder = std::exchange(slot, std::nullopt);
    // A spent receiver raises nothing. After c = b.color("red"), another b.color("blue") returns a
    // new object with an empty slot, and build() on that gives an empty Vorlet.
    if (builder) effect(*builder);
    return wrap<SpanBuilderSlot>(std::move(builder));
}

PyObject* builder_color(SpanBuilderSlot& slot, std::string_view color) {
    return pass_on(slot, [color](SpanBuilder& b) {
        // A string that TextColor::parse refuses is ignored without an exception, and the chain
        // goes on with the colour it had.
        if (auto c = TextColor::parse(color)) b.set_color(*c);
    });
}

template <std::size_t I>
PyObject* builder_decoration(SpanBuilderSlot& slot) {
    return pass_on(slot, [](SpanBuilder& b) { b.set(I); });
}

PyObject* builder_then(SpanBuilderSlot& slot, std::string_view text) {
    return pass_on(slot, [text](SpanBuilder& b) { b.then(std::string(text)); });
}

PyObject* builder_build(SpanBuilderSlot& slot) {
    // Emptied like in pass_on, but no builder follows: a second build() on the same object finds
    // no value and returns an empty Vorlet.
    SpanBuilderSlot builder = std::exchange(slot, std::nullopt);
    return wrap<Vorlet>(builder ? std::move(*builder).build() : Vorlet{});
}

// The 4 are color, then, build and the zeroed end marker; the decoration methods come on top.
template <std::size_t... I>
std::array<PyMethodDef, sizeof...(I) + 4> builder_methods_of(std::index_sequence<I...>) {
    return {
        method_def<kBuilderColor, builder_color>(),
        method_def<kBuilderDecoration<I>, builder_decoration<I>>()...,
        method_def<kBuilderThen, builder_then>(),
        method_def<kBuilderBuild, builder_build>(),
        PyMethodDef{},
    };
}
auto builder_methods = builder_methods_of(kDecorationRows);

// ---- functions ------------------------------------------------------------------------------

// One pass finds the result's exact length and kind, the second writes straight into it: no
// buffer in between, so the peak is the result itself.
PyObject* strip_codes_of(StrUnits text) {
    return on_code_points(text, [&](const auto* in) -> PyObject* {
        const UnitSummary summary = summarize_units(in, text.length);
        // Checked before anything is allocated, and strip_units below runs only on text without
        // surrogates.
        if (summary.surrogate) {
            text.raise_surrogate_error();
            return nullptr;
        }
        // Sized by what stays, not by the input: "§cHi" keeps two characters, the largest 0x69, so
        // the result is an ASCII str of length 2 although "§" is not ASCII. CPython expects the
        // narrowest kind, and comparing strs depends on it.
        Ref result = Ref::steal(PyUnicode_New(static_cast<Py_ssize_t>(summary.visible),
                                              static_cast<Py_UCS4>(summary.max_kept)));
        if (!result) return nullptr;
        void* out = PyUnicode_DATA(result.get());
        switch (PyUnicode_KIND(result.get())) {
            case PyUnicode_1BYTE_KIND:
                strip_units(in, text.length, static_cast<std::uint8_t*>(out), summary.visible);
                break;
            case PyUnicode_2BYTE_KIND:
                // Kept characters all come from the input, so the result is never wider than it.
                // The constexpr test leaves out the widening pairs, which cannot occur at run
                // time.
                if constexpr (sizeof(*in) >= 2)
                    strip_units(in, text.length, static_cast<char16_t*>(out), summary.visible);
                break;
            default:
                if constexpr (sizeof(*in) == 4)
                    strip_units(in, text.length, static_cast<char32_t*>(out), summary.visible);
                break;
        }
        return result.release();
    });
}

// Counting needs only where the codes are and whether a surrogate refuses the str.
PyObject* count_visible_chars_of(StrUnits text) {
    return on_code_points(text, [&](const auto* in) -> PyObject* {
        const UnitCount count = count_units(in, text.length);
        if (count.surrogate) {
            text.raise_surrogate_error();
            return nullptr;
        }
        return to_py_size(count.visible);
    });
}

}  // namespace

// Defined outside the unnamed namespace, so other source files can link to it; style_repr and
// span_repr above use it too.
std::string repr_of(const Style& s) {
    std::string out = "Style(";
    for (const Decoration& d : decorations) {
        // Finds the first row by address, which works only because d is a reference; a copy would
        // never match.
        if (&d != &decorations.front()) out += ", ";
        out += d.name;
        out += s.*d.flag ? "=true" : "=false";
    }
    return out + ")";
}

// Only Vorlet names a constructor. Objects of the other three classes come from its methods, from
// builder calls or from Span's attributes.
VORLET_DEFINE_CLASS(Style, {.name = "Style",
                            .getset = style_attributes.data(),
                            .repr = special_entry<style_repr>})
VORLET_DEFINE_CLASS(Span, {.name = "Span", .getset = span_getset, .repr = special_entry<span_repr>})
VORLET_DEFINE_CLASS(Vorlet, {.name = kVorletClass.name,
                             .constructor = constructor_def<kVorletNew, new_vorlet>(),
                             .methods = vorlet_methods,
                             .repr = special_entry<vorlet_repr>,
                             .str = special_entry<plain_text>,
                             .len = special_entry<vorlet_len>})
VORLET_DEFINE_CLASS(SpanBuilderSlot,
                    {.name = kSpanBuilderClass.name, .methods = builder_methods.data()})

PyMethodDef strip_codes_def = method_def<kStripCodes, strip_codes_of>();
// The function object made from a PyMethodDef keeps a pointer to it, so both definitions are
// namespace-scope variables, which module_body registers by address.
PyMethodDef count_visible_chars_def = method_def<kCountVisibleChars, count_visible_chars_of>();

}  // namespace vorlet::py
