// start_add_contact_flow and confirm_add_contact_and_welcome: from a
// greeting row through the banner and the profile popup to the application
// window, and on to the confirmed friend and the welcome.
#include <exception>
#include <optional>
#include <stdexcept>

#include "agent/commands/add_contact.h"
#include "agent/commands/profile_popup.h"
#include "agent/commands/session_row.h"
#include "agent/commands/wechat_dialogs.h"
#include "agent/commands/wechat_tabs.h"
#include "agent/commands/welcome.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/client.h"

namespace agent {

namespace {

using jsonx::json;
using jsonx::ordered_json;

constexpr double START_SELECT_SETTLE_SECONDS = 1.0;
constexpr double CONFIRM_SELECT_SETTLE_SECONDS = 0.8;
constexpr double ADD_FRIEND_SETTLE_SECONDS = 0.8;
constexpr double START_ADD_FRIEND_SETTLE_SECONDS = 1.0;
constexpr double CONFIRM_CLICK_SETTLE_SECONDS = 1.2;
constexpr std::size_t DIAGNOSTIC_IDS_PER_POPUP = 30;

json rect_array(const platform::Rect& r) { return json::array({r.left, r.top, r.right, r.bottom}); }

std::string text_member(const json& payload, const char* key) {
  auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Selects the row of `list` as a person would; false when it does not read
// as selected afterwards. A state that cannot be read or told is returned
// through `unreadable` when asked for, else counts as not selected; a row
// whose selection could not be told is not clicked at all.
bool select_row(const uia::Element& root, const uia::Element& list, const uia::Element& row, double settle,
                std::optional<std::string>* unreadable = nullptr) {
  if (auto why = unverifiable_row_selection(list, row)) {
    if (unreadable) *unreadable = std::move(why);
    return false;
  }
  request_row_selection(row);
  const RowSelection selection = verify_row_selection(root, list, row, settle);
  if (selection.unreadable && unreadable) *unreadable = selection.unreadable;
  return selection.selected;
}

// " (why)" for a selection that could not be read or told, else nothing.
std::string because(const std::optional<std::string>& unreadable) {
  return unreadable ? " (" + *unreadable + ")" : "";
}

// Clicks the not-a-friend banner of the open chat; returns the point and
// the rectangles it was computed from.
struct BannerClick {
  platform::Rect main;
  platform::Rect session;
  platform::Point point;
};

BannerClick click_banner(const uia::Element& root, const uia::Element& session_list) {
  BannerClick click;
  click.main = root.bounding_rectangle();
  click.session = session_list.bounding_rectangle();
  click.point = banner_click_point(click.session, click.main);
  uia::click_at(click.point.x, click.point.y);
  return click;
}

// The first add-friend button in the popups, searched in order.
uia::Element add_friend_button_in(const std::vector<uia::Element>& popups, ordered_json* diagnostics = nullptr) {
  for (const uia::Element& popup : popups) {
    uia::Element button;
    std::vector<std::string> ids;
    popup.walk(WECHAT_WINDOW_WALK_DEPTH, true, uia::kAutomationId, [&](const uia::Element& element, int) {
      try {
        const std::string id = element.automation_id();
        if (id.empty()) return true;
        ids.push_back(id);
        if (is_add_friend_button_id(id)) button = element.live();
      } catch (const std::exception&) {
      }
      return !button;
    });
    if (button) return button;
    if (diagnostics) {
      if (ids.size() > DIAGNOSTIC_IDS_PER_POPUP) ids.resize(DIAGNOSTIC_IDS_PER_POPUP);
      ordered_json entry;
      entry["name"] = popup.name();
      entry["handle"] = static_cast<long long>(popup.native_window_handle());
      entry["automation_ids"] = ids;
      diagnostics->push_back(entry);
    }
  }
  return uia::Element();
}

// --- confirm_add_contact_and_welcome ---

struct ConfirmRequest {
  std::string target;
  std::string message;
  std::string automation_id;
  std::optional<long long> occurrence;
  GroupAddRequest group_add;
};

ConfirmRequest parse_confirm_request(const json& payload) {
  ConfirmRequest request;
  request.target = text::trim(text_member(payload, "target"));
  request.message = text::trim(text_member(payload, "message"));
  if (request.target.empty() || request.message.empty()) {
    throw std::invalid_argument("confirm_add_contact_and_welcome payload requires target and message");
  }
  request.automation_id = text_member(payload, "session_automation_id");
  if (request.automation_id.empty()) {
    request.automation_id = std::string(SESSION_ITEM_PREFIX) + request.target;
  } else if (!text::starts_with(request.automation_id, SESSION_ITEM_PREFIX)) {
    throw std::invalid_argument("session_automation_id must start with session_item_");
  }
  if (auto it = payload.find("session_occurrence"); it != payload.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<long long>() < 0) {
      throw std::invalid_argument("session_occurrence must be a non-negative integer");
    }
    request.occurrence = it->get<long long>();
  }
  request.group_add = group_add_request(payload);
  return request;
}

// The greeting row: at its occurrence among the list's rows with the id
// (failing at once when there are not that many), else the first found by
// search. Empty when the search finds nothing in time.
uia::Element find_session_item(const uia::Element& session_list, const ConfirmRequest& request) {
  if (!request.occurrence) {
    uia::Conditions conditions;
    conditions.control_type = uia::ControlType::ListItem;
    conditions.automation_id = request.automation_id;
    uia::Locator locator(session_list, std::move(conditions));
    return locator.find(SESSION_ROW_EXISTS_SECONDS);
  }
  long long seen = 0;
  for (uia::Element& child : session_list.children(uia::kAutomationId)) {
    if (child.automation_id() == request.automation_id && seen++ == *request.occurrence) return child.live();
  }
  throw std::runtime_error("greeting session occurrence is no longer available: " + request.target);
}

// Rows that share a name can trade places (a new message lifts one to the
// top), so the row found by its identity is acted on only while its text
// still shows the greeting.
void require_greeting(const uia::Element& row, const std::string& failure) {
  bool greeting = false;
  try {
    greeting = text::contains(row.live().name(), GREETING_MARKER);
  } catch (const std::exception&) {
    // gone: not the greeting row any more
  }
  if (!greeting) throw std::runtime_error(failure);
}

// The greeting row, selected and still showing the greeting.
uia::Element select_greeting_row(const uia::Element& root, const uia::Element& session_list,
                                 const ConfirmRequest& request) {
  const uia::Element row = find_session_item(session_list, request);
  if (!row) throw std::runtime_error("greeting session not found: " + request.target);
  const std::string not_greeting = "greeting session no longer shows the greeting: " + request.target;
  require_greeting(row, not_greeting);
  std::optional<std::string> unreadable;
  if (!select_row(root, session_list, row, CONFIRM_SELECT_SETTLE_SECONDS, &unreadable)) {
    throw std::runtime_error("could not select greeting session: " + request.target + because(unreadable));
  }
  require_greeting(row, not_greeting);
  return row;
}

// WeChat's windows that an earlier attempt may have left open for someone
// else: profile popups and application windows.
void close_stale_add_contact_windows(platform::ProcessId pid) {
  std::vector<platform::WindowHandle> popups;
  for (const uia::Element& popup : profile_popups(pid)) {
    try {
      popups.push_back(popup.native_window_handle());
    } catch (const std::exception&) {
      // gone already
    }
  }
  close_stale_windows(popups, "profile popup");
  close_stale_windows(find_process_windows(pid, APPLY_WINDOW_TITLE), "add-contact application");
}

// Opens the application window from the banner of the greeting chat that
// is open: its handle.
platform::WindowHandle open_application_window(const uia::Element& root, const uia::Element& session_list,
                                               platform::ProcessId pid) {
  click_banner(root, session_list);
  const uia::Element button = add_friend_button_in(profile_popups(pid));
  if (!button) throw std::runtime_error("profile popup appeared but add-contact button was not found");
  std::string click_failure;
  try {
    button.click();
  } catch (const std::exception& e) {
    click_failure = e.what();
  }
  platform::clock().sleep(ADD_FRIEND_SETTLE_SECONDS);
  const platform::WindowHandle window = activate_verify_window(pid);
  if (!window) {
    throw std::runtime_error("add-contact confirmation page did not open: " +
                             (click_failure.empty() ? std::string("button click had no visible effect") : click_failure));
  }
  return window;
}

// The row for the welcome: the greeting row selected before the confirm,
// while it can still be read. A lookup by occurrence or first match would
// take whatever row has moved into its place since (a friend of the same
// name); when the list has been rebuilt, the confirmed person's chat is
// the one still open, so only the row with the id that reads as selected
// will do (on a client without selection states, none).
// Empty when there is none.
uia::Element welcome_row(const uia::Element& root, const ConfirmRequest& request, const uia::Element& greeting_row) {
  try {
    greeting_row.name();
    return greeting_row;
  } catch (const std::exception&) {
    // the list was rebuilt
  }
  const uia::Element list = find_session_list(root, SESSION_ROW_EXISTS_SECONDS);
  if (!list) return {};
  for (uia::Element& child : list.children(uia::kAutomationId)) {
    if (child.automation_id() != request.automation_id) continue;
    const uia::Element row = child.live();
    if (row_reads_as_selected(row)) return row;
  }
  return {};
}

platform::Rect application_window_rect(platform::WindowHandle window) {
  platform::Rect rect;
  try {
    rect = platform::desktop().window_rect(window);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("could not read add-contact window bounds: ") + e.what());
  }
  check_dialog_size(rect, "add-contact");
  return rect;
}

}  // namespace

