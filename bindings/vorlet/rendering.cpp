// The Python side of rendering: FontSystem, LayoutOptions, RenderResult and render().
#include <cstdint>
#include <optional>
#include <string_view>

#include "draw/memory_limits.h"
#include "draw/render.h"
#include "frame/callable.h"
#include "frame/classes.h"
#include "glyphs/font_system.h"

namespace vorlet::py {

// What Python chooses for one rendering; fixed once made.
struct LayoutOptions {
    std::optional<float> max_width;
    float size = 0.0f;
    bool shadow = false;
};

// A finished canvas and the size the caller asked for.
struct RenderResult {
    Canvas canvas;
    std::uint32_t width;
    std::uint32_t height;
};

namespace {

constexpr Owner kFontSystemClass{"FontSystem"};
constexpr Owner kLayoutOptionsClass{"LayoutOptions"};
constexpr Owner kRenderResultClass{"RenderResult"};

constexpr Callable kModern = kFontSystemClass.static_method("modern");
constexpr Callable kMeasure = kFontSystemClass.method("measure", {"text", "size"});
constexpr Callable kAscentRatio = kFontSystemClass.method("ascent_ratio");
constexpr Callable kLayoutOptionsNew =
    kLayoutOptionsClass.constructor({"size", "max_width", "shadow"}, 1);
constexpr Callable kData = kRenderResultClass.method("data");
constexpr Callable kToBytes = kRenderResultClass.method("to_bytes");
constexpr Callable kRender =
    function("render", {"font_system", "text", "width", "height", "options"});

// The fixed choices of a rendering that Python does not make.
constexpr float kLineSpacing = 2.0f;

// ---- FontSystem -----------------------------------------------------------------------------

PyObject* modern() {
    auto loaded = FontSystem::create();
    if (auto* error = std::get_if<FontLoadError>(&loaded)) {
        // Memory running out is no broken invariant: the same MemoryError as everywhere else.
        if (error->out_of_memory) return PyErr_NoMemory();
        raise_internal_error(error->message.c_str());
        return nullptr;
    }
    return wrap<FontSystem>(std::move(std::get<FontSystem>(loaded)));
}

PyObject* measure(const FontSystem& fonts, std::string_view text, float size) {
    return to_py_float(fonts.measure_text(text, size));
}

PyObject* ascent_ratio(const FontSystem& fonts) {
    return to_py_float(fonts.ascent_ratio());
}

PyMethodDef font_system_methods[] = {
    method_def<kModern, modern>(),
    method_def<kMeasure, measure>(),
    method_def<kAscentRatio, ascent_ratio>(),
    {},
};

// ---- LayoutOptions --------------------------------------------------------------------------

PyObject* new_layout_options(float size, std::optional<float> max_width, bool shadow) {
    return wrap<LayoutOptions>(LayoutOptions{max_width, size, shadow});
}

// ---- RenderResult ---------------------------------------------------------------------------

PyObject* width(const RenderResult& r) {
    return PyLong_FromUnsignedLong(r.width);
}

PyObject* height(const RenderResult& r) {
    return PyLong_FromUnsignedLong(r.height);
}

// The one copy of the canvas that Python gets; every call makes a new bytes object. The copy
// touches every page, so it must fit in what the process can still get; the machine already
// holds the canvas, so its physical memory is no limit of its own.
PyObject* data(const RenderResult& r) {
    const std::uint64_t bytes = r.canvas.size_bytes();
    MemoryLimits limits = MemoryLimits::for_allocation(bytes);
    limits.physical = UINT64_MAX;
    if (const auto refused = refusal("copy", bytes, limits)) {
        PyErr_SetString(PyExc_MemoryError, refused->message.c_str());
        return nullptr;
    }
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(r.canvas.data()),
                                     static_cast<Py_ssize_t>(r.canvas.size_bytes()));
}

PyGetSetDef result_getset[] = {
    getter_def<width>("width"),
    getter_def<height>("height"),
    {},
};

PyMethodDef result_methods[] = {
    method_def<kData, data>(),
    method_def<kToBytes, data>(),
    {},
};

// ---- render ---------------------------------------------------------------------------------

// A canvas that cannot be made is a MemoryError, never the end of the process.
void raise_canvas_error(const CanvasError& error) {
    PyErr_SetString(PyExc_MemoryError, error.message.c_str());
}

PyObject* render(const FontSystem& fonts, const Vorlet& text, std::uint32_t width,
                 std::uint32_t height, const LayoutOptions& options) {
    const LayoutSettings settings{options.max_width, options.size, kLineSpacing, options.shadow,
                                  TextAlign::Left};
    auto drawn = render_to_canvas(fonts, text, width, height, settings);
    if (auto* error = std::get_if<CanvasError>(&drawn)) {
        raise_canvas_error(*error);
        return nullptr;
    }
    return wrap<RenderResult>(RenderResult{std::move(std::get<Canvas>(drawn)), width, height});
}

PyMethodDef render_def = method_def<kRender, render>();

}  // namespace

VORLET_DEFINE_CLASS(FontSystem, {.name = kFontSystemClass.name, .methods = font_system_methods})
VORLET_DEFINE_CLASS(LayoutOptions,
                    {.name = kLayoutOptionsClass.name,
                     .constructor = constructor_def<kLayoutOptionsNew, new_layout_options>()})
VORLET_DEFINE_CLASS(RenderResult, {.name = kRenderResultClass.name,
                                   .methods = result_methods,
                                   .getset = result_getset})

bool register_rendering(PyObject* module) {
    return add_class<FontSystem>(module) && add_class<LayoutOptions>(module) &&
           add_class<RenderResult>(module) && add_function(module, &render_def);
}

}  // namespace vorlet::py
