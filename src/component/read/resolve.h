// What the game shows of a component: its spans, by the rules of the game's walk
// (read/game_reading.h), so that resolving a component read from any source gives the spans
// that the flat reader of that source gives.
#pragma once

#include <variant>

#include "component/component.h"
#include "read/game_reading.h"

namespace vorlet::component {

// Looks inherit down the tree; every piece of text is read for "§" codes on its own, in its
// component's look; translations come from the language, else the fallback, else the key, with
// the arguments in their own looks; keybinds from the keybinds, else the name translated;
// scores show their old value, selectors their pattern, nbt contents their path; objects
// show no text. Arguments visited more than once are charged against repeat_budget of the
// root's source_size, as read_tree charges them, and fail with budget_message past it.
std::variant<Vorlet, ReadError> resolve(const Component& root, const ReadOptions& options = {});

}  // namespace vorlet::component