json run_start_add_contact_flow(const json& payload) {
  const std::string target = text::trim(text_member(payload, "target"));
  if (target.empty()) throw std::invalid_argument("start_add_contact_flow payload requires target");

  vexel::WeChatClient wx;
  auto scope = wx.scope();
  const uia::Element root = wx.window().uia()->root();
  const platform::ProcessId pid = wechat_process_id(root);
  const uia::Element list = require_session_list(root);
  uia::Conditions conditions;
  conditions.control_type = uia::ControlType::ListItem;
  conditions.automation_id = std::string(SESSION_ITEM_PREFIX) + target;
  uia::Locator row(list, std::move(conditions));
  if (!row.exists(SESSION_ROW_EXISTS_SECONDS)) throw std::runtime_error("greeting session not found: " + target);

  std::optional<std::string> unreadable;
  const bool selected = select_row(root, list, row.element(), START_SELECT_SETTLE_SECONDS, &unreadable);
  if (unreadable) throw std::runtime_error(*unreadable);
  if (!selected) throw std::runtime_error("could not select greeting session: " + target);

  const BannerClick banner = click_banner(root, list);
  const std::vector<uia::Element> popups = profile_popups(pid);
  if (popups.empty()) {
    ordered_json diagnostics;
    diagnostics["main_rect"] = rect_array(banner.main);
    diagnostics["session_rect"] = rect_array(banner.session);
    diagnostics["banner_click"] = json::array({banner.point.x, banner.point.y});
    throw std::runtime_error("profile popup did not appear; diagnostics=" + jsonx::dump(diagnostics));
  }
  ordered_json profiles = ordered_json::array();
  const uia::Element button = add_friend_button_in(popups, &profiles);
  if (!button) {
    throw std::runtime_error("profile popup appeared but add-contact button was not found; profiles=" +
                             jsonx::dump(profiles));
  }
  const std::string button_id = button.automation_id();
  const auto before = find_process_windows(pid, APPLY_WINDOW_TITLE);
  button.click();
  platform::clock().sleep(START_ADD_FRIEND_SETTLE_SECONDS);
  require_new_application_window(pid, before);
  return json{{"target", target},
              {"profile_banner_click", {{"x", banner.point.x}, {"y", banner.point.y}}},
              {"application_page_opened", true},
              {"button_automation_id", button_id}};
}

