// The Python side of rendering and its registration step.
#include "classes.h"

namespace vorlet::py {

bool register_rendering(PyObject*) {
    return true;
}

}  // namespace vorlet::py
