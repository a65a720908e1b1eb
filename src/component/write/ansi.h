// A component for a terminal: what resolve shows, with the links a terminal can carry.
#pragma once

#include <string>
#include <variant>

#include "component/component.h"
#include "read/game_reading.h"
#include "write/writers.h"

namespace vorlet::component {

// Terminal text of what the component shows, as vorlet::to_ansi writes it; with `links`, the
// spans under an open_url inside an OSC 8 hyperlink to it, the URL stripped of control
// characters. Fails as resolve does.
std::variant<std::string, ReadError> to_ansi(const Component& c, AnsiColors colors, bool links,
                                             const ReadOptions& options = {});

}  // namespace vorlet::component
