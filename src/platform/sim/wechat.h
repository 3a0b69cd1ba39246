#pragma once
// The simulated WeChat 4.x client, built from a scenario on a simulated
// desktop. It shows what the real client shows to UI Automation and Win32
// (its process and image path, the main window with the navigation bar,
// search box, chat list and chat pane, the login window, its notification
// icon, an auxiliary "wechatappex.exe" window) and reacts only to input
// that comes through the desktop: a click or Select on a chat row opens
// that chat, a double click opens it in a separate window of its own,
// Ctrl+V pastes the clipboard into a chat input and Enter sends it. What it receives is recorded for tests and in the transcript.
//
// Each chat row is its own chat, also when names repeat; a row is named by
// its name and its occurrence (position among rows of the same name).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/node.h"
#include "platform/sim/notification_area.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/transcript.h"
#include "platform/sim/wechat_contacts.h"
#include "platform/sim/wechat_group_invite.h"
#include "platform/sim/wechat_announcement.h"
#include "platform/sim/wechat_group_panel.h"
#include "platform/sim/wechat_scenario.h"
#include "platform/sim/wechat_search.h"
#include "platform/sim/wechat_messages.h"

namespace sim {

class WeChat {
 public:
  // The notification icon's callback message and id.
  static constexpr unsigned kTrayCallbackMessage = 0x0400 + 0x64;
  static constexpr std::uint32_t kTrayIconId = 1;

  // Starts the client when the scenario says it is running and schedules
  // the scenario's events on the desktop's timeline.
  WeChat(Desktop& desktop, NotificationArea& tray, WeChatScenario scenario, Transcript& transcript);
  ~WeChat();
  WeChat(const WeChat&) = delete;
  WeChat& operator=(const WeChat&) = delete;

  // --- Lifecycle ---
  void start();
  // Ends the process (as a kill or the user quitting would).
  void quit();
  bool running();
  bool logged_in();
  ProcessId pid();
  // 0 when the window does not exist.
  WindowHandle main_window();
  WindowHandle login_window();
  WindowHandle tray_window();
  WindowHandle appex_window();

  // --- Scene changes (scenario events use these too) ---
  void apply(const ScenarioEvent& event);
  void hide_to_tray();
  // Returns false when no row has that name and occurrence.
  bool set_row_text(const std::string& name, int occurrence, const std::string& text);
  void add_row(const std::string& name, const std::string& text, int index);
  bool remove_row(const std::string& name, int occurrence);
  bool move_row(const std::string& name, int occurrence, int to);
  // A new item at the end of the first chat named `chat`, its text shown
  // in that chat's row; false when there is no such chat.
  bool add_message(const std::string& chat, const std::string& item, const std::string& text);
  // The other program's window titled `title` takes the foreground and
  // keeps it (event `focus_steal`).
  void steal_focus(const std::string& title);

  // --- Observations for tests ---
  struct Sent {
    std::string chat;
    int occurrence = 0;
    std::string text;
    std::vector<std::string> files;
    // Which chat it went into, whatever its row's place: chats are numbered
    // in the order the client made them (the scenario's rows first).
    int chat_id = 0;
  };
  std::vector<Sent> sent();
  std::vector<SessionRow> rows();
  // The chat of the row `name` at `occurrence` (see Sent::chat_id); -1 when
  // there is no such row.
  int chat_id_of(const std::string& name, int occurrence);
  // Name and occurrence of the chat open in the main window.
  std::optional<std::pair<std::string, int>> open_chat();
  std::vector<std::string> messages(const std::string& name, int occurrence);
  std::string input_text();
  // The separate window of the first chat named `name` (0 when none is open).
  WindowHandle chat_window_of(const std::string& name);
  // The nodes of the main window, for fault injection (null when absent).
  Node* main_root();
  Node* row_node(const std::string& name, int occurrence);
  const WeChatScenario& scenario() const { return scenario_; }
  // The search popup and group detail panel (wechat_search.cpp), with
  // their faults.
  WeChatSearch& search() { return search_; }
  // Greeting chats, friend requests and new friends (wechat_contacts.cpp,
  // wechat_friend_requests.cpp), with their faults.
  WeChatContacts& contacts() { return contacts_; }
  // The member grid, picker and invitations (wechat_group_invite.cpp).
  WeChatGroupInvite& group_invite() { return group_invite_; }

