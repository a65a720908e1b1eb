// Initialisation of vorlet_ext. It imports vorlet first: that registers vorlet's classes, whose
// type objects both modules share through the library, and applies its one-interpreter rule.
#include "ext/areas.h"
#include "frame/frame.h"

#ifndef VORLET_VERSION
#error "the build defines VORLET_VERSION, the distribution's version"
#endif

namespace vorlet::py {
namespace {

constexpr const char* kDoc =
    "Chat text as the game shows it: translations, keybinds, the '&' and hex forms of legacy\n"
    "text, NBT, SNBT and decoded objects; and writers for legacy text, HTML, terminals and\n"
    "MiniMessage; and pictures as the game draws them. It takes and returns vorlet's own\n"
    "objects (vorlet.Vorlet, vorlet.FontSystem).";

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "vorlet_ext", kDoc, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyObject* module_object = nullptr;

// The areas in the order their names appear in __all__.
bool module_body(PyObject* m) {
    return register_reading(m) && register_writing(m) && register_objects(m) &&
           register_pictures(m) && register_components(m) && register_front_door(m) &&
           register_columns(m);
}

PyObject* init() {
    const Ref vorlet = Ref::steal(PyImport_ImportModule("vorlet"));
    if (!vorlet) return nullptr;
    if (module_object != nullptr) return Py_NewRef(module_object);
    Ref m = Ref::steal(PyModule_Create(&module_def));
    if (!m || PyModule_AddStringConstant(m.get(), "__version__", VORLET_VERSION) < 0 ||
        !module_body(m.get())) {
        return nullptr;
    }
    module_object = m.release();
    return Py_NewRef(module_object);
}

}  // namespace
}  // namespace vorlet::py

PyMODINIT_FUNC PyInit_vorlet_ext(void) {
    return vorlet::py::guard([] { return vorlet::py::init(); });
}
