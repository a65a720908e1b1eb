// A component for a page: what resolve shows, with the events a page can carry.
#pragma once

#include <string>
#include <variant>

#include "component/component.h"
#include "read/game_reading.h"

namespace vorlet::component {

// An HTML fragment of what the component shows: vorlet::to_html's spans, and around the spans
// of one set of events an element carrying them: <a href rel="nofollow noopener noreferrer">
// for an open_url the game would open (http or https), else a <span>, with the plain text of a
// show_text hover as its title and the insertion and a copy_to_clipboard's text as the
// data-insertion and data-copy-to-clipboard attributes. Every attribute is escaped and holds no
// control characters but tab and newline. Without events, vorlet::to_html of the resolved
// spans. Fails as resolve does.
std::variant<std::string, ReadError> to_html(const Component& c, bool classes,
                                             const ReadOptions& options = {});

}  // namespace vorlet::component
