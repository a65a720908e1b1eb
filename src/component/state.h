// A component's whole state as bytes, and back: every field of every node, kept data and the
// literals of bare values included, so that a copy made through it (a pickle) equals the
// original. The bytes are this build's own: versioned, checked on the way back in, and not an
// interchange format.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "component/component.h"

namespace vorlet::component {

std::string save_state(const Ptr& root);

// Why bytes are not a state: they are cut off, malformed, or from another format version.
struct StateError {};

std::variant<Ptr, StateError> load_state(std::string_view bytes);

}  // namespace vorlet::component