json run_confirm_add_contact_and_welcome(const json& payload) {
  const ConfirmRequest request = parse_confirm_request(payload);
  bool still_visible = false;
  WelcomeOutcome welcome;
  {
    vexel::WeChatClient wx;
    auto scope = wx.scope();
    const uia::Element root = wx.window().uia()->root();
    const uia::Element list = show_chats(root);
    const platform::ProcessId pid = wechat_process_id(root);

    // Only a window this command opened from the person's own greeting row
    // is confirmed: one left open by an earlier attempt may be someone else's.
    close_stale_add_contact_windows(pid);
    const uia::Element greeting_row = select_greeting_row(root, list, request);
    const platform::WindowHandle window = open_application_window(root, list, pid);

    const platform::Rect rect = application_window_rect(window);
    const platform::Point confirm = dialog_confirm_point(rect);
    uia::click_at(confirm.x, confirm.y);
    platform::clock().sleep(CONFIRM_CLICK_SETTLE_SECONDS);
    still_visible = !find_process_windows(pid, APPLY_WINDOW_TITLE).empty();
    reactivate_main_window(root);

    const uia::Element row = welcome_row(root, request, greeting_row);
    if (!row) throw std::runtime_error("contact was confirmed, but its session was not found: " + request.target);
    std::optional<std::string> unreadable;
    if (!select_row(root, find_session_list(root, SESSION_ROW_EXISTS_SECONDS), row, CONFIRM_SELECT_SETTLE_SECONDS,
                    &unreadable)) {
      throw std::runtime_error("could not select confirmed contact session: " + request.target + because(unreadable));
    }
    require_greeting(row, "confirmed contact's session no longer shows the greeting: " + request.target);
    welcome = send_welcome(wx, request.message, request.group_add, request.target);
  }
  if (!welcome.sent) throw std::runtime_error("vexel did not confirm that the welcome message was sent");
  return json{{"target", request.target},
              {"confirm_clicked", true},
              {"confirmation_page_still_visible", still_visible},
              {"welcome_sent", true},
              {"group_add", welcome.group_add}};
}

}  // namespace agent
