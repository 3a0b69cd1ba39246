#include "agent/commands/session_row.h"

#include <unordered_map>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/features/chat/chat_lookups.h"

namespace agent {

namespace {

uia::Locator session_list_locator(const uia::Element& root) {
  uia::Conditions conditions;
  conditions.control_type = uia::ControlType::List;
  conditions.automation_id = std::string(SESSION_LIST_AUTOMATION_ID);
  return uia::Locator(root, std::move(conditions));
}

// A read that fails counts as not selected; a row without the pattern has
// no state to read.
bool reads_as_selected(const std::optional<uia::SelectionItemPattern>& pattern) {
  if (!pattern) return false;
  try {
    return pattern->is_selected();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string row_event_key(const std::string& automation_id, long long occurrence, long long generation) {
  return automation_id + ":" + std::to_string(occurrence) + ":" + std::to_string(generation);
}

uia::Element find_session_list(const uia::Element& root, double limit) {
  uia::Locator locator = session_list_locator(root);
  return locator.exists(limit) ? locator.element() : uia::Element();
}

uia::Element require_session_list(const uia::Element& root) {
  return session_list_locator(root).element();
}

std::vector<SessionRowRef> list_session_rows(const uia::Element& session_list) {
  std::vector<SessionRowRef> rows;
  std::unordered_map<std::string, long long> seen;
  for (uia::Element& child : session_list.children(uia::kAutomationId | uia::kName)) {
    std::string automation_id = child.automation_id();
    if (automation_id.compare(0, SESSION_ITEM_PREFIX.size(), SESSION_ITEM_PREFIX) != 0) continue;
    const long long occurrence = seen[automation_id]++;
    rows.push_back({std::move(child), std::move(automation_id), occurrence});
  }
  return rows;
}

std::string session_row_name(std::string_view automation_id) {
  if (automation_id.substr(0, SESSION_ITEM_PREFIX.size()) == SESSION_ITEM_PREFIX) {
    automation_id.remove_prefix(SESSION_ITEM_PREFIX.size());
  }
  return text::trim(automation_id);
}

uia::Element find_session_row(const uia::Element& session_list, const std::string& automation_id,
                              long long occurrence, double exists_limit) {
  std::vector<uia::Element> carrying;
  for (uia::Element& child : session_list.children(uia::kAutomationId)) {
    if (child.automation_id() == automation_id) carrying.push_back(child.live());
  }
  if (occurrence >= 0 && occurrence < static_cast<long long>(carrying.size())) {
    return carrying[static_cast<std::size_t>(occurrence)];
  }
  uia::Conditions conditions;
  conditions.control_type = uia::ControlType::ListItem;
  conditions.automation_id = automation_id;
  uia::Locator locator(session_list, std::move(conditions));
  return locator.exists(exists_limit) ? locator.element() : uia::Element();
}

bool row_reads_as_selected(const uia::Element& row) {
  try {
    return reads_as_selected(row.selection_item());
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> unverifiable_row_selection(const uia::Element& list, const uia::Element& row) {
  try {
    if (row.selection_item()) return std::nullopt;
    const std::string name = session_row_name(row.automation_id());
    long long named = 0;
    for (const SessionRowRef& other : list_session_rows(list)) {
      if (session_row_name(other.automation_id) == name) ++named;
    }
    if (named > 1) {
      return std::to_string(named) + " chat rows are named '" + name +
             "' and WeChat shows no selection state to tell them apart";
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

bool request_row_selection(const uia::Element& row) {
  const auto pattern = row.selection_item();
  if (reads_as_selected(pattern)) return false;
  // Where the client cannot set the focus, the click gives it; a click for
  // the focus and this one would make a double click, which opens the
  // chat in a window of its own.
  row.set_focus_if_supported();
  row.click(true);
  platform::clock().sleep(ROW_CLICK_TO_SELECT_SECONDS);
  if (pattern) {
    try {
      pattern->select();
    } catch (const std::exception&) {
      // The click may already have selected it; the check that follows decides.
    }
  }
  return true;
}

RowSelection verify_row_selection(const uia::Element& root, const uia::Element& list, const uia::Element& row,
                                  double settle_seconds) {
  platform::clock().sleep(settle_seconds);
  RowSelection state;
  try {
    if (const auto pattern = row.selection_item()) {
      state.selected = pattern->is_selected();
      return state;
    }
    // No selection state: the open chat's title names the row's chat, which
    // tells the row apart only when no other row carries that name.
    if (auto why = unverifiable_row_selection(list, row)) {
      state.unreadable = std::move(why);
      return state;
    }
    const std::optional<std::string> title = vexel::read_open_chat_title(root);
    if (!title) {
      state.unreadable = "the row offers no selection state and the open chat's title was not found";
      return state;
    }
    state.selected = *title == session_row_name(row.automation_id());
  } catch (const std::exception& e) {
    state.unreadable = e.what();
  }
  return state;
}

}  // namespace agent
