#pragma once
// Bounded lookups of the chat page's landmarks below the main window's
// root: the search popup, its result list, the chat input, the chat list's
// selection and the open chat's title. Each single lookup waits at most
// LANDMARK_LOOKUP_LIMIT; a lookup that fails only moves on to the next
// landmark of its list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uia.h"

namespace vexel {

inline constexpr double LANDMARK_LOOKUP_LIMIT = 0.5;

// The search popup (a Window), by class name in order, then by its
// AutomationId, in one search; empty when none is there within `limit`
// seconds (0: one look).
uia::Element find_search_popup(const uia::Element& root, double limit = LANDMARK_LOOKUP_LIMIT);

// The popup's result list (a List), by AutomationId in order, else the
// popup's first direct child that is a List, in one search; empty when none.
uia::Element find_search_result_list(const uia::Element& popup);

// The input box of the chat shown in the main window: by AutomationId, then
// by input class in the lower half of the window, then the lowest Edit
// among the root's direct children; empty when none.
uia::Element find_chat_input(const uia::Element& root);

// What one batched read of the chat list's rows shows of their selection.
struct ChatListSelection {
  // Some row offers a selection state (SelectionItem). A client without
  // patterns offers none: then nothing here tells which chat is open.
  bool readable = false;
  // The selected row's AutomationId and RuntimeId; empty when none is.
  std::string selected_id;
  std::vector<int> selected_runtime_id;

  bool has_selected() const { return !selected_runtime_id.empty(); }
  // Takes in one row from a read with its AutomationId, RuntimeId and IsSelected.
  void add_row(const uia::Element& row);
};

// One read of the list's rows with their selection state; a list that
// cannot be read shows none.
ChatListSelection read_chat_list_selection(const uia::Element& list);

// What the main window shows of the open chat, read at once.
struct ShownChat {
  // The chat list ("session_list"); empty when none is shown.
  uia::Element list;
  ChatListSelection selection;
  // The open chat's title (landmarks::CHAT_TITLE), trimmed.
  std::optional<std::string> title;
};

// The chat list's selection and the open chat's title, from one batched
// read of the window, as they are now (no waiting).
ShownChat read_shown_chat(const uia::Element& root);

// The open chat's name as its title shows it (landmarks::CHAT_TITLE, above
// its messages), trimmed; absent when no title is found within
// LANDMARK_LOOKUP_LIMIT. Where the chat list offers no selection state,
// this is what tells which chat is open.
std::optional<std::string> read_open_chat_title(const uia::Element& root);

// The chat's name in a row's AutomationId ("session_item_" + name); absent
// for other ids.
std::optional<std::string_view> chat_of_row_id(std::string_view automation_id);

// Whether `chat` (a chat's name, as its row's AutomationId or its title
// gives it) is the chat a search result opens: the target, the result's
// text, or what follows "search_item_" in the result's AutomationId.
bool is_chat_of_result(std::string_view chat, std::string_view target, std::string_view result_name,
                       std::string_view result_auto_id);

}  // namespace vexel
