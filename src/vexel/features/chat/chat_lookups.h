#pragma once
// Bounded lookups of the chat page's landmarks below the main window's
// root: the search popup, its result list and the chat input. Each single
// lookup waits at most LANDMARK_LOOKUP_LIMIT; a lookup that fails only moves
// on to the next landmark of its list.
#include <string_view>

#include "platform/uia.h"

namespace vexel {

inline constexpr double LANDMARK_LOOKUP_LIMIT = 0.5;

// The search popup (a Window), by class name in order, then by its
// AutomationId; empty when none is there.
uia::Element find_search_popup(const uia::Element& root);

// The popup's result list (a List), by AutomationId in order, else the
// popup's first direct child that is a List; empty when none.
uia::Element find_search_result_list(const uia::Element& popup);

// The input box of the chat shown in the main window: by AutomationId, then
// by input class in the lower half of the window, then the lowest Edit
// among the root's direct children; empty when none.
uia::Element find_chat_input(const uia::Element& root);

// The selected row of the chat list ("session_list"); empty when there is
// none or it cannot be read.
uia::Element find_selected_chat_row(const uia::Element& root);

// Whether a chat-list row belongs to the chat a search result opens: its
// AutomationId is "session_item_" and the target, the result's text, or
// what follows "search_item_" in the result's AutomationId.
bool is_chat_row_of(const uia::Element& row, std::string_view target, std::string_view result_name,
                    std::string_view result_auto_id);

}  // namespace vexel
