/* What one call of a native static method costs at least, for bench_parse_line.py: the same
 * call convention and instance layout as Vorlet.parse, with nothing inside. Built by that
 * script into a temporary directory; not part of the module.
 *
 *   Probe.empty(text)  a METH_FASTCALL | METH_KEYWORDS static method returning a cached object
 *   Probe.read(text)   the same, also reading the str's kind, data and length
 *   Probe.alloc(text)  the same, also allocating and returning a new Blank (freed by tp_free)
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

/* As large as a Vorlet instance: header, hold count, flag, a std::string and a std::vector. */
typedef struct {
    PyObject_HEAD Py_ssize_t hold;
    char made;
    char value[56];
} Blank;

static PyTypeObject* blank_type;

static void blank_dealloc(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    type->tp_free(obj);
    Py_DECREF(type);
}

static int one_str(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (PyVectorcall_NARGS(nargs) != 1 || kwnames != NULL || !PyUnicode_Check(args[0])) {
        PyErr_SetString(PyExc_TypeError, "one str");
        return 0;
    }
    return 1;
}

static PyObject* probe_empty(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    (void)self;
    if (!one_str(args, nargs, kwnames)) return NULL;
    return Py_NewRef(Py_None);
}

static volatile Py_ssize_t sink;

static PyObject* probe_read(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    (void)self;
    if (!one_str(args, nargs, kwnames)) return NULL;
    PyObject* s = args[0];
    sink = PyUnicode_KIND(s) + (Py_ssize_t)PyUnicode_DATA(s) + PyUnicode_GET_LENGTH(s);
    return Py_NewRef(Py_None);
}

static PyObject* probe_alloc(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    (void)self;
    if (!one_str(args, nargs, kwnames)) return NULL;
    Blank* b = (Blank*)blank_type->tp_alloc(blank_type, 0);
    if (b == NULL) return NULL;
    b->made = 1;
    return (PyObject*)b;
}

static PyMethodDef probe_methods[] = {
    {"empty", (PyCFunction)(void (*)(void))probe_empty, METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     NULL},
    {"read", (PyCFunction)(void (*)(void))probe_read, METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     NULL},
    {"alloc", (PyCFunction)(void (*)(void))probe_alloc, METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     NULL},
    {NULL, NULL, 0, NULL},
};

static PyType_Slot blank_slots[] = {{Py_tp_dealloc, (void*)blank_dealloc}, {0, NULL}};
static PyType_Spec blank_spec = {"call_floor.Blank", sizeof(Blank), 0, Py_TPFLAGS_DEFAULT,
                                 blank_slots};
static PyType_Slot probe_slots[] = {{Py_tp_methods, probe_methods}, {0, NULL}};
static PyType_Spec probe_spec = {"call_floor.Probe", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                                 probe_slots};

static struct PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "call_floor", NULL, -1, NULL};

PyMODINIT_FUNC PyInit_call_floor(void) {
    PyObject* m = PyModule_Create(&module_def);
    if (m == NULL) return NULL;
    blank_type = (PyTypeObject*)PyType_FromSpec(&blank_spec);
    PyObject* probe = PyType_FromSpec(&probe_spec);
    if (blank_type == NULL || probe == NULL || PyModule_AddObject(m, "Probe", probe) < 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
