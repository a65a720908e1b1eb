// The module frame: instance layout, class creation, result conversion and the guard that
// keeps C++ exceptions out of the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vorlet::py {

// ---- internal errors ------------------------------------------------------------------------

// Raises the module's internal-error exception (derived from BaseException) with `message`,
// or a generic text when it is null or empty.
void raise_internal_error(const char* message);

template <class R>
R error_result() {
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return static_cast<R>(-1);
    }
}

// Runs one entry from Python; any C++ exception becomes a Python exception (memory exhaustion
// becomes MemoryError, anything else the internal error).
template <class F>
auto guard(F&& f) noexcept -> decltype(f()) {
    using R = decltype(f());
    try {
        return f();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_internal_error(e.what());
    } catch (...) {
        raise_internal_error(nullptr);
    }
    return error_result<R>();
}

// ---- instances ------------------------------------------------------------------------------

// Hold counter of an instance: 0 free, n > 0 shared by n calls, -1 held exclusively.
using HoldCount = std::atomic<Py_ssize_t>;

template <class T>
struct Instance {
    PyObject_HEAD HoldCount hold;
    T value;
};

// Each bound value type specialises this with its class's type object, made on first use.
// Returns null with an exception set when the type cannot be created.
template <class T>
PyTypeObject* type_of();

template <class T>
T& value_of(PyObject* obj) {
    return reinterpret_cast<Instance<T>*>(obj)->value;
}

template <class T>
HoldCount& hold_of(PyObject* obj) {
    return reinterpret_cast<Instance<T>*>(obj)->hold;
}

// A new instance of T's class owning `value` (moved or copied in); null with an error set.
template <class T, class V>
PyObject* wrap(V&& value) {
    PyTypeObject* type = type_of<T>();
    if (type == nullptr) return nullptr;
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) return nullptr;
    auto* inst = reinterpret_cast<Instance<T>*>(obj);
    new (&inst->hold) HoldCount(0);
    try {
        new (&inst->value) T(std::forward<V>(value));
    } catch (...) {
        // The value never existed, so free the raw object without running the destructor.
        type->tp_free(obj);
        Py_DECREF(type);
        throw;
    }
    return obj;
}

template <class T>
void dealloc(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    try {
        reinterpret_cast<Instance<T>*>(obj)->value.~T();
    } catch (...) {
        raise_internal_error("error while releasing an object");
        PyErr_WriteUnraisable(obj);
    }
    type->tp_free(obj);
    Py_DECREF(type);
}

// ---- holds ----------------------------------------------------------------------------------

// A call's hold on an instance, released when the call ends.
class Hold {
  public:
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    // Shared hold: refused while another call holds the instance exclusively.
    bool acquire_shared(HoldCount& count);
    // Exclusive hold: refused while any other call holds the instance.
    bool acquire_exclusive(HoldCount& count);

  private:
    void release();
    HoldCount* count_ = nullptr;
    bool exclusive_ = false;
};

// ---- classes --------------------------------------------------------------------------------

struct ClassSpec {
    const char* name;           // the class name; the type is named "builtins.<name>"
    const char* doc = nullptr;  // class documentation, or null for none
    Py_ssize_t basicsize = 0;
    destructor dealloc = nullptr;
    PyMethodDef* methods = nullptr;  // null-terminated, or null
    PyGetSetDef* getset = nullptr;   // null-terminated, or null
    newfunc constructor = nullptr;   // null: calling the class raises "No constructor defined"
    reprfunc repr = nullptr;
    reprfunc str = nullptr;
    lenfunc len = nullptr;
};

PyTypeObject* make_class(const ClassSpec& spec);

template <class T>
ClassSpec class_spec(const char* name) {
    ClassSpec spec;
    spec.name = name;
    spec.basicsize = static_cast<Py_ssize_t>(sizeof(Instance<T>));
    spec.dealloc = &dealloc<T>;
    return spec;
}

// Defines type_of<T>() for a class built by `make_spec()` once per process.
#define VORLET_DEFINE_CLASS(T, make_spec)                    \
    template <>                                              \
    PyTypeObject* type_of<T>() {                             \
        static PyTypeObject* type = nullptr;                 \
        if (type == nullptr) type = make_class(make_spec()); \
        return type;                                         \
    }

// A METH_FASTCALL | METH_KEYWORDS function as a PyMethodDef entry.
template <class F>
PyCFunction fastcall(F* f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// ---- results --------------------------------------------------------------------------------

inline PyObject* to_py(std::string_view s) {
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}
inline PyObject* to_py(bool b) {
    return PyBool_FromLong(b);
}
inline PyObject* to_py_size(std::size_t n) {
    return PyLong_FromSize_t(n);
}
inline PyObject* to_py_float(double d) {
    return PyFloat_FromDouble(d);
}

// ---- module registration --------------------------------------------------------------------

// Appends `name` to the module's __all__ (creating it when missing) and sets the attribute.
// Steals `value`. Returns false with an exception set on failure.
bool add_to_module(PyObject* module, const char* name, PyObject* value);
// Adds a class under `name`, creating its type object on first use.
template <class T>
bool add_class(PyObject* module, const char* name) {
    PyTypeObject* type = type_of<T>();
    if (type == nullptr) return false;
    Py_INCREF(type);
    return add_to_module(module, name, reinterpret_cast<PyObject*>(type));
}
// Adds a module function built with PyCMethod_New; `def` must live for the process.
bool add_function(PyObject* module, PyMethodDef* def);

}  // namespace vorlet::py
