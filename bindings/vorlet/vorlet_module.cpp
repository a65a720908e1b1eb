// Module initialisation: one module object per process, refused in a second interpreter.
#include <atomic>
#include <cstdint>

#include "frame/classes.h"
#include "vorlet/vorlet_messages.h"

namespace vorlet::py {
namespace {

// Builds the module once and hands the same object to later imports. PyInit_vorlet runs init
// inside guard; init claims the process for the calling interpreter, then returns the kept module
// or fills a new one through module_body.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "vorlet", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr std::int64_t kNoInterpreter = -1;
std::atomic<std::int64_t> first_interpreter{kNoInterpreter};
PyObject* module_object = nullptr;

bool module_body(PyObject* m) {
    return add_class<Vorlet>(m) && add_class<SpanBuilderSlot>(m) && add_class<Span>(m) &&
           add_class<TextColor>(m) && add_class<Style>(m) && add_function(m, &strip_codes_def) &&
           add_function(m, &count_visible_chars_def) && add_function(m, &named_colors_def) &&
           register_rendering(m);
}

PyObject* init() {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) return nullptr;
    std::int64_t expected = kNoInterpreter;
    // A failed exchange puts the stored id into expected. If interpreter 0 came first, a repeated
    // import there sees 0 and goes on, while interpreter 1 sees 0 and is refused.
    if (!first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError, msg::kSubInterpreter);
        return nullptr;
    }
    if (module_object != nullptr) return Py_NewRef(module_object);
    Ref m = Ref::steal(PyModule_Create(&module_def));
    if (!m || !module_body(m.get())) return nullptr;
    // Kept only after module_body succeeded, so a failed import can be tried again.
    module_object = m.release();
    return Py_NewRef(module_object);
}

}  // namespace
}  // namespace vorlet::py

PyMODINIT_FUNC PyInit_vorlet(void) {
    return vorlet::py::guard([] { return vorlet::py::init(); });
}
