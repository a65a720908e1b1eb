// Python class Color and named_colors().
#include <string>

#include "binder.h"
#include "classes.h"

namespace vorlet::py {
namespace {

PyObject* rgb_tuple(Rgb c) {
    return Py_BuildValue("(iii)", c.r, c.g, c.b);
}

// The argument serves only to deduce F. The callable is built anew as F{} inside a lambda without
// captures, because the result must convert to the plain function pointer that PyGetSetDef holds;
// a lambda with captures would not compile here. with_receiver checks the type of self and holds
// it during the call.
template <class F>
getter color_getter(F) {
    return [](PyObject* self, void*) -> PyObject* {
        return with_receiver<TextColor>(self, [](const TextColor& c) { return F{}(c); });
    };
}

// A color without a name gives None; named_color() is read only once is_named() holds, as in
// get_code and repr_of.
PyObject* get_name(const TextColor& c) {
    return c.is_named() ? to_py(c.named_color().name()) : Py_NewRef(Py_None);
}
PyObject* get_code(const TextColor& c) {
    if (!c.is_named()) return Py_NewRef(Py_None);
    const char code = c.named_color().code();
    // The code is a lone char without a terminator, so the view states its length of 1.
    return to_py(std::string_view(&code, 1));
}

PyGetSetDef color_getset[] = {
    {"r", color_getter([](const TextColor& c) { return PyLong_FromLong(c.rgb().r); }), nullptr, "",
     nullptr},
    {"g", color_getter([](const TextColor& c) { return PyLong_FromLong(c.rgb().g); }), nullptr, "",
     nullptr},
    {"b", color_getter([](const TextColor& c) { return PyLong_FromLong(c.rgb().b); }), nullptr, "",
     nullptr},
    {"rgb", color_getter([](const TextColor& c) { return rgb_tuple(c.rgb()); }), nullptr, "",
     nullptr},
    {"name", color_getter([](const TextColor& c) { return get_name(c); }), nullptr, "", nullptr},
    {"code", color_getter([](const TextColor& c) { return get_code(c); }), nullptr, "", nullptr},
    {"is_named", color_getter([](const TextColor& c) { return to_py(c.is_named()); }), nullptr, "",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* color_to_hex(PyObject* self, PyObject*) {
    return with_receiver<TextColor>(self, [](const TextColor& c) { return to_py(c.to_hex()); });
}

PyMethodDef color_methods[] = {
    {"to_hex", color_to_hex, METH_NOARGS, "to_hex($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* color_repr(PyObject* self) {
    return with_receiver<TextColor>(self, [](const TextColor& c) { return to_py(repr_of(c)); });
}

ClassSpec color_spec() {
    ClassSpec spec = class_spec<TextColor>("Color");
    spec.methods = color_methods;
    spec.getset = color_getset;
    spec.repr = color_repr;
    return spec;
}

PyObject* named_colors(PyObject*, PyObject*) {
    return guard([]() -> PyObject* {
        // PyList_New leaves the slots null, and PyList_SET_ITEM below hands over the reference to
        // each tuple. On failure, dropping the list therefore drops the tuples stored so far and
        // skips the empty slots.
        PyObject* list = PyList_New(NamedColor::count);
        if (list == nullptr) return nullptr;
        for (std::size_t i = 0; i < NamedColor::count; ++i) {
            const NamedColor c{static_cast<std::uint8_t>(i)};
            const Rgb v = c.rgb();
            const char code = c.code();
            const std::string_view name = c.name();
            // s# takes a pointer and a Py_ssize_t length, so neither the name nor the single code
            // char has to end in a null.
            PyObject* item =
                Py_BuildValue("(s#s#(iii))", name.data(), static_cast<Py_ssize_t>(name.size()),
                              &code, Py_ssize_t{1}, v.r, v.g, v.b);
            if (item == nullptr) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        return list;
    });
}

}  // namespace

// A color without a name prints its channels: 255, 0 and 128 give Color(r=255, g=0, b=128).
std::string repr_of(const TextColor& c) {
    if (c.is_named()) return "Color(name='" + std::string(c.named_color().name()) + "')";
    const Rgb v = c.rgb();
    return "Color(r=" + std::to_string(v.r) + ", g=" + std::to_string(v.g) +
           ", b=" + std::to_string(v.b) + ")";
}

VORLET_DEFINE_CLASS(TextColor, color_spec)

PyMethodDef named_colors_def = {"named_colors", named_colors, METH_NOARGS,
                                "named_colors()\n--\n\n"};

}  // namespace vorlet::py
