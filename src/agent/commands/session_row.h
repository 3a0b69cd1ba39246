#pragma once
// Rows of WeChat's chat list. A row is named by its automation id
// ("session_item_" + the chat's name) and its occurrence, its zero-based
// position among the rows that carry the same id: names can repeat, be
// empty or be emoji only, so the name alone does not tell two chats apart.
//
// The scans read the rows; the commands that act on one chat (a session
// send, the add-contact and friend-request flows) find a row by its
// identity and select it before they type anything.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uia.h"
#include "vexel/core/landmarks.h"

namespace agent {

inline constexpr std::string_view SESSION_LIST_AUTOMATION_ID = vexel::landmarks::SESSION_LIST.value();
inline constexpr std::string_view SESSION_ITEM_PREFIX = vexel::landmarks::SESSION_ITEM.value();
// Text in a row's Name that marks a greeting from someone who is not yet a
// friend ("the messages above are greetings").
inline constexpr std::string_view GREETING_MARKER = vexel::landmarks::GREETING_MARK.value();

// Time a session send gives the row to exist.
inline constexpr double SESSION_ROW_EXISTS_SECONDS = 2.0;
// Pause between the click on a row and the Select through its pattern.
inline constexpr double ROW_CLICK_TO_SELECT_SECONDS = 0.3;

// One row of the chat list whose automation id has the session prefix.
struct SessionRowRef {
  uia::Element element;
  std::string automation_id;
  long long occurrence = 0;
};

// Identity of one reported occurrence of an event on a row:
// "<automation id>:<occurrence>:<generation>".
std::string row_event_key(const std::string& automation_id, long long occurrence, long long generation);

// The chat list below `root`, or an empty element when it does not appear
// within `limit` seconds.
uia::Element find_session_list(const uia::Element& root, double limit);

// The chat list below `root`, searched for as long as an untested lookup
// searches (uia::Locator::kUntestedSearchLimit); throws uia::ElementNotFound
// when there is none.
uia::Element require_session_list(const uia::Element& root);

// The direct children of the list whose automation id begins with
// "session_item_", in list order, with their occurrences. Other rows are
// skipped and do not count. One batched read: the rows' elements answer
// their Name as it was at this read.
std::vector<SessionRowRef> list_session_rows(const uia::Element& session_list);

// The automation id without its "session_item_" prefix, trimmed.
std::string session_row_name(std::string_view automation_id);

// The row carrying `automation_id` at `occurrence` among the list's direct
// children; when the occurrence is out of range, the first ListItem with
// that id found below the list. Empty when that does not exist within
// `exists_limit` seconds.
uia::Element find_session_row(const uia::Element& session_list, const std::string& automation_id,
                              long long occurrence, double exists_limit = SESSION_ROW_EXISTS_SECONDS);

// What the selection check read after the settle time.
struct RowSelection {
  bool selected = false;
  // Set when the state could not be read or told: the text of that failure.
  std::optional<std::string> unreadable;
};

// A row's selection is read through its SelectionItem pattern. A row
// without one (a UI Automation client without patterns) reads as selected
// when the open chat's title names its chat; that tells it apart from the
// other rows only when none of them carries the same name.

// Whether the row reads as selected through a selection state of its own;
// a row without one, or a read that fails, does not. For telling which of
// several rows is the open chat's: the title names the open chat even when
// its row has left the list, so it cannot tell that.
bool row_reads_as_selected(const uia::Element& row);

// Why the selection of `row`, a row of `list`, cannot be verified, known
// before anything is clicked: it offers no selection state and another row
// of the list carries its name. Absent when it can be.
std::optional<std::string> unverifiable_row_selection(const uia::Element& list, const uia::Element& row);

// Asks for the row to become selected unless it already reads as selected:
// focus, a click at its centre with a visible pointer move, a short pause,
// then Select through its pattern when it has one (a failing Select is
// ignored). Returns whether anything was done.
bool request_row_selection(const uia::Element& row);

// Waits `settle_seconds`, then reads the selection state of `row`, a row of
// `list` below the main window's `root`.
RowSelection verify_row_selection(const uia::Element& root, const uia::Element& list, const uia::Element& row,
                                  double settle_seconds);

}  // namespace agent
