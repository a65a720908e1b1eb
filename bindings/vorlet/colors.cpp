// Python class Color and named_colors().
#include <string>

#include "frame/callable.h"
#include "frame/classes.h"

namespace vorlet::py {
namespace {

constexpr Owner kColorClass{"Color"};
constexpr Callable kToHex = kColorClass.method("to_hex");
constexpr Callable kNamedColors = function("named_colors");

PyObject* rgb_tuple(Rgb c) {
    return Py_BuildValue("(iii)", c.r, c.g, c.b);
}

PyObject* red(const TextColor& c) {
    return PyLong_FromLong(c.rgb().r);
}
PyObject* green(const TextColor& c) {
    return PyLong_FromLong(c.rgb().g);
}
PyObject* blue(const TextColor& c) {
    return PyLong_FromLong(c.rgb().b);
}
PyObject* rgb(const TextColor& c) {
    return rgb_tuple(c.rgb());
}
PyObject* name(const TextColor& c) {
    // is_named() is tested before named_color() is read, and a plain RGB colour gives None.
    return c.is_named() ? to_py(c.named_color().name()) : Py_NewRef(Py_None);
}
PyObject* code(const TextColor& c) {
    if (!c.is_named()) return Py_NewRef(Py_None);
    const char letter = c.named_color().code();
    // The view covers one local char with no terminator, so its length is given, and it must be
    // read before this function returns.
    return to_py(std::string_view(&letter, 1));
}
PyObject* is_named(const TextColor& c) {
    return to_py(c.is_named());
}

// The empty last entry has a null name, which ends the table.
PyGetSetDef color_getset[] = {
    getter_def<red>("r"),
    getter_def<green>("g"),
    getter_def<blue>("b"),
    getter_def<rgb>("rgb"),
    getter_def<name>("name"),
    getter_def<code>("code"),
    getter_def<is_named>("is_named"),
    {},
};

PyObject* to_hex(const TextColor& c) {
    return to_py(c.to_hex());
}

PyMethodDef color_methods[] = {
    method_def<kToHex, to_hex>(),
    {},
};

PyObject* color_repr(const TextColor& c) {
    return to_py(repr_of(c));
}

PyObject* named_colors() {
    return list_of(NamedColor::count, [](std::size_t i) {
        // The index is narrowed to 8 bits, so the count must stay within 256 or entries would
        // repeat.
        const NamedColor c{static_cast<std::uint8_t>(i)};
        const Rgb v = c.rgb();
        const char code = c.code();
        const std::string_view name = c.name();
        // Each item is (name, code, (r, g, b)). "s#" takes a pointer and a Py_ssize_t length, so
        // neither text needs a terminator, but both lengths must have exactly that type.
        return Py_BuildValue("(s#s#(iii))", name.data(), static_cast<Py_ssize_t>(name.size()),
                             &code, Py_ssize_t{1}, v.r, v.g, v.b);
    });
}

}  // namespace

std::string repr_of(const TextColor& c) {
    // A named colour shows only its name; an unnamed one with channels 1, 2 and 3 gives Color(r=1,
    // g=2, b=3).
    if (c.is_named()) return "Color(name='" + std::string(c.named_color().name()) + "')";
    const Rgb v = c.rgb();
    return "Color(r=" + std::to_string(v.r) + ", g=" + std::to_string(v.g) +
           ", b=" + std::to_string(v.b) + ")";
}

VORLET_DEFINE_CLASS(TextColor, {.name = kColorClass.name,
                                .methods = color_methods,
                                .getset = color_getset,
                                .repr = special_entry<color_repr>})

PyMethodDef named_colors_def = method_def<kNamedColors, named_colors>();

}  // namespace vorlet::py
