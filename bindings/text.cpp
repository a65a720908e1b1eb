// Python classes Vorlet, SpanBuilder, Span and Style, and the legacy-code functions.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "binder.h"
#include "classes.h"
#include "json.h"
#include "utf8.h"

namespace vorlet::py {
namespace {

// Shared by the five signatures whose only parameter is called text.
constexpr const char* kText[] = {"text"};
constexpr const char* kColor[] = {"color"};
constexpr const char* kJson[] = {"json"};

// No names and no required arguments: Vorlet() is called empty, and content comes from parse,
// parse_json or add.
constexpr Signature kVorletNew{"Vorlet.__new__()", {}, 0};
constexpr Signature kParse{"Vorlet.parse()", kText, 1};
constexpr Signature kParseJson{"Vorlet.parse_json()", kJson, 1};
constexpr Signature kAdd{"Vorlet.add()", kText, 1};
constexpr Signature kBuilderColor{"SpanBuilder.color()", kColor, 1};
constexpr Signature kBuilderThen{"SpanBuilder.then()", kText, 1};
constexpr Signature kStripCodes{"strip_codes()", kText, 1};
constexpr Signature kCountVisibleChars{"count_visible_chars()", kText, 1};

using FastArgs = PyObject* const*;

// Binds the single text parameter of `sig`; false with an exception set.
bool bind_text(const Signature& sig, FastArgs args, Py_ssize_t nargs, PyObject* kwnames,
               std::string_view& text) {
    // The Args object ends with this function while text goes on in the caller, so the view has to
    // refer to memory that outlasts it.
    Args a(sig, args, nargs, kwnames);
    return a.ok() && a.get(0, text);
}

// ---- Style ----------------------------------------------------------------------------------

template <bool Style::*Flag>
PyObject* style_flag(PyObject* self, void*) {
    // The flag is a template argument, so each one gets a plain function that fits the getter
    // table, and the closure pointer stays unused.
    return with_receiver<Style>(self, [](const Style& s) { return to_py(s.*Flag); });
}

// Each row needs its own instance of style_flag; the null setters keep the flags read-only.
PyGetSetDef style_getset[] = {
    {"bold", style_flag<&Style::bold>, nullptr, "", nullptr},
    {"italic", style_flag<&Style::italic>, nullptr, "", nullptr},
    {"underlined", style_flag<&Style::underlined>, nullptr, "", nullptr},
    {"strikethrough", style_flag<&Style::strikethrough>, nullptr, "", nullptr},
    {"obfuscated", style_flag<&Style::obfuscated>, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* style_repr(PyObject* self) {
    return with_receiver<Style>(self, [](const Style& s) { return to_py(repr_of(s)); });
}

// Sets no constructor: the Style objects made in this file come from a Span's style attribute.
ClassSpec style_spec() {
    ClassSpec spec = class_spec<Style>("Style");
    spec.getset = style_getset;
    spec.repr = style_repr;
    return spec;
}

// ---- Span -----------------------------------------------------------------------------------

PyObject* span_text(PyObject* self, void*) {
    return with_receiver<Span>(self, [](const Span& s) { return to_py(s.text); });
}

PyObject* span_color(PyObject* self, void*) {
    return with_receiver<Span>(self, [](const Span& s) -> PyObject* {
        // A getter must return a reference the caller owns, so None is handed out through
        // Py_NewRef and not as the bare Py_None.
        return s.color ? wrap<TextColor>(*s.color) : Py_NewRef(Py_None);
    });
}

PyObject* span_style(PyObject* self, void*) {
    return with_receiver<Span>(self, [](const Span& s) { return wrap<Style>(s.style); });
}

PyGetSetDef span_getset[] = {
    {"text", span_text, nullptr, "", nullptr},
    {"color", span_color, nullptr, "", nullptr},
    {"style", span_style, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* span_repr(PyObject* self) {
    return with_receiver<Span>(self, [](const Span& s) {
        // A span "Hi" without a colour gives Span(text='Hi', color=None, style="Style(bold=false,
        // ...)"). With a colour, the middle part becomes Some("...") around the text of repr_of.
        std::string out = "Span(text='" + s.text + "', color=";
        out += s.color ? "Some(\"" + repr_of(*s.color) + "\")" : std::string("None");
        out += ", style=\"" + repr_of(s.style) + "\")";
        return to_py(out);
    });
}

ClassSpec span_spec() {
    ClassSpec spec = class_spec<Span>("Span");
    spec.getset = span_getset;
    spec.repr = span_repr;
    return spec;
}

// ---- Vorlet ---------------------------------------------------------------------------------

PyObject* vorlet_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guard([&]() -> PyObject* {
        // The temporary only checks the call; there is no argument to fetch from it.
        if (!Args(kVorletNew, args, kwargs).ok()) return nullptr;
        return wrap<Vorlet>(Vorlet{});
    });
}

PyObject* vorlet_parse(PyObject*, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        std::string_view text;
        if (!bind_text(kParse, args, nargs, kwnames, text)) return nullptr;
        // Unlike parse_json, this has no error result to inspect: what parse returns is wrapped
        // directly.
        return wrap<Vorlet>(Vorlet::parse(text));
    });
}

PyObject* vorlet_parse_json(PyObject*, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        std::string_view text;
        if (!bind_text(kParseJson, args, nargs, kwnames, text)) return nullptr;
        auto result = try_parse_json_component(text);
        if (auto* error = std::get_if<ParseError>(&result)) {
            // The string made by display() lives until the end of this statement, long enough for
            // its c_str() to be copied into the exception. Bad JSON is thus a ValueError that
            // Python code can catch.
            PyErr_SetString(PyExc_ValueError, error->display().c_str());
            return nullptr;
        }
        // Reached only when the result holds no ParseError; the parsed value is moved out, not
        // copied.
        return wrap<Vorlet>(std::move(std::get<Vorlet>(result)));
    });
}

PyObject* vorlet_plain_text(PyObject* self, PyObject*) {
    return with_receiver<Vorlet>(self, [](const Vorlet& v) { return to_py(v.plain_text()); });
}

PyObject* vorlet_to_legacy(PyObject* self, PyObject*) {
    return with_receiver<Vorlet>(self, [](const Vorlet& v) { return to_py(v.to_legacy()); });
}

PyObject* vorlet_to_json(PyObject* self, PyObject*) {
    return with_receiver<Vorlet>(self, [](const Vorlet& v) { return to_py(to_json(v)); });
}

PyObject* vorlet_spans(PyObject* self, PyObject*) {
    return with_receiver<Vorlet>(self, [](const Vorlet& v) -> PyObject* {
        // The list starts at its full length with empty slots, which the loop fills in order.
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.spans.size()));
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < v.spans.size(); ++i) {
            PyObject* span;
            // wrap can fail by throwing as well as by returning null. Nothing outside this loop
            // knows of the list, so both paths must release it here. Releasing a partly filled
            // list is allowed: filled slots are dropped and empty ones skipped.
            try {
                span = wrap<Span>(v.spans[i]);
            } catch (...) {
                Py_DECREF(list);
                throw;
            }
            if (span == nullptr) {
                Py_DECREF(list);
                return nullptr;
            }
            // This call takes over the reference to span, so there is no decref after it. It does
            // not release an old item, which suits only the fresh slots of a new list.
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), span);
        }
        return list;
    });
}

