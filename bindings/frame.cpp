/*
 * Builds Python heap types from ClassSpec tables, registers classes and functions in a module,
 * raises the internal error, and counts the holds that keep shared and exclusive use of one
 * instance apart. make_class turns a spec into a slot list, has the interpreter create the type
 * and then reorders its dictionary. add_function makes a function object and hands it to
 * add_to_module, which consumes it. A Hold changes an instance's counter when it acquires and
 * undoes that change once on release.
 */
#include "frame.h"

#include <string>
#include <vector>

namespace vorlet::py {
namespace {

constexpr const char* kInternalErrorDoc =
    "Marks an internal failure of vorlet: a broken invariant, never a consequence of the\n"
    "input. Like SystemExit it derives from BaseException, so that it normally ends the\n"
    "program instead of being caught by `except Exception`.";

// The type is made on the first call and kept for the process; callers get a borrowed pointer.
// After a failed creation the static stays null, so the next call tries again.
PyObject* internal_error_type() {
    static PyObject* type = nullptr;
    if (type == nullptr) {
        type = PyErr_NewExceptionWithDoc("vorlet.InternalError", kInternalErrorDoc,
                                         PyExc_BaseException, nullptr);
    }
    return type;
}

// Fills the tp_new slot of classes without a constructor. Left empty, the slot would be inherited
// from object, and calling the class would yield an instance whose C++ value was never
// constructed.
PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* name = PyType_GetName(type);
    if (name == nullptr) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "No constructor defined for <unknown>");
        return nullptr;
    }
    PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name);
    Py_DECREF(name);
    return nullptr;
}

// Moves `name` to the end of the class dictionary, which is the order Python lists members in.
bool move_to_end(PyObject* dict, const char* name) {
    PyObject* value = PyDict_GetItemString(dict, name);  // borrowed
    // A missing name counts as success, so one fixed list of special names fits classes that
    // define only some of them.
    if (value == nullptr) return true;
    // The dictionary may own the only reference, and deleting the entry would then free the value
    // before it is inserted again.
    Py_INCREF(value);
    const bool ok =
        PyDict_DelItemString(dict, name) == 0 && PyDict_SetItemString(dict, name, value) == 0;
    Py_DECREF(value);
    return ok;
}

// The interpreter adds special methods first, then methods, then getters; a class lists its
// attributes first, then its methods, then its special methods.
bool order_members(PyTypeObject* type, const ClassSpec& spec) {
    PyObject* dict = type->tp_dict;
    // Each move appends, so the order of the loops is the final order: [__repr__, f, a] with
    // getter a and method f becomes [__repr__, a, f], then [a, f, __repr__].
    for (PyGetSetDef* g = spec.getset; g && g->name; ++g) {
        if (!move_to_end(dict, g->name)) return false;
    }
    for (PyMethodDef* m = spec.methods; m && m->ml_name; ++m) {
        if (!move_to_end(dict, m->ml_name)) return false;
    }
    for (const char* special : {"__new__", "__repr__", "__str__", "__len__"}) {
        if (!move_to_end(dict, special)) return false;
    }
    // The dictionary was changed behind the type's back, so its cached attribute lookups must be
    // invalidated.
    PyType_Modified(type);
    return true;
}

}  // namespace

void raise_internal_error(const char* message) {
    PyObject* type = internal_error_type();
    if (type == nullptr) return;  // its creation failed and set an error
    PyErr_SetString(type, message && *message ? message : "internal error in vorlet");
}

// A failed exchange reloads `seen`, so the loop tests again for an exclusive holder before it
// retries. With two sharers the count goes from 2 to 3.
bool Hold::acquire_shared(HoldCount& count) {
    Py_ssize_t seen = count.load(std::memory_order_relaxed);
    do {
        if (seen < 0) {
            PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
            return false;
        }
    } while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire));
    count_ = &count;
    exclusive_ = false;
    return true;
}

bool Hold::acquire_exclusive(HoldCount& count) {
    Py_ssize_t expected = 0;
    // Only 0 becomes -1; a count of 1 or -1 is refused. The strong form matters because there is
    // no retry, and a spurious failure would be reported as a borrow.
    if (!count.compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return false;
    }
    count_ = &count;
    exclusive_ = true;
    return true;
}

void Hold::release() {
    // count_ is set only after a successful acquire, so a refused or unused Hold leaves the
    // counter alone.
    if (count_ == nullptr) return;
    if (exclusive_) {
        // No acquire succeeds while the count is -1, so a plain store is enough. Sharers must
        // subtract, since others may remain: 3 becomes 2.
        count_->store(0, std::memory_order_release);
    } else {
        count_->fetch_sub(1, std::memory_order_release);
    }
    count_ = nullptr;
}

PyTypeObject* make_class(const ClassSpec& spec) {
    // The part before the last dot becomes __module__, and Python leaves "builtins" out when it
    // prints a class.
    const std::string name = std::string("builtins.") + spec.name;
    std::vector<PyType_Slot> slots;
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)});
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.constructor ? spec.constructor
                                                                         : &no_constructor)});
    if (spec.doc && *spec.doc) slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
    // Optional slots are added only when set, because PyType_FromSpec does not accept null
    // function slots.
    if (spec.methods) slots.push_back({Py_tp_methods, spec.methods});
    if (spec.getset) slots.push_back({Py_tp_getset, spec.getset});
    if (spec.repr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.repr)});
    if (spec.str) slots.push_back({Py_tp_str, reinterpret_cast<void*>(spec.str)});
    if (spec.len) slots.push_back({Py_sq_length, reinterpret_cast<void*>(spec.len)});
    slots.push_back({0, nullptr});
    // The flags omit Py_TPFLAGS_BASETYPE, so Python code cannot subclass these types; Held::take
    // compares types exactly.
    PyType_Spec type_spec{name.c_str(), static_cast<int>(spec.basicsize), 0, Py_TPFLAGS_DEFAULT,
                          slots.data()};
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
    if (type != nullptr && !order_members(type, spec)) Py_CLEAR(type);
    return type;
}

bool add_to_module(PyObject* module, const char* name, PyObject* value) {
    // Null is accepted so that a creation call's result can be passed straight in; its exception
    // is then already set.
    if (value == nullptr) return false;
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        // Only a missing __all__ is made good; other lookup errors are passed on.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            Py_DECREF(value);
            return false;
        }
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_XDECREF(all);
            Py_DECREF(value);
            return false;
        }
    }
    PyObject* key = PyUnicode_FromString(name);
    const bool ok =
        key != nullptr && PyList_Append(all, key) == 0 && PyObject_SetAttr(module, key, value) == 0;
    Py_XDECREF(key);
    Py_DECREF(all);
    Py_DECREF(value);
    return ok;
}

bool add_function(PyObject* module, PyMethodDef* def) {
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return false;
    PyObject* function = PyCMethod_New(def, module, module_name, nullptr);
    Py_DECREF(module_name);
    if (function == nullptr) return false;
    PyObject* name = PyObject_GetAttrString(function, "__name__");
    if (name == nullptr) {
        Py_DECREF(function);
        return false;
    }
    const char* text = PyUnicode_AsUTF8(name);
    // `text` points into `name`, which therefore stays alive until after this call.
    const bool ok = text != nullptr && add_to_module(module, text, function);
    // add_to_module releases the function even when it fails, so it is released here only if that
    // call was never made.
    if (text == nullptr) Py_DECREF(function);
    Py_DECREF(name);
    return ok;
}

}  // namespace vorlet::py
