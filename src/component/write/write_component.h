// The writers of a component: JSON, SNBT, network NBT and a Data tree, for a given release.
// One lowering decides, for that release, every member and its type (component/
// write_lowering.h); each form is a sink of the events it makes (component/write_sinks.h).
//
// Output is compact and deterministic: members in one order (component/write_members.h), no
// spaces. A release gets what it reads:
//   colours   "#RRGGBB" from 1.16; older, the nearest named colour (Euclidean distance in RGB,
//             ties to the lower code)
//   font      from 1.16; shadow_color (an ARGB int) from 1.21.4
//   events    clickEvent/hoverEvent with value (hover contents from 1.16) before 1.21.5,
//             click_event/hover_event with named fields from 1.21.5; show_dialog and custom
//             from 1.21.6; only valid events are written (an unknown action is written back
//             as read where the release ignores it, before 1.20.3, and left out after)
//   1.20.3 on a text component without style, children or kept members as a bare string,
//             "with" holding the plain values its arguments stood for
//   objects   from 1.21.9; older, a text component of the object's stand-in ("[sprite]",
//             "[name head]") with the object's style and children
// Kept data (unknown members, payloads, dialogs, item components, profiles) is written as read;
// JSON numbers keep their literal text in JSON and become NBT numbers as the game converts them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "component/component.h"
#include "component/data.h"
#include "component/version.h"

namespace vorlet::component {

// The shape of a value tree: JSON's (booleans, numbers, lists, null) or NBT's (booleans as
// bytes, typed numbers, int arrays, the elements of mixed lists wrapped as {"": x}, no null).
enum class Form : std::uint8_t { json, nbt };

// Why a writer could not write: a release that does not read the form, or NBT's limits.
struct WriteError {
    std::string message;
    friend bool operator==(const WriteError&, const WriteError&) = default;
};
// The text or bytes written, or why not.
using Written = std::variant<std::string, WriteError>;

// Compact JSON (UTF-8). append_json writes after what `out` holds, for callers that keep a
// buffer from one call to the next.
std::string to_json(const Component& c, Version v);
void append_json(const Component& c, Version v, std::string& out);

// SNBT, the text of the NBT tree to_nbt writes. Fails only where NBT would: nesting deeper than
// nbt::max_depth.
Written to_snbt(const Component& c, Version v);

// Network NBT: the root's type byte and payload, no root name, big-endian, strings in modified
// UTF-8. Fails for releases before 1.20.3 (which read components as JSON), for strings longer
// than 65535 bytes of modified UTF-8 and for nesting deeper than nbt::max_depth.
Written to_nbt(const Component& c, Version v);

// The value tree of the component in the given shape, as the bindings turn it into objects.
Data to_data(const Component& c, Version v, Form form = Form::json);

// Kept data on its own, as the component writers write it.
std::string data_to_json(const Data& d);
void append_data_json(const Data& d, std::string& out);
// Fails for a null (SNBT has none), and where NBT would.
Written data_to_snbt(const Data& d);
// A null is the end tag.
Written data_to_nbt(const Data& d);

}  // namespace vorlet::component
