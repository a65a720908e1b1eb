// The areas of vorlet_ext. Each adds its classes and functions to the module; false with an
// exception set on failure.
#pragma once

#include "frame/frame.h"

namespace vorlet::py {

// Language, read_json, read_legacy.
bool register_reading(PyObject* module);
// to_legacy, to_html, STYLESHEET, to_ansi, to_minimessage, read_minimessage.
bool register_writing(PyObject* module);
// read_nbt, read_snbt, read_component.
bool register_objects(PyObject* module);
// Picture, measure, render.
bool register_pictures(PyObject* module);
// Component, ClickEvent, HoverEvent.
bool register_components(PyObject* module);
// read, read_status, Status, Players: after the readers they pass values on to.
bool register_front_door(PyObject* module);
// ArrowColumn and the column functions; Language's pickling.
bool register_columns(PyObject* module);

}  // namespace vorlet::py
