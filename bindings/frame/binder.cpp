/*
 * Matches a call's arguments to a Callable's parameter list and converts them to C++ values. An
 * Args constructor checks the positional count, fills the slots, places keywords by name and last
 * checks the required parameters; ok_ turns true only if all of this succeeds. Args::get then runs
 * the convert overload for the wanted type on a slot, first creating a default's object where one
 * is declared, and lets prefix_type_error name the parameter in a failure. Errors travel as the
 * pending Python exception beside a false or null result.
 */
#include "frame/binder.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "vorlet/vorlet_messages.h"

namespace vorlet::py {
namespace {

const char* was_were(Py_ssize_t n) {
    return n == 1 ? msg::kWas : msg::kWere;
}

// 'a' | 'a' and 'b' | 'a', 'b', and 'c'
std::string quoted_list(const std::vector<const char*>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) {
            // The two-name test comes first because k = 1 of two names would also pass the
            // last-name test.
            out += names.size() == 2       ? msg::kTwoNames
                   : k + 1 == names.size() ? msg::kLastName
                                           : msg::kNextName;
        }
        out += '\'';
        out += names[k];
        out += '\'';
    }
    return out;
}

// Recognises the type by its module and name, so numpy need not be imported here. Lookup errors
// are cleared because a false result makes the caller raise its own TypeError.
bool is_numpy_bool_type(PyTypeObject* type) {
    const Ref module = Ref::steal(PyType_GetModuleName(type));
    if (!module) {
        PyErr_Clear();
        return false;
    }
    if (!PyUnicode_Check(module.get()) || !PyUnicode_EqualToUTF8(module.get(), "numpy")) {
        return false;
    }
    const Ref name = Ref::steal(PyType_GetName(type));
    if (!name) {
        PyErr_Clear();
        return false;
    }
    return PyUnicode_EqualToUTF8(name.get(), "bool_") || PyUnicode_EqualToUTF8(name.get(), "bool");
}

// Nearest float32 (ties to even), with magnitudes beyond its range going to infinity; a plain
// cast would be undefined for them.
float narrow_to_float(double d) {
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    // The halfway point itself goes to infinity, as ties to even demands. So 1e39 gives infinity
    // and -1e39 negative infinity, while NaN fails the comparison and passes through the cast.
    if (std::fabs(d) >= kOverflow) return std::copysign(std::numeric_limits<float>::infinity(), d);
    return static_cast<float>(d);
}

}  // namespace

std::string display_name(const Callable& c) {
    std::string out;
    if (c.owner != nullptr) out = std::string(c.owner) + ".";
    return out + c.name + "()";
}

// ---- conversions ----------------------------------------------------------------------------

void raise_cannot_convert(PyObject* obj, const char* target) {
    const Ref qualname = Ref::steal(PyType_GetQualName(Py_TYPE(obj)));
    // If the name lookup failed, its exception stays pending in place of the TypeError.
    if (qualname) PyErr_Format(PyExc_TypeError, msg::kCannotConvert, qualname.get(), target);
}

void raise_not_initialised(PyTypeObject* type) {
    PyErr_Format(PyExc_TypeError, msg::kNotInitialised, class_name(type));
}

// The view points into the str's own buffer and is valid only while that object lives; during a
// call the Args slot keeps it alive.
bool convert(PyObject* obj, std::string_view& out) {
    if (!PyUnicode_Check(obj)) {
        raise_cannot_convert(obj, msg::kStrTarget);
        return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);  // cached in the str; no copy
    // A lone surrogate ends here with UnicodeEncodeError, which is no TypeError and so gets no
    // argument prefix.
    if (data == nullptr) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool convert(PyObject* obj, StrUnits& out) {
    if (!PyUnicode_Check(obj)) {
        raise_cannot_convert(obj, msg::kStrTarget);
        return false;
    }
    out.str = obj;
    out.kind = PyUnicode_KIND(obj);
    out.data = PyUnicode_DATA(obj);
    // The length counts code points, not bytes: 3 units of the 2-byte kind span 6 bytes.
    out.length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj));
    return true;
}

void StrUnits::raise_surrogate_error() const {
    // The encoding is run only for the exception it raises. Should it succeed, the SystemError
    // still leaves an exception set for the caller that is about to report failure.
    if (PyUnicode_AsUTF8AndSize(str, nullptr) != nullptr) {
        PyErr_SetString(PyExc_SystemError, "a lone surrogate was reported in a valid str");
    }
}

bool convert(PyObject* obj, std::uint32_t& out) {
    const long long v = PyLong_AsLongLong(obj);
    // -1 is both a possible value and the error mark, so the pending exception decides. A real -1
    // goes on to the range check, where 4294967295 is the largest value accepted.
    if (v == -1 && PyErr_Occurred()) return false;
    if (v < 0 || v > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        PyErr_SetString(PyExc_OverflowError, msg::kOutOfRange);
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
        // Objects other than exact floats may run their own __float__ or __index__ here, hence the
        // error check on -1.0.
        d = PyFloat_AsDouble(obj);
        if (d == -1.0 && PyErr_Occurred()) return false;
    }
    out = narrow_to_float(d);
    return true;
}

// Accepts only True, False and numpy's booleans; other objects with a truth value, such as 1 or an
// empty list, are refused.
bool convert(PyObject* obj, bool& out) {
    if (obj == Py_True || obj == Py_False) {
        out = obj == Py_True;
        return true;
    }
    PyTypeObject* type = Py_TYPE(obj);
    if (!is_numpy_bool_type(type)) {
        raise_cannot_convert(obj, msg::kBoolTarget);
        return false;
    }
    inquiry to_bool = type->tp_as_number ? type->tp_as_number->nb_bool : nullptr;
    if (to_bool == nullptr) {
        PyErr_Format(PyExc_TypeError, msg::kNoBoolConversion, reinterpret_cast<PyObject*>(type));
        return false;
    }
    const int truth = to_bool(obj);
    if (truth < 0) return false;
    out = truth != 0;
    return true;
}

