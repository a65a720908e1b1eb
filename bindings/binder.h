// The one argument binder: matches a call's arguments to a parameter list, converts them, and
// formats every argument error of the module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frame.h"

namespace vorlet::py {

struct Signature {
    const char* display;                 // "strip_codes()" or "Vorlet.parse()"
    std::span<const char* const> names;  // every parameter, positional-or-keyword
    std::size_t required;                // a prefix of names
};

// ---- conversions: each returns false with an exception set ----------------------------------

// Raises TypeError "'{T}' object cannot be converted to '{target}'".
void raise_cannot_convert(PyObject* obj, const char* target);

bool convert(PyObject* obj, std::string_view& out);  // str and subclasses, zero-copy UTF-8

// A str in the interpreter's own storage (1, 2 or 4 bytes per code point), for scans that need
// no UTF-8. Refuses what the UTF-8 conversion refuses (lone surrogates) with the same error.
struct StrUnits {
    int kind = PyUnicode_1BYTE_KIND;
    const void* data = nullptr;
    std::size_t length = 0;
};
bool convert(PyObject* obj, StrUnits& out);
bool convert(PyObject* obj, std::uint32_t& out);
bool convert(PyObject* obj, float& out);
bool convert(PyObject* obj, bool& out);

template <class T>
bool convert(PyObject* obj, std::optional<T>& out) {
    if (obj == Py_None) {
        out.reset();
        return true;
    }
    T value{};
    if (!convert(obj, value)) return false;
    out = value;
    return true;
}

// One of the module's own objects, held for the duration of the call.
template <class T>
struct Borrowed {
    T* value = nullptr;
    Hold hold;
    T& operator*() const { return *value; }
    T* operator->() const { return value; }
};

const char* class_name(PyTypeObject* type);

template <class T>
bool take(PyObject* obj, Borrowed<T>& out, bool exclusive) {
    PyTypeObject* type = type_of<T>();
    if (type == nullptr) return false;
    if (Py_TYPE(obj) != type) {
        raise_cannot_convert(obj, class_name(type));
        return false;
    }
    HoldCount& count = hold_of<T>(obj);
    if (!(exclusive ? out.hold.acquire_exclusive(count) : out.hold.acquire_shared(count))) {
        return false;
    }
    out.value = &value_of<T>(obj);
    return true;
}

template <class T>
bool convert(PyObject* obj, Borrowed<T>& out) {
    return take(obj, out, false);
}

// A method's receiver; errors carry no "argument" prefix.
template <class T>
bool receive(PyObject* self, Borrowed<T>& out, bool exclusive = false) {
    return take(self, out, exclusive);
}

// Runs f(value) on a receiver under a shared hold, inside the guard.
template <class T, class F>
PyObject* with_receiver(PyObject* self, F&& f) {
    return guard([&]() -> PyObject* {
        Borrowed<T> receiver;
        if (!receive(self, receiver)) return nullptr;
        return f(*receiver);
    });
}

// ---- binding --------------------------------------------------------------------------------

class Args {
  public:
    static constexpr std::size_t kMaxParams = 5;

    // A vector call: positional arguments, then the values of the keyword names.
    Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
    // A constructor call: an argument tuple and an optional keyword dictionary.
    Args(const Signature& sig, PyObject* args, PyObject* kwargs);

    bool ok() const { return ok_; }

    // Converts parameter i into out, leaving out as it is when the parameter was not given.
    // An exactly-TypeError failure is re-raised as "argument '<name>': <message>".
    template <class T>
    bool get(std::size_t i, T& out) const {
        if (slots_[i] == nullptr) return true;
        if (convert(slots_[i], out)) return true;
        prefix_type_error(sig_.names[i]);
        return false;
    }

  private:
    bool place_positional(Py_ssize_t nargs);
    bool place_keyword(PyObject* name, PyObject* value);
    bool check_required();
    static void prefix_type_error(const char* name);

    const Signature& sig_;
    std::array<PyObject*, kMaxParams> slots_{};  // borrowed
    bool ok_ = false;
};

}  // namespace vorlet::py
