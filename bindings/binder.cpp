/*
 * Turns the raw arguments of a Python call into C++ values and sets the exception when that fails.
 * An Args constructor lays the arguments out in slots by parameter index: positional ones, then
 * keywords, then a check that the required prefix is filled; only a full pass sets ok_. Values are
 * converted later, one at a time, when Args::get calls the convert overload for the wanted type,
 * and an exact TypeError from there gains the parameter's name. The slots and the string views
 * made from them are borrowed, so they hold only while the caller's arguments live.
 */
#include "binder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vorlet::py {
namespace {

const char* was_were(Py_ssize_t n) {
    return n == 1 ? "was" : "were";
}

// 'a' | 'a' and 'b' | 'a', 'b', and 'c'
std::string quoted_list(const std::vector<const char*>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) out += names.size() == 2 ? " and " : (k + 1 == names.size() ? ", and " : ", ");
        out += '\'';
        out += names[k];
        out += '\'';
    }
    return out;
}

// Recognizes numpy's scalar bool by module and type name, so numpy need not be linked or imported.
// A failed name lookup clears its exception and counts as no, because the caller then raises its
// own TypeError.
bool is_numpy_bool_type(PyTypeObject* type) {
    PyObject* module = PyType_GetModuleName(type);
    if (module == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool from_numpy = PyUnicode_Check(module) && PyUnicode_EqualToUTF8(module, "numpy");
    Py_DECREF(module);
    if (!from_numpy) return false;
    PyObject* name = PyType_GetName(type);
    if (name == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool is_bool =
        PyUnicode_EqualToUTF8(name, "bool_") || PyUnicode_EqualToUTF8(name, "bool");
    Py_DECREF(name);
    return is_bool;
}

// Nearest float32 (ties to even), with magnitudes beyond its range going to infinity; a plain
// cast would be undefined for them.
float narrow_to_float(double d) {
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    // FLT_MAX is 0x1.fffffep127. The halfway point itself ties to even and goes to infinity, hence
    // >=; a value just under it rounds down to FLT_MAX in the cast. NaN fails the comparison and
    // passes through the cast.
    if (std::fabs(d) >= kOverflow) return std::copysign(std::numeric_limits<float>::infinity(), d);
    return static_cast<float>(d);
}

}  // namespace

// ---- conversions ----------------------------------------------------------------------------

const char* class_name(PyTypeObject* type) {
    // Drops the module part: a tp_name of "pkg.Color" gives "Color". The dot is required, because
    // strrchr returns null without one.
    return std::strrchr(type->tp_name, '.') + 1;
}

void raise_cannot_convert(PyObject* obj, const char* target) {
    PyObject* qualname = PyType_GetQualName(Py_TYPE(obj));
    if (qualname == nullptr) return;
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", qualname, target);
    Py_DECREF(qualname);
}

bool convert(PyObject* obj, std::string_view& out) {
    if (!PyUnicode_Check(obj)) {
        raise_cannot_convert(obj, "str");
        return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);  // cached in the str; no copy
    if (data == nullptr) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// Scans every unit without an early exit and combines with | rather than ||, a branch-free loop
// that compilers can vectorize. In 2-byte storage each unit is a whole code point too, so a hit is
// a lone surrogate and not half of a pair.
template <class Unit>
bool has_surrogate(const void* data, std::size_t n) {
    const auto* units = static_cast<const Unit*>(data);
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) found |= (units[i] >= 0xD800) & (units[i] <= 0xDFFF);
    return found;
}

bool convert(PyObject* obj, StrUnits& out) {
    if (!PyUnicode_Check(obj)) {
        raise_cannot_convert(obj, "str");
        return false;
    }
    out.kind = PyUnicode_KIND(obj);
    out.data = PyUnicode_DATA(obj);
    out.length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj));
    // 1-byte storage ends at U+00FF, so it cannot hold a surrogate and is not scanned.
    const bool surrogate =
        out.kind == PyUnicode_2BYTE_KIND   ? has_surrogate<Py_UCS2>(out.data, out.length)
        : out.kind == PyUnicode_4BYTE_KIND ? has_surrogate<Py_UCS4>(out.data, out.length)
                                           : false;
    if (surrogate) {
        PyUnicode_AsUTF8AndSize(obj, nullptr);  // raises the interpreter's UnicodeEncodeError
        return false;
    }
    return true;
}

