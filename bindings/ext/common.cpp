/*
 * Turns Python arguments into the C++ values that the binding's entry points take, and a read's
 * outcome back into a Python object. A convert overload fills its out argument and returns true,
 * or returns false with a Python exception set, so a caller has to stop at the first false. Types
 * that need storage do the work in their take: BufferArg views a bytes object or its own copy,
 * while EntriesArg and KeybindsArg go through MappingEntries, which holds references to the
 * strings that its views point into. Those views are good only as long as the argument object that
 * holds the storage.
 */
#include "ext/common.h"

#include <utility>

#include "ext/ext_messages.h"
#include "frame/classes.h"

namespace vorlet::py {
namespace {

const char* type_name(PyObject* obj) {
    return Py_TYPE(obj)->tp_name;
}

// The str's repr made by str's own code, whatever a subclass says.
Ref str_repr(PyObject* s) {
    return Ref::steal(PyUnicode_Type.tp_repr(s));
}

// The name "items", made once: the interpreter's type cache keeps a reference to the last name
// looked up in each of its slots, so a fresh str per call would stay alive there in copies.
PyObject* items_name() {
    static PyObject* name = nullptr;
    if (name == nullptr) name = PyUnicode_InternFromString("items");
    return name;
}

}  // namespace

bool convert(PyObject* obj, CodeCharArg& out) {
    // The length is tested first because reading character 0 needs one to exist; an empty or
    // longer str falls through to the ValueError.
    if (PyUnicode_Check(obj) && PyUnicode_GET_LENGTH(obj) == 1) {
        if (const std::optional<CodeChar> c = code_char_from(PyUnicode_READ_CHAR(obj, 0))) {
            out.value = *c;
            return true;
        }
    }
    PyErr_Format(PyExc_ValueError, msg::ext::kBadCodeChar, msg::ext::kSectionSign, obj);
    return false;
}

bool convert(PyObject* obj, AnsiColorsArg& out) {
    static constexpr std::pair<const char*, AnsiColors> names[] = {
        {"truecolor", AnsiColors::truecolor},
        {"256", AnsiColors::palette256},
        {"16", AnsiColors::named16},
        {"none", AnsiColors::none},
    };
    if (PyUnicode_Check(obj)) {
        for (const auto& [name, colors] : names) {
            if (PyUnicode_EqualToUTF8(obj, name)) {
                out.value = colors;
                return true;
            }
        }
    }
    // A value that is not a str and a str that names no mode both end here, with the same
    // ValueError.
    PyErr_Format(PyExc_ValueError, msg::ext::kBadColors, obj);
    return false;
}

bool convert(PyObject* obj, ObjectArg& out) {
    out.obj = obj;
    return true;
}

// ---- buffers --------------------------------------------------------------------------------

bool BufferArg::take(PyObject* obj) {
    if (PyBytes_Check(obj)) {
        // The caller's reference keeps it alive for the call.
        data_ = {PyBytes_AS_STRING(obj), static_cast<std::size_t>(PyBytes_GET_SIZE(obj))};
        return true;
    }
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError, msg::ext::kNotBytes, type_name(obj));
        return false;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(obj, &view, PyBUF_SIMPLE) < 0) return false;
    copy_.assign(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
    PyBuffer_Release(&view);
    // The view points into this object's own copy_, so the object has to stay where it is once
    // take has run.
    data_ = copy_;
    return true;
}

bool convert(PyObject* obj, MaxCharsArg& out) {
    if (obj == Py_None) {
        // The largest std::size_t stands for no limit.
        out.value = static_cast<std::size_t>(-1);
        return true;
    }
    // bool is a subclass of int, so True would otherwise count as a limit of 1.
    if (PyLong_Check(obj) && !PyBool_Check(obj)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (v == -1 && PyErr_Occurred()) return false;
        if (overflow > 0) {
            out.value = static_cast<std::size_t>(-1);  // more than any str can hold
            return true;
        }
        if (overflow == 0 && v >= 0) {
            out.value = static_cast<std::size_t>(v);
            return true;
        }
    }
    // What is left is a negative int, however large, or something that is not an int: -5 gives
    // ValueError, True and 1.5 give TypeError.
    const bool is_int = PyLong_Check(obj) && !PyBool_Check(obj);
    PyErr_Format(is_int ? PyExc_ValueError : PyExc_TypeError, msg::ext::kBadMaxChars, obj);
    return false;
}