PyObject* vorlet_add(PyObject* self, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a(kAdd, args, nargs, kwnames);
        if (!a.ok()) return nullptr;
        Borrowed<Vorlet> v;
        std::string_view text;
        if (!receive(self, v) || !a.get(0, text)) return nullptr;
        // The text is copied into a std::string because the builder outlives this call. The
        // receiver is borrowed without exclusive access, so its spans are passed along and not
        // moved out.
        return wrap<SpanBuilderSlot>(SpanBuilder(v->spans, std::string(text)));
    });
}

// parse and parse_json are static, so they are called on the class and ignore their first
// argument. The functions with keyword arguments take four parameters and go through fastcall to
// fit the table's function type.
PyMethodDef vorlet_methods[] = {
    {"parse", fastcall(vorlet_parse), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "parse(text)\n--\n\n"},
    {"parse_json", fastcall(vorlet_parse_json), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "parse_json(json)\n--\n\n"},
    {"plain_text", vorlet_plain_text, METH_NOARGS, "plain_text($self)\n--\n\n"},
    {"to_legacy", vorlet_to_legacy, METH_NOARGS, "to_legacy($self)\n--\n\n"},
    {"to_json", vorlet_to_json, METH_NOARGS, "to_json($self)\n--\n\n"},
    {"spans", vorlet_spans, METH_NOARGS, "spans($self)\n--\n\n"},
    {"add", fastcall(vorlet_add), METH_FASTCALL | METH_KEYWORDS, "add($self, text)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* vorlet_repr(PyObject* self) {
    return with_receiver<Vorlet>(
        self, [](const Vorlet& v) { return to_py("Vorlet('" + v.plain_text() + "')"); });
}

// The second argument is unused there, so null will do; str() and plain_text() therefore give the
// same text.
PyObject* vorlet_str(PyObject* self) {
    return vorlet_plain_text(self, nullptr);
}

// The length slot signals an error with -1 and not with null, which is why guard returns a
// Py_ssize_t here.
Py_ssize_t vorlet_len(PyObject* self) {
    return guard([&]() -> Py_ssize_t {
        Borrowed<Vorlet> v;
        if (!receive(self, v)) return -1;
        std::size_t n = 0;
        // size() would count bytes: "é" takes two in UTF-8 but is one character to Python's len().
        for (const Span& span : v->spans) n += utf8::count_scalars(span.text);
        return static_cast<Py_ssize_t>(n);
    });
}

ClassSpec vorlet_spec() {
    ClassSpec spec = class_spec<Vorlet>("Vorlet");
    spec.doc = "Vorlet()\n--\n\n";
    spec.methods = vorlet_methods;
    spec.constructor = vorlet_new;
    spec.repr = vorlet_repr;
    spec.str = vorlet_str;
    // Python also takes truth from the length when a class has no truth method of its own, so a
    // Vorlet whose spans hold no text then counts as false.
    spec.len = vorlet_len;
    return spec;
}

// ---- SpanBuilder ----------------------------------------------------------------------------

// Every builder method holds its receiver exclusively and converts its argument before anything
// moves, so a failed conversion leaves the builder in place. Then the builder (if the receiver
// still has one) moves out, takes the method's effect and goes on in a new object.
template <class Effect>
PyObject* pass_on(Borrowed<SpanBuilderSlot>& held, Effect&& effect) {
    SpanBuilderSlot builder = std::move(*held);
    // Moving alone could leave a moved-from builder in the slot. The reset makes it test as empty,
    // which the check below relies on when the same object is used again.
    held->reset();
    // A used-up receiver raises nothing. After b.bold(), a call to b.italic() finds an empty slot,
    // skips the effect and returns another empty builder, whose build() gives an empty Vorlet.
    if (builder) effect(*builder);
    return wrap<SpanBuilderSlot>(std::move(builder));
}

template <void (SpanBuilder::*Set)()>
PyObject* builder_flag(PyObject* self, PyObject*) {
    return guard([&]() -> PyObject* {
        Borrowed<SpanBuilderSlot> held;
        // Exclusive, because pass_on empties the slot that this borrow points to.
        if (!receive(self, held, /*exclusive=*/true)) return nullptr;
        return pass_on(held, [](SpanBuilder& b) { (b.*Set)(); });
    });
}

void set_color_if_known(SpanBuilder& b, std::string_view color) {
    // A colour that does not parse is ignored: the builder goes on unchanged and no exception is
    // set.
    if (auto c = TextColor::parse(color)) b.set_color(*c);
}
void start_next_span(SpanBuilder& b, std::string_view text) {
    b.then(std::string(text));
}

// The signature and the effect are template arguments, so color and then share this body and still
// report errors under their own names.
template <const Signature& Sig, void (*Effect)(SpanBuilder&, std::string_view)>
PyObject* builder_with_text(PyObject* self, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a(Sig, args, nargs, kwnames);
        Borrowed<SpanBuilderSlot> held;
        std::string_view text;
        // The call's form is checked before the receiver is borrowed, and the text is converted
        // last. Leaving early drops the borrow with the slot untouched.
        if (!a.ok() || !receive(self, held, /*exclusive=*/true) || !a.get(0, text)) {
            return nullptr;
        }
        // The lambda keeps only a view, which is enough because pass_on runs it before returning.
        return pass_on(held, [text](SpanBuilder& b) { Effect(b, text); });
    });
}

