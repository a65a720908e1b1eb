// The module frame: owned references, instance layout, class creation, result conversion and the
// guard that keeps C++ exceptions out of the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vorlet::py {

// ---- references -----------------------------------------------------------------------------

// One strong reference (or none), dropped by the destructor, so that every early return and
// every exception path releases what it holds.
class Ref {
  public:
    Ref() = default;
    // Takes over a new reference; null (a failed call) makes an empty Ref.
    static Ref steal(PyObject* obj) noexcept {
        Ref r;
        r.obj_ = obj;
        return r;
    }
    // Adds a reference of its own to a borrowed one.
    static Ref borrow(PyObject* obj) noexcept { return steal(Py_XNewRef(obj)); }

    Ref(Ref&& other) noexcept : obj_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept {
        PyObject* old = std::exchange(obj_, other.release());
        Py_XDECREF(old);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(obj_); }

    PyObject* get() const noexcept { return obj_; }
    // Gives up the reference to the caller.
    PyObject* release() noexcept { return std::exchange(obj_, nullptr); }
    explicit operator bool() const noexcept { return obj_ != nullptr; }

  private:
    PyObject* obj_ = nullptr;
};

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
    // Set once `value` exists. The classes are mutable, so a replaced __new__ can make an
    // instance with object.__new__: zeroed memory, no value, and `made` false.
    bool made;
    T value;
};

template <class T>
Instance<T>* instance_of(PyObject* obj) {
    return reinterpret_cast<Instance<T>*>(obj);
}

// Each bound value type specialises this with its class's type object, made on first use.
// Returns null with an exception set when the type cannot be created.
template <class T>
PyTypeObject* type_of();

// The class name of one of the module's types ("Vorlet" of "builtins.Vorlet").
const char* class_name(PyTypeObject* type);

// A new instance of T's class owning `value` (moved or copied in); null with an error set.
template <class T, class V>
PyObject* wrap(V&& value) {
    PyTypeObject* type = type_of<T>();
    if (type == nullptr) return nullptr;
    Ref obj = Ref::steal(type->tp_alloc(type, 0));
    if (!obj) return nullptr;
    Instance<T>* inst = instance_of<T>(obj.get());
    new (&inst->value) T(std::forward<V>(value));  // if this throws, obj goes unmade
    new (&inst->hold) HoldCount(0);
    inst->made = true;
    return obj.release();
}

template <class T>
void dealloc(PyObject* obj) {
    // Nothing can fail while an object is released, so deallocation needs no guard.
    static_assert(std::is_nothrow_destructible_v<T>);
    Instance<T>* inst = instance_of<T>(obj);
    if (inst->made) inst->value.~T();
    PyTypeObject* type = Py_TYPE(obj);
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

// A class's constructor slot and its text signature, which is the class documentation.
struct ConstructorDef {
    newfunc entry = nullptr;  // null: calling the class raises "No constructor defined"
    const char* doc = nullptr;
};

// What a class has besides its instance layout; arrays are null-terminated and live for the
// process.
struct ClassSpec {
    const char* name;  // the class name; the type is named "builtins.<name>"
    ConstructorDef constructor{};
    PyMethodDef* methods = nullptr;  // or null
    PyGetSetDef* getset = nullptr;   // or null
    reprfunc repr = nullptr;
    reprfunc str = nullptr;
    lenfunc len = nullptr;
    // A mapping's lookup, membership and iteration; equality (a class with it and without a
    // hash is unhashable); the buffer protocol.
    binaryfunc subscript = nullptr;
    objobjproc contains = nullptr;
    getiterfunc iter = nullptr;
    richcmpfunc richcompare = nullptr;
    getbufferproc getbuffer = nullptr;
};

PyTypeObject* make_class(const ClassSpec& spec, Py_ssize_t basicsize, destructor dealloc);

// Defines type_of<T>() for a class made once per process from the ClassSpec that follows, e.g.
// VORLET_DEFINE_CLASS(Span, {.name = "Span", .getset = span_getset}).
#define VORLET_DEFINE_CLASS(T, ...)                                                     \
    template <>                                                                         \
    PyTypeObject* type_of<T>() {                                                        \
        static PyTypeObject* type = nullptr;                                            \
        if (type == nullptr) {                                                          \
            type = make_class(ClassSpec __VA_ARGS__, sizeof(Instance<T>), &dealloc<T>); \
        }                                                                               \
        return type;                                                                    \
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

// A new list of n items; item(i) gives each as a new reference, or null with an error set.
template <class F>
PyObject* list_of(std::size_t n, F&& item) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(n)));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        PyObject* value = item(i);
        if (value == nullptr) return nullptr;  // the list releases the items made so far
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), value);
    }
    return list.release();
}

// ---- module registration --------------------------------------------------------------------

// Appends `name` to the module's __all__ (creating it when missing) and sets the attribute.
// Returns false with an exception set on failure (an empty `value` is a failure already set).
bool add_to_module(PyObject* module, const char* name, Ref value);
// Adds a class under its name, creating its type object on first use.
template <class T>
bool add_class(PyObject* module) {
    PyTypeObject* type = type_of<T>();
    if (type == nullptr) return false;
    return add_to_module(module, class_name(type), Ref::borrow(reinterpret_cast<PyObject*>(type)));
}
// Adds a module function built with PyCMethod_New; `def` must live for the process.
bool add_function(PyObject* module, PyMethodDef* def);

}  // namespace vorlet::py
