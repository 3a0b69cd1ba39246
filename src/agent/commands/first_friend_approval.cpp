#include "agent/commands/first_friend_approval.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>

#include "agent/commands/friend_requests.h"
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

constexpr std::string_view VERIFY_BUTTON_NAME = vexel::landmarks::VERIFY_BUTTON.value();
constexpr double REQUEST_ROW_SETTLE_SECONDS = 0.6;
constexpr double VERIFY_BUTTON_EXISTS_SECONDS = 2.0;
constexpr double VERIFY_BUTTON_SETTLE_SECONDS = 0.8;
constexpr double APPROVE_CLICK_SETTLE_SECONDS = 1.5;
constexpr double NEW_CHAT_SETTLE_SECONDS = 0.8;
constexpr std::size_t FINGERPRINT_PREFIX_LENGTH = 12;

struct ApprovalRequest {
  std::string fingerprint;
  std::string message;
  GroupAddRequest group_add;
};

ApprovalRequest parse_approval_request(const json& payload) {
  ApprovalRequest request;
  auto fingerprint = payload.find("request_fingerprint");
  auto message = payload.find("message");
  if (fingerprint != payload.end() && fingerprint->is_string()) request.fingerprint = fingerprint->get<std::string>();
  if (message != payload.end() && message->is_string()) request.message = text::trim(message->get<std::string>());
  if (!is_request_fingerprint(request.fingerprint) || request.message.empty()) {
    throw std::invalid_argument("approve_first_friend_and_welcome requires request_fingerprint and message");
  }
  request.group_add = group_add_request(payload);
  return request;
}

// Opens the request's verification window from the Contacts tab; the
// request row's whole Name.
std::string open_verification(const uia::Element& root, const std::string& fingerprint) {
  const uia::Element contacts = show_contacts(root);
  uia::Element row;
  std::string row_name;
  for (const PendingRequest& request : pending_requests(contacts)) {
    if (request.fingerprint == fingerprint) {
      row = request.row;
      row_name = request.row_name;
      break;
    }
  }
  if (!row) throw std::runtime_error("pending friend request is no longer available");
  row.click();
  platform::clock().sleep(REQUEST_ROW_SETTLE_SECONDS);
  uia::Conditions conditions;
  conditions.control_type = uia::ControlType::Button;
  conditions.name = std::string(VERIFY_BUTTON_NAME);
  uia::Locator verify(root, std::move(conditions));
  if (!verify.exists(VERIFY_BUTTON_EXISTS_SECONDS)) throw std::runtime_error("Go to verification button was not found");
  verify.element().click();
  platform::clock().sleep(VERIFY_BUTTON_SETTLE_SECONDS);
  return row_name;
}

// Confirms the "通过朋友验证" window at its confirm point: the one window
// this command opened (stale ones were closed before).
void confirm_verification(platform::ProcessId pid) {
  const platform::WindowHandle window = the_process_window(pid, VERIFY_WINDOW_TITLE, "pass-verification");
  if (!window) throw std::runtime_error("Pass friend verification window did not open");
  const platform::Rect rect = platform::desktop().window_rect(window);
  check_dialog_size(rect, "pass-verification");
  if (!raise_window(window)) throw std::runtime_error("could not bring the pass-verification window forward");
  const platform::Point confirm = dialog_confirm_point(rect);
  uia::click_at(confirm.x, confirm.y);
  platform::clock().sleep(APPROVE_CLICK_SETTLE_SECONDS);
}

// Whether a new chat row can be the approved person's: the request row
// leads with the person's name, so the chat's name (the automation id
// without the prefix) must open it as a whole word. Anywhere else in the
// row it may be a name in the request's own message ("我是Kim的同事"),
// and Kim's chat appearing meanwhile is not the new friend's.
bool named_after_request(const std::string& automation_id, const std::string& request_row_name) {
  const std::string name = session_row_name(automation_id);
  const std::string row = text::trim(request_row_name);
  if (name.empty() || !text::starts_with(row, name)) return false;
  const std::u32string rest = text::decode(std::string_view(row).substr(name.size()));
  return rest.empty() || text::is_whitespace(rest.front());
}

// The one chat row that approval added for the person, selected; its
// automation id. A chat that appeared at the same moment for anyone else
// (a message that arrived meanwhile) is never taken for the new friend's.
std::string select_new_chat(const uia::Element& root, const std::set<std::string>& before,
                            const std::string& request_row_name) {
  const uia::Element list = show_chats(root);
  platform::clock().sleep(NEW_CHAT_SETTLE_SECONDS);
  const std::set<std::string> after = session_ids(list);
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  std::vector<std::string> named;
  for (const std::string& id : added) {
    if (named_after_request(id, request_row_name)) named.push_back(id);
  }
  if (named.size() != 1) {
    throw std::runtime_error("friend was approved but new chat could not be identified (new_sessions=" +
                             std::to_string(added.size()) + ", named_after_request=" +
                             std::to_string(named.size()) + ")");
  }
  std::vector<uia::Element> rows;
  for (uia::Element& child : list.children(uia::kAutomationId)) {
    if (child.automation_id() == named.front()) rows.push_back(child.live());
  }
  // Two rows with that id: nothing tells which one is the new friend's.
  if (rows.size() > 1) throw std::runtime_error("new friend chat is not unique");
  if (rows.empty()) throw std::runtime_error("new friend chat was not found");
  const uia::Element row = rows.front();

  // Clicked even when it already reads as selected: the chat must be open.
  // (A focus by click where the client cannot set it would make this a
  // double click.)
  const auto pattern = row.selection_item();
  row.set_focus_if_supported();
  row.click();
  if (pattern) {
    try {
      pattern->select();
    } catch (const std::exception&) {
    }
  }
  const RowSelection selection = verify_row_selection(root, list, row, NEW_CHAT_SETTLE_SECONDS);
  if (selection.unreadable) {
    throw std::runtime_error("cannot verify new friend chat selection: " + *selection.unreadable);
  }
  if (!selection.selected) throw std::runtime_error("new friend chat did not become selected");
  return named.front();
}

}  // namespace

json run_approve_first_friend_and_welcome(const json& payload) {
  const ApprovalRequest request = parse_approval_request(payload);
  WelcomeOutcome welcome;
  {
    vexel::WeChatClient wx;
    auto scope = wx.scope();
    const uia::Element root = wx.window().uia()->root();
    const platform::ProcessId pid = wechat_process_id(root);
    // A verification window left open by an earlier attempt may be someone
    // else's: only the window this command opens is confirmed.
    close_stale_windows(find_process_windows(pid, VERIFY_WINDOW_TITLE), "pass-verification");
    const std::set<std::string> before = session_ids(show_chats(root));
    const std::string request_row_name = open_verification(root, request.fingerprint);
    confirm_verification(pid);
    reactivate_main_window(root);
    const std::string chat = select_new_chat(root, before, request_row_name);
    welcome = send_welcome(wx, request.message, request.group_add, session_row_name(chat));
  }
  if (!welcome.sent) throw std::runtime_error("vexel did not confirm that the first-friend welcome was sent");
  return json{{"request_fingerprint_prefix", request.fingerprint.substr(0, FINGERPRINT_PREFIX_LENGTH)},
              {"approved", true},
              {"welcome_sent", true},
              {"group_add", welcome.group_add}};
}

}  // namespace agent