PyObject* builder_build(PyObject* self, PyObject*) {
    return guard([&]() -> PyObject* {
        Borrowed<SpanBuilderSlot> held;
        if (!receive(self, held, /*exclusive=*/true)) return nullptr;
        SpanBuilderSlot builder = std::move(*held);
        held->reset();
        // Ends the chain: the builder is consumed as an rvalue and no new one is made. A second
        // build() on the same object finds the slot empty and returns an empty Vorlet.
        return wrap<Vorlet>(builder ? std::move(*builder).build() : Vorlet{});
    });
}

PyMethodDef builder_methods[] = {
    {"color", fastcall(builder_with_text<kBuilderColor, set_color_if_known>),
     METH_FASTCALL | METH_KEYWORDS, "color($self, color)\n--\n\n"},
    {"bold", builder_flag<&SpanBuilder::set_bold>, METH_NOARGS, "bold($self)\n--\n\n"},
    {"italic", builder_flag<&SpanBuilder::set_italic>, METH_NOARGS, "italic($self)\n--\n\n"},
    {"underlined", builder_flag<&SpanBuilder::set_underlined>, METH_NOARGS,
     "underlined($self)\n--\n\n"},
    {"strikethrough", builder_flag<&SpanBuilder::set_strikethrough>, METH_NOARGS,
     "strikethrough($self)\n--\n\n"},
    {"obfuscated", builder_flag<&SpanBuilder::set_obfuscated>, METH_NOARGS,
     "obfuscated($self)\n--\n\n"},
    {"then", fastcall(builder_with_text<kBuilderThen, start_next_span>),
     METH_FASTCALL | METH_KEYWORDS, "then($self, text)\n--\n\n"},
    {"build", builder_build, METH_NOARGS, "build($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// No constructor is set; in this file a chain of builders begins with Vorlet.add.
ClassSpec builder_spec() {
    ClassSpec spec = class_spec<SpanBuilderSlot>("SpanBuilder");
    spec.methods = builder_methods;
    return spec;
}

// ---- functions ------------------------------------------------------------------------------

// Both scanners work on the str's own code points: legacy text holds "§", so it is never
// ASCII, and its UTF-8 form would cost a conversion and a cached copy on every new string.
template <class F>
PyObject* on_code_points(const Signature& sig, FastArgs args, Py_ssize_t nargs, PyObject* kwnames,
                         F&& f) {
    return guard([&]() -> PyObject* {
        Args a(sig, args, nargs, kwnames);
        StrUnits text;
        if (!a.ok() || !a.get(0, text)) return nullptr;
        // The interpreter stores a str in units of 1, 2 or 4 bytes, chosen by its highest code
        // point. "§a" has 1-byte units, since "§" is U+00A7, while one emoji makes the whole str
        // 4-byte. f is compiled once for each unit type.
        switch (text.kind) {
            case PyUnicode_1BYTE_KIND:
                return f(static_cast<const std::uint8_t*>(text.data), text);
            case PyUnicode_2BYTE_KIND:
                return f(static_cast<const char16_t*>(text.data), text);
            default:
                return f(static_cast<const char32_t*>(text.data), text);
        }
    });
}

PyObject* strip_codes_fn(PyObject*, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return on_code_points(kStripCodes, args, nargs, kwnames, [](const auto* in, const StrUnits& t) {
        using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(in)>>;
        // The output gets as much room as the input, so strip_codes must never write more units
        // than it reads. An empty str is fine: a zero-length array still gives a valid pointer.
        std::unique_ptr<Unit[]> out(new Unit[t.length]);
        const std::size_t n = strip_codes(in, t.length, out.get());
        // Only the first n units are read. They are copied into a new str, which uses the
        // narrowest kind that fits, so removing the only wide characters also shrinks the storage.
        return PyUnicode_FromKindAndData(t.kind, out.get(), static_cast<Py_ssize_t>(n));
    });
}

PyObject* count_visible_chars_fn(PyObject*, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return on_code_points(kCountVisibleChars, args, nargs, kwnames,
                          [](const auto* in, const StrUnits& t) {
                              // Counting needs no output buffer, so nothing is allocated here but
                              // the resulting int.
                              return to_py_size(count_visible_chars(in, t.length));
                          });
}

}  // namespace

// Outside the unnamed namespace so that other files can call it; style_repr and span_repr use it
// too. Flags print as lower-case true and false, not as Python's True and False.
std::string repr_of(const Style& s) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string("Style(bold=") + flag(s.bold) + ", italic=" + flag(s.italic) +
           ", underlined=" + flag(s.underlined) + ", strikethrough=" + flag(s.strikethrough) +
           ", obfuscated=" + flag(s.obfuscated) + ")";
}

VORLET_DEFINE_CLASS(Style, style_spec)
VORLET_DEFINE_CLASS(Span, span_spec)
VORLET_DEFINE_CLASS(Vorlet, vorlet_spec)
VORLET_DEFINE_CLASS(SpanBuilderSlot, builder_spec)

PyMethodDef strip_codes_def = {"strip_codes", fastcall(strip_codes_fn),
                               METH_FASTCALL | METH_KEYWORDS, "strip_codes(text)\n--\n\n"};
// Like strip_codes_def, this has external linkage, so another file can add it to a module. It must
// stay alive as long as the function object, which keeps a pointer to it.
PyMethodDef count_visible_chars_def = {"count_visible_chars", fastcall(count_visible_chars_fn),
                                       METH_FASTCALL | METH_KEYWORDS,
                                       "count_visible_chars(text)\n--\n\n"};

}  // namespace vorlet::py
