// What the page and terminal writers of a component start from: the spans that resolve gives,
// cut where the events they are drawn with change.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "component/component.h"
#include "read/game_reading.h"

namespace vorlet::component::detail {

// A stretch of what a component shows, drawn with one set of events (null where none is set).
// The events point into the component the runs were made from.
struct EventRun {
    Vorlet spans;
    const ClickEvent* click = nullptr;
    const HoverEvent* hover = nullptr;
    const std::string* insertion = nullptr;

    // The URL of an open_url click, or null.
    const std::string* url() const {
        return click && click->action == ClickEvent::Action::open_url ? &click->value : nullptr;
    }
};

// The spans of resolve(c, options), in runs. Events inherit as the look does: the innermost
// component that sets one gives it, to its children and to its arguments wherever the pattern
// shows them. One run without events when no component sets any, or when the text holds the
// noncharacters U+FDD0..U+FDEF, which mark the components while the runs are found. Fails as
// resolve does.
std::variant<std::vector<EventRun>, ReadError> event_runs(const Component& c,
                                                          const ReadOptions& options);

}  // namespace vorlet::component::detail
