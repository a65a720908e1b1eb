// What the files of vorlet_ext.Component share: its class, the wrapping of a node, the
// conversion of kept data to plain Python objects, and the method-table entries that the files
// beside component_class.cpp add to the class.
#pragma once

#include <memory>
#include <vector>

#include "component/component.h"
#include "frame/frame.h"

namespace vorlet::py {

template <>
PyTypeObject* type_of<component::Ptr>();

// A new Component owning `node`; null with an exception set.
PyObject* wrap_component(component::Ptr node);

// Data as plain Python objects: numbers as int or float, the arrays as lists of ints,
// compounds as dicts (a repeated key keeps its last value).
PyObject* data_to_python(const component::Data& d);

// The readers (from_json, from_nbt, from_snbt, from_legacy) and resolve, plain_text.
void add_reading_methods(std::vector<PyMethodDef>& methods);
// The writers: to_json, to_nbt, to_snbt, to_object and to_legacy.
void add_writing_methods(std::vector<PyMethodDef>& methods);
// to_html and to_ansi of a Component, in the place of the module's own, which they pass a
// Vorlet on to; after register_writing.
bool register_component_writers(PyObject* module);

}  // namespace vorlet::py
