#pragma once
// The scene a simulated desktop starts from: which WeChat is there (chats
// and their rows, contacts, groups, login and tray state) and how it
// changes over time, plus the desktop's own settings. Read from the JSON
// scenario file (see docs/simulated-desktop.md) or built in C++ by tests.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "platform/desktop_types.h"
#include "platform/sim/automation_client.h"
#include "platform/sim/recorded_tree.h"

namespace sim {

struct Contact {
  std::string name;
  std::string remark;
};

struct Group {
  std::string name;
  std::vector<std::string> members;
  std::string my_nickname;
  std::string announcement;
  // Inviting asks for confirmation: confirming the member picker shows a
  // dialog whose "邀请" button sends the invitation.
  bool invite_confirm = false;
  // The detail panel's "消息免打扰" and "置顶聊天" toggles.
  bool muted = false;
  bool pinned = false;
};

// One row of the chat list; the row's Name is `text`.
struct SessionRow {
  std::string name;
  std::string text;
};

struct FriendRequest {
  std::string name;
  std::string text;
  // Text of the chat row that approval puts at the top; empty: the
  // client's standard first message.
  std::string first_message;
};

// One item of a chat's message list: `item` is "time" (a date label),
// "system" (a notice), "text" or "link"; `name` is what it shows.
struct MessageItem {
  std::string item = "text";
  std::string name;
};

// A timed change. Kinds: "row_text" (name, occurrence, text), "row_add"
// (name, text, index), "row_remove" (name, occurrence), "row_move" (name,
// occurrence, to), "quit", "message" (chat, text, item: a new item at the
// end of the chat's message list, its text shown in the chat's row),
// "focus_steal" (title: the other program's top-level window that takes
// the foreground and keeps it).
struct ScenarioEvent {
  double at = 0.0;
  std::string kind;
  std::string name;
  int occurrence = 0;
  std::string text;
  int index = 0;
  int to = 0;
  std::string chat;
  std::string item = "text";
  std::string title;
};

// A WeChat window already open when the scene starts, left over from
// earlier attempts: "apply" (an application window whose confirm point
// adds `person`), "verify" (a verification window whose confirm point
// approves `person`'s request) or "chat" (the separate window of the first
// chat named `person`).
struct OpenWindow {
  std::string kind;
  std::string person;
};

struct WeChatScenario {
  bool running = true;
  bool logged_in = true;
  bool hidden_to_tray = false;
  std::string image_path = "C:\\Program Files\\WeChat\\Weixin.exe";
  std::string nickname = "Kesu";
  std::vector<Contact> contacts;
  std::vector<Group> groups;
  std::vector<SessionRow> sessions;
  std::vector<FriendRequest> friend_requests;
  std::vector<ScenarioEvent> events;
  std::vector<OpenWindow> open_windows;
  // What each chat's message list shows, oldest first, by chat name (the
  // first chat of that name).
  std::map<std::string, std::vector<MessageItem>> messages;
  // Pixels the message list scrolls per wheel notch (a delta of 120).
  int wheel_scroll_pixels = 20;
  // Explicit search popup rows by keyword, kept as written.
  jsonx::json search = jsonx::json::object();

  // Window classes (Win32) of the main and login windows.
  std::string main_window_class = "Qt51514QWindowIcon";
  std::string login_window_class = "Qt51514QWindowIcon";
  platform::Rect main_rect{200, 100, 1200, 820};
  // Whether the full accessibility tree is exposed; absent: WeChat decides
  // from the screen-reader flag when it starts.
  std::optional<bool> full_tree;
  // A restarted WeChat shows its login window first.
  bool login_after_restart = true;
  // Seconds before WeChat reacts to a row selection, a login click or a
  // tray click (its windows and panes appear that much later).
  double reaction_delay = 0.0;
  // The chat input's AutomationId and class (they differ between builds).
  std::string chat_input_id = "chat_input_field";
  std::string chat_input_class = "mmui::XTextEdit";
  // The AutomationId of the open chat's title (the chat's name above its
  // messages); "" for a build whose title has none.
  std::string chat_title_id = "content_view.top_content_view.title_h_view.current_chat_name_label";
  // WeChat's other send-key setting: Ctrl+Enter sends, Enter breaks the line.
  bool ctrl_enter_sends = false;
  // Width and height of the "申请添加朋友" application window.
  int apply_window_width = 450;
  int apply_window_height = 700;
  // Width and height of the "通过朋友验证" verification window.
  int verify_window_width = 450;
  int verify_window_height = 700;

  // WeChat's windows as `vexel snapshot` recorded them: when present they
  // are the client's windows (logged in), in place of the ones built from
  // the members above.
  std::optional<RecordedScene> recorded;

  // Builder helpers for tests.
  WeChatScenario& session(std::string name, std::string text);
  WeChatScenario& contact(std::string name, std::string remark = "");
  WeChatScenario& group(std::string name, std::vector<std::string> members = {});
  WeChatScenario& friend_request(std::string name, std::string text);
  WeChatScenario& event(ScenarioEvent e);
  WeChatScenario& message(const std::string& chat, std::string item, std::string name);
};

// Another program's top-level window.
struct OtherWindow {
  std::string title;
  std::string class_name;
  std::string image_path;
  bool visible = true;
  platform::Rect rect{300, 200, 900, 700};
};

struct DesktopScenario {
  // Absent: no WeChat on the desktop.
  std::optional<WeChatScenario> wechat;
  std::vector<OtherWindow> windows;
  bool screen_reader = true;
  // HKCU\SOFTWARE\Microsoft\Narrator\NoRoam "RunningState"; absent value
  // when unset. `narrator_key` false leaves out the key itself.
  std::optional<std::uint32_t> narrator_running_state = 1u;
  bool narrator_key = true;
  // The program's clock is virtual: every pause passes at once (and the
  // scenario's timed events fall due as the program waits). For running
  // whole programs quickly against a scene with no other party.
  bool virtual_time = false;
  // What the desktop's UI Automation client can do.
  AutomationClient automation;
};

// Throws std::invalid_argument naming the member that is wrong.
DesktopScenario scenario_from_json(const jsonx::json& document);
// Reads and parses the file; throws std::runtime_error when unreadable.
DesktopScenario load_scenario(const std::string& path);

}  // namespace sim
