#include "frame/frame.h"

#include <cstring>
#include <string>
#include <vector>

#include "vorlet/vorlet_messages.h"

namespace vorlet::py {
namespace {

PyObject* internal_error_type() {
    static PyObject* type = nullptr;
    if (type == nullptr) {
        type = PyErr_NewExceptionWithDoc(msg::kInternalErrorName, msg::kInternalErrorDoc,
                                         PyExc_BaseException, nullptr);
    }
    return type;
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
    const Ref name = Ref::steal(PyType_GetName(type));
    const char* text = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        text = msg::kUnknownClass;
    }
    PyErr_Format(PyExc_TypeError, msg::kNoConstructor, text);
    return nullptr;
}

// Moves `name` to the end of the class dictionary, which is the order Python lists members in.
bool move_to_end(PyObject* dict, const char* name) {
    PyObject* found = nullptr;
    const int present = PyDict_GetItemStringRef(dict, name, &found);
    const Ref value = Ref::steal(found);
    if (present <= 0) return present == 0;
    return PyDict_DelItemString(dict, name) == 0 &&
           PyDict_SetItemString(dict, name, value.get()) == 0;
}

// The interpreter adds special methods first, then methods, then getters; a class lists its
// attributes first, then its methods, then its special methods.
bool order_members(PyTypeObject* type, const ClassSpec& spec) {
    PyObject* dict = type->tp_dict;
    for (PyGetSetDef* g = spec.getset; g && g->name; ++g) {
        if (!move_to_end(dict, g->name)) return false;
    }
    for (PyMethodDef* m = spec.methods; m && m->ml_name; ++m) {
        if (!move_to_end(dict, m->ml_name)) return false;
    }
    for (const char* special : {"__new__", "__repr__", "__str__", "__len__", "__getitem__",
                                "__contains__", "__iter__", "__eq__", "__ne__"}) {
        if (!move_to_end(dict, special)) return false;
    }
    PyType_Modified(type);
    return true;
}

}  // namespace

void raise_internal_error(const char* message) {
    PyObject* type = internal_error_type();
    if (type == nullptr) return;  // its creation failed and set an error
    PyErr_SetString(type, message && *message ? message : msg::kInternalError);
}

const char* class_name(PyTypeObject* type) {
    return std::strrchr(type->tp_name, '.') + 1;
}

bool Hold::acquire_shared(HoldCount& count) {
    Py_ssize_t seen = count.load(std::memory_order_relaxed);
    do {
        if (seen < 0) {
            PyErr_SetString(PyExc_RuntimeError, msg::kSharedHoldRefused);
            return false;
        }
    } while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire));
    count_ = &count;
    exclusive_ = false;
    return true;
}

bool Hold::acquire_exclusive(HoldCount& count) {
    Py_ssize_t expected = 0;
    if (!count.compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
        PyErr_SetString(PyExc_RuntimeError, msg::kExclusiveHoldRefused);
        return false;
    }
    count_ = &count;
    exclusive_ = true;
    return true;
}

void Hold::release() {
    if (count_ == nullptr) return;
    if (exclusive_) {
        count_->store(0, std::memory_order_release);
    } else {
        count_->fetch_sub(1, std::memory_order_release);
    }
    count_ = nullptr;
}

PyTypeObject* make_class(const ClassSpec& spec, Py_ssize_t basicsize, destructor dealloc) {
    const std::string name = std::string("builtins.") + spec.name;
    std::vector<PyType_Slot> slots;
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
    const ConstructorDef& made_by = spec.constructor;
    slots.push_back(
        {Py_tp_new, reinterpret_cast<void*>(made_by.entry ? made_by.entry : &no_constructor)});
    if (made_by.doc && *made_by.doc) slots.push_back({Py_tp_doc, const_cast<char*>(made_by.doc)});
    if (spec.methods) slots.push_back({Py_tp_methods, spec.methods});
    if (spec.getset) slots.push_back({Py_tp_getset, spec.getset});
    if (spec.repr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.repr)});
    if (spec.str) slots.push_back({Py_tp_str, reinterpret_cast<void*>(spec.str)});
    if (spec.len) slots.push_back({Py_sq_length, reinterpret_cast<void*>(spec.len)});
    if (spec.subscript) {
        slots.push_back({Py_mp_subscript, reinterpret_cast<void*>(spec.subscript)});
    }
    if (spec.contains) slots.push_back({Py_sq_contains, reinterpret_cast<void*>(spec.contains)});
    if (spec.iter) slots.push_back({Py_tp_iter, reinterpret_cast<void*>(spec.iter)});
    if (spec.richcompare) {
        slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(spec.richcompare)});
    }
    if (spec.getbuffer) {
        slots.push_back({Py_bf_getbuffer, reinterpret_cast<void*>(spec.getbuffer)});
    }
    slots.push_back({0, nullptr});
    PyType_Spec type_spec{name.c_str(), static_cast<int>(basicsize), 0, Py_TPFLAGS_DEFAULT,
                          slots.data()};
    Ref type = Ref::steal(PyType_FromSpec(&type_spec));
    if (!type || !order_members(reinterpret_cast<PyTypeObject*>(type.get()), spec)) {
        return nullptr;
    }
    return reinterpret_cast<PyTypeObject*>(type.release());
}

bool add_to_module(PyObject* module, const char* name, Ref value) {
    if (!value) return false;
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        all = Ref::steal(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
    }
    const Ref key = Ref::steal(PyUnicode_FromString(name));
    return key && PyList_Append(all.get(), key.get()) == 0 &&
           PyObject_SetAttr(module, key.get(), value.get()) == 0;
}

bool add_function(PyObject* module, PyMethodDef* def) {
    const Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return false;
    Ref function = Ref::steal(PyCMethod_New(def, module, module_name.get(), nullptr));
    if (!function) return false;
    const Ref name = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
    const char* text = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
    return text != nullptr && add_to_module(module, text, std::move(function));
}

}  // namespace vorlet::py