// ---- binding --------------------------------------------------------------------------------

Args::Args(const Callable& c, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
    : callable_(c) {
    // The vectorcall count can carry a flag in its top bit, which must be removed before the count
    // is compared or used as an index.
    nargs = PyVectorcall_NARGS(nargs);
    // This check must come before the copying loop: it bounds the slot index by the number of
    // positional parameters. Each early return leaves ok_ false with an exception set.
    if (!place_positional(nargs)) return;
    for (Py_ssize_t i = 0; i < nargs; ++i) slots_[i] = Ref::borrow(args[i]);
    if (kwnames != nullptr) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            // Keyword values follow the positional ones in the same array: with 2 positional
            // arguments, the first keyword's value is args[2].
            if (!place_keyword(PyTuple_GET_ITEM(kwnames, k), args[nargs + k])) return;
        }
    }
    ok_ = check_required();
}

Args::Args(const Callable& c, PyObject* args, PyObject* kwargs) : callable_(c) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (!place_positional(nargs)) return;
    // Positional arguments go in before keywords, so that place_keyword finds the slot taken when
    // a parameter is given twice.
    for (Py_ssize_t i = 0; i < nargs; ++i) slots_[i] = Ref::borrow(PyTuple_GET_ITEM(args, i));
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
    const auto count = static_cast<Py_ssize_t>(callable_.positional);
    if (nargs <= count) return true;
    const std::string display = display_name(callable_);
    // Without optional positional parameters the message needs one number; otherwise it gets both
    // ends, such as 1 and 3 when 4 were given.
    if (callable_.required == callable_.positional) {
        PyErr_Format(PyExc_TypeError, msg::kTooManyPositional, display.c_str(), count, nargs,
                     was_were(nargs));
    } else {
        PyErr_Format(PyExc_TypeError, msg::kTooManyPositionalRange, display.c_str(),
                     callable_.required, count, nargs, was_were(nargs));
    }
    return false;
}

bool Args::place_keyword(PyObject* name, PyObject* value) {
    // The search covers all parameters, so a keyword can fill a positional-or-keyword slot as well
    // as a keyword-only one. A name that is not a str matches nothing and is reported as
    // unexpected.
    for (std::size_t i = 0; i < callable_.count; ++i) {
        const char* param = callable_.params[i];
        if (PyUnicode_Check(name) && PyUnicode_EqualToUTF8(name, param)) {
            if (slots_[i]) {
                PyErr_Format(PyExc_TypeError, msg::kMultipleValues, display_name(callable_).c_str(),
                             param);
                return false;
            }
            slots_[i] = Ref::borrow(value);
            return true;
        }
    }
    PyErr_Format(PyExc_TypeError, msg::kUnexpectedKeyword, display_name(callable_).c_str(), name);
    return false;
}

// Gathers all missing names before raising, so that one error lists them together. Only the first
// `required` slots are looked at; keyword-only parameters lie beyond them and may stay empty.
bool Args::check_required() {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < callable_.required; ++i) {
        if (!slots_[i]) missing.push_back(callable_.params[i]);
    }
    if (missing.empty()) return true;
    const std::string names = quoted_list(missing);
    PyErr_Format(PyExc_TypeError, msg::kMissing, display_name(callable_).c_str(), missing.size(),
                 missing.size() == 1 ? msg::kArgument : msg::kArguments, names.c_str());
    return false;
}

Ref Args::default_object(const char* text) {
    const std::string_view literal(text);
    if (literal == "None") return Ref::borrow(Py_None);
    if (literal == "True") return Ref::borrow(Py_True);
    if (literal == "False") return Ref::borrow(Py_False);
    // The text between the quotes is taken as it stands, without escape processing: "'left'" has 6
    // characters and yields the 4 of left.
    if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
        return Ref::steal(
            PyUnicode_FromStringAndSize(text + 1, static_cast<Py_ssize_t>(literal.size() - 2)));
    }
    // One of these characters marks a float: "12.0", "1e3", "inf" and "nan" all contain one. The
    // test must follow those above, since "None", "True" and "'left'" would match it too.
    if (literal.find_first_of(".en") != std::string_view::npos) {
        const double d = std::strtod(text, nullptr);
        return Ref::steal(PyFloat_FromDouble(d));
    }
    return Ref::steal(PyLong_FromString(text, nullptr, 10));
}

void Args::prefix_type_error(const char* name) {
    // This takes the exception and clears the error state, so each path below must leave an
    // exception set again.
    Ref first = Ref::steal(PyErr_GetRaisedException());
    if (!first) return;
    // The type must match exactly; subclasses of TypeError and other exceptions are put back
    // unchanged.
    if (Py_TYPE(first.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_SetRaisedException(first.release());
        return;
    }
    const Ref replaced = Ref::steal(PyUnicode_FromFormat(msg::kArgumentPrefix, name, first.get()));
    // If building the message or the new exception fails, that failure's own exception is the one
    // left pending.
    if (!replaced) return;
    Ref error = Ref::steal(PyObject_CallOneArg(PyExc_TypeError, replaced.get()));
    if (!error) return;
    // The new exception replaces the first, so an explicit cause is carried over. SetCause takes
    // over the reference that GetCause returns, and null simply means no cause.
    PyException_SetCause(error.get(), PyException_GetCause(first.get()));
    PyErr_SetRaisedException(error.release());
}

}  // namespace vorlet::py
