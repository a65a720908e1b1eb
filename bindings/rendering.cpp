// The Python side of rendering: FontSystem, LayoutOptions, RenderResult and render().
#include <optional>

#include "binder.h"
#include "classes.h"
#include "render.h"
#include "system.h"

namespace vorlet::py {

// What Python chooses for one rendering; fixed once made.
struct LayoutOptions {
    // Stays empty when Python leaves max_width out; render_fn hands the optional on as it is.
    std::optional<float> max_width;
    // This zero never reaches a finished object: size is the one required argument, so
    // layout_options_new either overwrites it or fails.
    float size = 0.0f;
    bool shadow = false;
};

// A finished canvas and the size the caller asked for.
struct RenderResult {
    // Moved in from render_fn and owned here, so the pixels live as long as the Python object.
    Canvas canvas;
    std::uint32_t width;
    std::uint32_t height;
};

// C++ wants a specialization declared before any use that would instantiate the general template,
// so these three stand ahead of the wrap and with_receiver calls below.
template <>
PyTypeObject* type_of<FontSystem>();
template <>
PyTypeObject* type_of<LayoutOptions>();
template <>
PyTypeObject* type_of<RenderResult>();

namespace {

constexpr const char* kMeasureParams[] = {"text", "size"};
// A name's place here is its index in a.get, so 0 is size and 1 is max_width. The struct declares
// those two the other way round.
constexpr const char* kLayoutOptionsParams[] = {"size", "max_width", "shadow"};

// The last number is how many of the parameters must be given.
constexpr Signature kMeasure{"FontSystem.measure()", kMeasureParams, 2};
constexpr const char* kRenderParams[] = {"font_system", "text", "width", "height", "options"};

// Only size is required; max_width and shadow fall back to the defaults of LayoutOptions.
constexpr Signature kLayoutOptionsNew{"LayoutOptions.__new__()", kLayoutOptionsParams, 1};
constexpr Signature kRender{"render()", kRenderParams, 5};

// The fixed choices of a rendering that Python does not make.
constexpr float kLineSpacing = 2.0f;

using FastArgs = PyObject* const*;

// ---- FontSystem -----------------------------------------------------------------------------

PyObject* font_system_modern(PyObject*, PyObject*) {
    // The work runs inside guard because a C++ exception must not unwind into the interpreter's C
    // frames.
    return guard([]() -> PyObject* {
        auto loaded = FontSystem::create();
        // create reports failure as a value and not by throwing, so the error alternative has to
        // be ruled out before the fonts are taken.
        if (auto* error = std::get_if<FontLoadError>(&loaded)) {
            raise_internal_error(error->message.c_str());
            return nullptr;
        }
        return wrap<FontSystem>(std::move(std::get<FontSystem>(loaded)));
    });
}

PyObject* font_system_measure(PyObject* self, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a(kMeasure, args, nargs, kwnames);
        if (!a.ok()) return nullptr;
        Borrowed<FontSystem> fonts;
        std::string_view text;
        float size = 0.0f;
        // The chain stops at the first failure, so no later conversion runs with an exception
        // already set. The numbers are positions in kMeasureParams.
        if (!receive(self, fonts) || !a.get(0, text) || !a.get(1, size)) return nullptr;
        return to_py_float(fonts->measure_text(text, size));
    });
}

PyObject* font_system_ascent_ratio(PyObject* self, PyObject*) {
    return with_receiver<FontSystem>(
        self, [](const FontSystem& f) { return to_py_float(f.ascent_ratio()); });
}

// The interpreter takes the part of each doc string before the "--" line as the signature, and
// $self marks the receiver. A static method such as modern gets no receiver. The row of nulls ends
// the table.
PyMethodDef font_system_methods[] = {
    {"modern", font_system_modern, METH_NOARGS | METH_STATIC, "modern()\n--\n\n"},
    {"measure", fastcall(font_system_measure), METH_FASTCALL | METH_KEYWORDS,
     "measure($self, text, size)\n--\n\n"},
    {"ascent_ratio", font_system_ascent_ratio, METH_NOARGS, "ascent_ratio($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec font_system_spec() {
    ClassSpec spec = class_spec<FontSystem>("FontSystem");
    spec.methods = font_system_methods;
    return spec;
}

// ---- LayoutOptions --------------------------------------------------------------------------

PyObject* layout_options_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guard([&]() -> PyObject* {
        Args a(kLayoutOptionsNew, args, kwargs);
        LayoutOptions options;
        // ok() comes first, as the values can be fetched only once the arguments are bound.
        // LayoutOptions(16) sets size to 16 and leaves the other two fields at no width and false.
        if (!a.ok() || !a.get(0, options.size) || !a.get(1, options.max_width) ||
            !a.get(2, options.shadow)) {
            return nullptr;
        }
        return wrap<LayoutOptions>(options);
    });
}

