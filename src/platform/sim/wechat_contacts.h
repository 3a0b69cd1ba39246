#pragma once
// The simulated client's ways to new friends.
//
// Greeting chats: a chat whose row shows "以上是打招呼的消息" belongs to
// someone who is not yet a friend while the name is not a contact. Its chat
// pane shows the not-a-friend banner; the banner opens the profile popup (a
// top-level window whose class contains "ProfileUniquePop"), whose
// add-friend button opens the "申请添加朋友" application window. That
// window's confirm button (at 36 % of its width, 94 % of its height) adds
// the friend (transcript `friend_added`) and closes it.
//
// Pending requests: rows of the Contacts tab's list. Clicking one shows its
// detail with the "前往验证" button, which opens the "通过朋友验证" window;
// its confirm button approves the request (transcript `request_approved`),
// puts a new chat row at the top of the chat list and makes the person a
// contact.
//
// Each person has an application or verification window of their own:
// opening one for Bob leaves Amy's open. These windows, and the profile
// popup, close on WM_CLOSE as well as on their "取消" button.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/node.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/wechat_scenario.h"

namespace sim {

class WeChat;

// Faults of these flows, set by tests.
struct ContactFaults {
  // The banner opens no profile popup.
  bool no_profile_popup = false;
  // The next this-many clicks on the add-friend button open nothing.
  int ignored_add_friend_clicks = 0;
  // Confirming an application adds the friend but leaves its window open.
  bool apply_window_stays_open = false;
  // Approving a request also brings this many other chats to the top of the
  // chat list, as messages that arrive meanwhile do.
  int extra_rows_on_approval = 0;
  // The approved friend's chat row shows up this many seconds late.
  double approved_row_delay = 0.0;
  // The Contacts tab opens without its contact list (still loading).
  bool no_contact_list = false;
  // A request's detail shows no "前往验证" button.
  bool no_verify_button = false;
  // The next this-many clicks on "前往验证" open nothing.
  int ignored_verify_clicks = 0;
  // The chat that an approval adds ignores clicks and Select.
  bool approved_chat_ignores_selection = false;
};

class WeChatContacts {
 public:
  static constexpr const char* kGreetingMarker = "以上是打招呼的消息";
  static constexpr const char* kAddFriendButtonId =
      "fixed_height_v1_view.content_v_view.ContactProfileBottomUi.add_friend_button";
  static constexpr const char* kApplyTitle = "申请添加朋友";
  static constexpr const char* kVerifyTitle = "通过朋友验证";
  static constexpr const char* kApprovedFirstMessage = "我通过了你的朋友验证请求，现在我们可以开始聊天了";

  explicit WeChatContacts(WeChat& wechat) : wechat_(wechat) {}

  bool is_contact(const std::string& name) const;
  // Adds the not-a-friend banner to the chat pane when `chat` is a
  // stranger's greeting chat (wechat_contacts.cpp).
  void add_banner(Node& pane, int chat);

  // Pending requests (wechat_friend_requests.cpp). The text a request row
  // shows, and its reaction to a click.
  std::string request_row_text(std::size_t index) const;
  void wire_request_row(Node& row, std::size_t index);
  // Gives the chat row of an approved request its faults.
  void fault_approved_chat_row(Node& row, const std::string& name) const;
  // Scene change: the requests now pending (approved elsewhere, or new).
  void set_requests(std::vector<FriendRequest> requests);

  // Windows already open when the client starts (scenario `open_windows`).
  void open_apply_window(const std::string& name);
  void open_verify_window_for(const std::string& name);

  // Observations for tests; 0 when the window is not open. Without a name:
  // any open window of that kind.
  WindowHandle profile_popup();
  WindowHandle apply_window(const std::string& name = "");
  WindowHandle verify_window(const std::string& name = "");

  ContactFaults faults;

 private:
  void open_profile_popup(const std::string& name);
  void confirm_application(const std::string& name);
  void make_contact(const std::string& name);
  void show_request(std::size_t index);
  void approve(const std::string& name);
  int request_index(const std::string& name) const;
  // A top-level window of WeChat's process in front of the main window.
  Window& open_window(const std::string& title, const std::string& root_class, int width, int height,
                      bool topmost = false);
  // A button of `window` centred on 36 % / 94 % of it, where the client
  // puts its confirm button.
  Node& add_confirm_button(Window& window);
  WindowHandle alive(WindowHandle& handle);
  // The open window of `name` in `windows` (0 when none; `name` empty: any).
  WindowHandle alive_in(std::map<std::string, WindowHandle>& windows, const std::string& name);
  void close_in(std::map<std::string, WindowHandle>& windows, const std::string& name);

  WeChat& wechat_;
  WindowHandle popup_ = 0;
  // By person.
  std::map<std::string, WindowHandle> apply_;
  std::map<std::string, WindowHandle> verify_;
  std::vector<bool> approved_;
};

}  // namespace sim