bool convert(PyObject* obj, BufferArg& out) {
    return out.take(obj);
}

// ---- mappings -------------------------------------------------------------------------------

bool MappingEntries::add(PyObject* key, PyObject* value) {
    // Both are held before the checks: the views stored in entries_ point into the UTF-8 form that
    // each str caches, which lives as long as the str.
    keep_.push_back(Ref::borrow(key));
    keep_.push_back(Ref::borrow(value));
    if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, msg::ext::kKeyNotStr, type_name(key));
        return false;
    }
    if (!PyUnicode_Check(value)) {
        const Ref shown = str_repr(key);
        if (shown)
            PyErr_Format(PyExc_TypeError, msg::ext::kValueNotStr, shown.get(), type_name(value));
        return false;
    }
    std::string_view k, v;
    if (!convert(key, k) || !convert(value, v)) return false;  // lone surrogates
    entries_.push_back({k, v});
    return true;
}

bool MappingEntries::take(PyObject* obj) {
    if (PyDict_CheckExact(obj)) {
        // The references are taken before anything can run: a str's UTF-8 form is made
        // without Python code, but a garbage collection may run finalisers.
        std::vector<std::pair<Ref, Ref>> items;
        items.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(obj)));
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        // PyDict_Next gives borrowed references and needs a dict that does not change, so this
        // loop does nothing but collect.
        while (PyDict_Next(obj, &pos, &key, &value)) {
            items.emplace_back(Ref::borrow(key), Ref::borrow(value));
        }
        entries_.reserve(items.size());
        for (const auto& [k, v] : items) {
            if (!add(k.get(), v.get())) return false;
        }
        return true;
    }
    PyObject* const name = items_name();
    if (name == nullptr) return false;
    const int has_items = PyObject_HasAttrWithError(obj, name);
    if (has_items < 0) return false;
    if (has_items == 0) {
        PyErr_Format(PyExc_TypeError, msg::ext::kNotMapping, type_name(obj));
        return false;
    }
    // A list of its own, which later Python code cannot change.
    const Ref items = Ref::steal(PyMapping_Items(obj));
    if (!items) return false;
    keep_.push_back(Ref::borrow(items.get()));
    const Py_ssize_t n = PyList_GET_SIZE(items.get());
    entries_.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(items.get(), i);
        // items() may be the mapping's own Python method, so the shape of what it yields is
        // checked before the unchecked tuple macros are used.
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
            PyErr_Format(PyExc_TypeError, msg::ext::kNotPair, type_name(item));
            return false;
        }
        if (!add(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1))) return false;
    }
    return true;
}

bool convert(PyObject* obj, EntriesArg& out) {
    return out.take(obj);
}

bool KeybindsArg::take(PyObject* obj) {
    // None leaves table_ empty, which the conversion to KeybindsTable passes on as a null pointer.
    if (obj == Py_None) return true;
    MappingEntries mapping;
    if (!mapping.take(obj)) return false;
    table_.emplace(mapping.entries());
    return true;
}

bool convert(PyObject* obj, KeybindsArg& out) {
    return out.take(obj);
}

// ---- results --------------------------------------------------------------------------------

PyObject* read_result(std::variant<Vorlet, ReadError> result) {
    // The error's message becomes a ValueError; otherwise the value is moved into its Python
    // object.
    if (auto* error = std::get_if<ReadError>(&result)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    return wrap<Vorlet>(std::move(std::get<Vorlet>(result)));
}

}  // namespace vorlet::py