ClassSpec layout_options_spec() {
    ClassSpec spec = class_spec<LayoutOptions>("LayoutOptions");
    spec.doc = "LayoutOptions(size, max_width=None, shadow=False)\n--\n\n";
    spec.constructor = layout_options_new;
    return spec;
}

// ---- RenderResult ---------------------------------------------------------------------------

PyObject* result_width(PyObject* self, void*) {
    // An unsigned long has at least 32 bits, so every width fits, up to 4294967295.
    return with_receiver<RenderResult>(
        self, [](const RenderResult& r) { return PyLong_FromUnsignedLong(r.width); });
}

PyObject* result_height(PyObject* self, void*) {
    return with_receiver<RenderResult>(
        self, [](const RenderResult& r) { return PyLong_FromUnsignedLong(r.height); });
}

// The one copy of the canvas that Python gets; every call makes a new bytes object.
PyObject* result_data(PyObject* self, PyObject*) {
    return with_receiver<RenderResult>(self, [](const RenderResult& r) {
        // The length is in bytes, not canvas elements, and the new object shares no memory with
        // the canvas, so it may outlive the result.
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(r.canvas.data()),
                                         static_cast<Py_ssize_t>(r.canvas.size_bytes()));
    });
}

// The null after each getter is the missing setter, which makes the attribute read-only.
PyGetSetDef result_getset[] = {
    {"width", result_width, nullptr, "", nullptr},
    {"height", result_height, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Both names run the same function, so a change to result_data shows in both.
PyMethodDef result_methods[] = {
    {"data", result_data, METH_NOARGS, "data($self)\n--\n\n"},
    {"to_bytes", result_data, METH_NOARGS, "to_bytes($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec result_spec() {
    ClassSpec spec = class_spec<RenderResult>("RenderResult");
    spec.methods = result_methods;
    spec.getset = result_getset;
    return spec;
}

// ---- render ---------------------------------------------------------------------------------

// A canvas that cannot be made is a MemoryError, never the end of the process.
void raise_canvas_error(const CanvasError& error) {
    // The message is copied into a Python string, so the error may be destroyed afterwards.
    PyErr_SetString(PyExc_MemoryError, error.message.c_str());
}

PyObject* render_fn(PyObject*, FastArgs args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a(kRender, args, nargs, kwnames);
        Borrowed<FontSystem> fonts;
        Borrowed<Vorlet> text;
        std::uint32_t width = 0, height = 0;
        Borrowed<LayoutOptions> options;
        // The indexes follow kRenderParams. The borrows are declared outside the condition so that
        // they last through the drawing below.
        if (!a.ok() || !a.get(0, fonts) || !a.get(1, text) || !a.get(2, width) ||
            !a.get(3, height) || !a.get(4, options)) {
            return nullptr;
        }
        // The values are matched by position: width limit, size, line spacing, shadow, alignment.
        // Size and spacing are both floats, so swapping them would still compile.
        const LayoutSettings settings{options->max_width, options->size, kLineSpacing,
                                      options->shadow, TextAlign::Left};
        auto drawn = render_to_canvas(*fonts, *text, width, height, settings);
        if (auto* error = std::get_if<CanvasError>(&drawn)) {
            raise_canvas_error(*error);
            return nullptr;
        }
        // The canvas is moved, not copied, and the size stored beside it is the one requested, not
        // one read back from the canvas.
        return wrap<RenderResult>(RenderResult{std::move(std::get<Canvas>(drawn)), width, height});
    });
}

// The function object keeps a pointer to this definition, so it must have static lifetime.
PyMethodDef render_def = {"render", fastcall(render_fn), METH_FASTCALL | METH_KEYWORDS,
                          "render(font_system, text, width, height, options)\n--\n\n"};

}  // namespace

VORLET_DEFINE_CLASS(FontSystem, font_system_spec)
VORLET_DEFINE_CLASS(LayoutOptions, layout_options_spec)
VORLET_DEFINE_CLASS(RenderResult, result_spec)

bool register_rendering(PyObject* module) {
    // Stops at the first failure and returns false; whatever was added before that stays in the
    // module.
    return add_class<FontSystem>(module, "FontSystem") &&
           add_class<LayoutOptions>(module, "LayoutOptions") &&
           add_class<RenderResult>(module, "RenderResult") && add_function(module, &render_def);
}

}  // namespace vorlet::py