  // The group detail panel and the announcement window, with their faults.
  WeChatGroupPanel& group_panel() { return group_panel_; }
  WeChatAnnouncement& announcement() { return announcement_; }
  // The group as it is now (nickname, announcement and toggles change);
  // null for an unknown name.
  const Group* group(const std::string& name);

 private:
  friend class WeChatSearch;
  friend class WeChatContacts;
  friend class WeChatGroupInvite;
  friend class WeChatGroupPanel;
  friend class WeChatAnnouncement;
  struct Chat {
    std::string name;
    std::shared_ptr<MessageList> messages;
  };
  struct Row {
    int chat = 0;
    std::string name;
    std::string text;
    bool selected = false;
    std::weak_ptr<Node> node;
  };
  enum class Tab { Chats, Contacts };

  // Windows and panes (wechat.cpp).
  void build_main_window(bool visible);
  void build_login_window();
  void build_aux_windows();
  void open_start_windows();
  // The windows of a recorded scene, without reactions.
  void build_recorded_windows();
  void fill_main_tree(Node& root);
  void show_tab(Tab tab);
  void build_contacts_pane(Node& pane);
  void restore_from_tray();
  void log_in();
  void on_exit();
  void react(std::function<void()> action);
  void record(const std::string& event, const jsonx::ordered_json& members);

  // Chat list and chat pane (wechat_chats.cpp).
  // A new chat; the first of its name shows the scenario's messages.
  int new_chat(const std::string& name);
  void build_session_list(Node& pane);
  Node& add_row_node(Node& list, std::size_t index, Row& row);
  void layout_rows();
  int find_row(const std::string& name, int occurrence) const;
  int row_of_node(const Node& node) const;
  int occurrence_of(int index) const;
  void select_row(int index, bool focus_input);
  void open_chat_pane(int chat);
  void close_chat_pane();
  bool chat_input_key(Node& input, const KeyPress& press);
  void paste_into(Node& input);
  void send_from_input(Node& input);
  // Sends what the input holds (and the pending files) into `chat`.
  void send_into_chat(int chat, Node& input);

  // Separate chat windows (wechat_chat_windows.cpp).
  void open_chat_window(int chat);
  void build_chat_window(Node& root, int chat);
  int row_of_chat(int chat) const;
  Rect main_rect() const;
  // The main window's tree without syncing (for reactions); null when absent.
  Node* main_tree() const;

  Desktop& desktop_;
  NotificationArea& tray_;
  WeChatScenario scenario_;
  Transcript& transcript_;

  bool running_ = false;
  bool logged_in_ = false;
  bool full_tree_ = true;
  ProcessId pid_ = 0;
  ProcessId appex_pid_ = 0;
  WindowHandle main_ = 0;
  WindowHandle login_ = 0;
  WindowHandle tray_window_ = 0;
  WindowHandle appex_ = 0;

  std::vector<Chat> chats_;
  std::vector<Row> rows_;
  std::optional<int> open_chat_;
  Tab tab_ = Tab::Chats;
  std::vector<std::string> pending_files_;
  std::vector<Sent> sent_;
  // Chat index -> its separate window.
  std::map<int, WindowHandle> chat_windows_;

  std::weak_ptr<Node> left_pane_;
  std::weak_ptr<Node> session_list_;
  std::weak_ptr<Node> chat_pane_;
  std::weak_ptr<Node> chat_input_;
  int starts_ = 0;
  // Set while the object lives; scheduled reactions check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  WeChatSearch search_{*this};
  WeChatContacts contacts_{*this};
  WeChatGroupInvite group_invite_{*this};
  WeChatGroupPanel group_panel_{*this};
  WeChatAnnouncement announcement_{*this};
};

}  // namespace sim