bool convert(PyObject* obj, std::uint32_t& out) {
    // A value beyond long long raises OverflowError already here. -1 is also a legal result, so
    // the error state decides; a real -1 then fails the range check below.
    const long long v = PyLong_AsLongLong(obj);
    if (v == -1 && PyErr_Occurred()) return false;
    if (v < 0 || v > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool convert(PyObject* obj, float& out) {
    double d;
    if (PyFloat_CheckExact(obj)) {
        d = PyFloat_AS_DOUBLE(obj);
    } else {
        d = PyFloat_AsDouble(obj);
        if (d == -1.0 && PyErr_Occurred()) return false;
    }
    out = narrow_to_float(d);
    return true;
}

bool convert(PyObject* obj, bool& out) {
    if (obj == Py_True || obj == Py_False) {
        out = obj == Py_True;
        return true;
    }
    PyTypeObject* type = Py_TYPE(obj);
    if (!is_numpy_bool_type(type)) {
        raise_cannot_convert(obj, "bool");
        return false;
    }
    inquiry to_bool = type->tp_as_number ? type->tp_as_number->nb_bool : nullptr;
    if (to_bool == nullptr) {
        PyErr_Format(PyExc_TypeError, "object of type '%S' does not define a '__bool__' conversion",
                     reinterpret_cast<PyObject*>(type));
        return false;
    }
    const int truth = to_bool(obj);
    if (truth < 0) return false;
    out = truth != 0;
    return true;
}

// ---- binding --------------------------------------------------------------------------------

Args::Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
    : sig_(sig) {
    // The vectorcall count may carry a flag bit, which must be masked off before the count serves
    // as an index.
    nargs = PyVectorcall_NARGS(nargs);
    // Has to precede the copy: it caps nargs at the number of names, and slots_ has kMaxParams
    // entries, so a Signature may not list more names than that.
    if (!place_positional(nargs)) return;
    for (Py_ssize_t i = 0; i < nargs; ++i) slots_[i] = args[i];
    if (kwnames != nullptr) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            if (!place_keyword(PyTuple_GET_ITEM(kwnames, k), args[nargs + k])) return;
        }
    }
    ok_ = check_required();
}

Args::Args(const Signature& sig, PyObject* args, PyObject* kwargs) : sig_(sig) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (!place_positional(nargs)) return;
    for (Py_ssize_t i = 0; i < nargs; ++i) slots_[i] = PyTuple_GET_ITEM(args, i);
    if (kwargs != nullptr) {
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!place_keyword(key, value)) return;
        }
    }
    ok_ = check_required();
}

bool Args::place_positional(Py_ssize_t nargs) {
    const auto count = static_cast<Py_ssize_t>(sig_.names.size());
    if (nargs <= count) return true;
    if (sig_.required == sig_.names.size()) {
        PyErr_Format(PyExc_TypeError, "%s takes %zd positional arguments but %zd %s given",
                     sig_.display, count, nargs, was_were(nargs));
    } else {
        PyErr_Format(PyExc_TypeError,
                     "%s takes from %zu to %zd positional arguments but %zd %s given", sig_.display,
                     sig_.required, count, nargs, was_were(nargs));
    }
    return false;
}

// A filled slot means the parameter was already given by position or by an earlier keyword, which
// is why the positional slots are set first. A key that is not a str matches no name and ends in
// the unexpected keyword error.
bool Args::place_keyword(PyObject* name, PyObject* value) {
    for (std::size_t i = 0; i < sig_.names.size(); ++i) {
        if (PyUnicode_Check(name) && PyUnicode_EqualToUTF8(name, sig_.names[i])) {
            if (slots_[i] != nullptr) {
                PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'",
                             sig_.display, sig_.names[i]);
                return false;
            }
            slots_[i] = value;
            return true;
        }
    }
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", sig_.display, name);
    return false;
}

bool Args::check_required() {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < sig_.required; ++i) {
        if (slots_[i] == nullptr) missing.push_back(sig_.names[i]);
    }
    if (missing.empty()) return true;
    const std::string names = quoted_list(missing);
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", sig_.display,
                 missing.size(), missing.size() == 1 ? "argument" : "arguments", names.c_str());
    return false;
}

void Args::prefix_type_error(const char* name) {
    PyObject* first = PyErr_GetRaisedException();
    if (first == nullptr) return;
    // Only the exact type is rewritten: a UnicodeEncodeError or OverflowError from a conversion
    // keeps its type and text.
    if (Py_TYPE(first) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_SetRaisedException(first);
        return;
    }
    PyObject* replaced = PyUnicode_FromFormat("argument '%s': %S", name, first);
    PyObject* error = replaced ? PyObject_CallOneArg(PyExc_TypeError, replaced) : nullptr;
    Py_XDECREF(replaced);
    if (error == nullptr) {
        Py_DECREF(first);
        return;
    }
    // PyException_SetCause takes over the new reference that PyException_GetCause returns, so only
    // first is left to drop.
    PyException_SetCause(error, PyException_GetCause(first));
    Py_DECREF(first);
    PyErr_SetRaisedException(error);
}

}  // namespace vorlet::py
