// The module's classes and functions as the registration step sees them.
#pragma once

#include <optional>
#include <string>

#include "frame/frame.h"
#include "glyphs/font_system.h"
#include "model/color.h"
#include "model/text.h"

namespace vorlet::py {

using SpanBuilderSlot = std::optional<SpanBuilder>;  // emptied by the first call on it
struct LayoutOptions;                                // the rendering unit's own values
struct RenderResult;

// The eight classes, each made by the unit that defines its members.
template <>
PyTypeObject* type_of<Vorlet>();
template <>
PyTypeObject* type_of<SpanBuilderSlot>();
template <>
PyTypeObject* type_of<Span>();
template <>
PyTypeObject* type_of<TextColor>();
template <>
PyTypeObject* type_of<Style>();
template <>
PyTypeObject* type_of<FontSystem>();
template <>
PyTypeObject* type_of<LayoutOptions>();
template <>
PyTypeObject* type_of<RenderResult>();

// Representations shared by Color, Style and Span.
std::string repr_of(const TextColor& c);
std::string repr_of(const Style& s);

extern PyMethodDef strip_codes_def;
extern PyMethodDef count_visible_chars_def;
extern PyMethodDef named_colors_def;

// Adds FontSystem, LayoutOptions, RenderResult and render, in this order.
bool register_rendering(PyObject* module);

}  // namespace vorlet::py
