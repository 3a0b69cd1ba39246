// The simulated client's process, windows, tabs, login and tray behaviour.
#include "platform/sim/wechat.h"

#include "common/text.h"

namespace sim {
namespace {

constexpr unsigned kLButtonUp = 0x202;
constexpr unsigned kLButtonDblClk = 0x203;

std::string folder_of(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

}  // namespace

WeChat::WeChat(Desktop& desktop, NotificationArea& tray, WeChatScenario scenario, Transcript& transcript)
    : desktop_(desktop), tray_(tray), scenario_(std::move(scenario)), transcript_(transcript) {
  auto guard = desktop_.lock();
  logged_in_ = scenario_.logged_in;
  for (const auto& row : scenario_.sessions) rows_.push_back({new_chat(row.name), row.name, row.text, false, {}});
  std::weak_ptr<bool> alive = alive_;
  for (const auto& event : scenario_.events) {
    desktop_.at(event.at, [this, alive, event] {
      if (alive.lock()) apply(event);
    });
  }
  desktop_.register_launcher(scenario_.image_path, [this, alive] {
    if (alive.lock()) start();
  });
  if (scenario_.running) start();
}

WeChat::~WeChat() {
  auto guard = desktop_.lock();
  *alive_ = false;
  alive_.reset();
  if (running_) {
    tray_.remove_icons_of(tray_window_);
    desktop_.end_process(pid_);
    desktop_.end_process(appex_pid_);
  }
  desktop_.register_launcher(scenario_.image_path, [] {});
}

// --- Lifecycle ---

void WeChat::start() {
  auto guard = desktop_.lock();
  if (running_) return;
  if (starts_++ > 0 && scenario_.login_after_restart) logged_in_ = false;
  const bool hidden = starts_ == 1 && scenario_.hidden_to_tray;
  running_ = true;
  full_tree_ = scenario_.full_tree.value_or(desktop_.screen_reader);
  pid_ = desktop_.process_table().start(scenario_.image_path);
  std::weak_ptr<bool> alive = alive_;
  desktop_.process_table().find(pid_)->on_exit.push_back([this, alive] {
    if (alive.lock()) on_exit();
  });

  WindowSpec spec;
  spec.pid = pid_;
  spec.class_name = "Qt51514TrayIconMessageWindowClass";
  spec.visible = false;
  spec.with_tree = false;
  spec.rect = {0, 0, 0, 0};
  Window& tray_window = desktop_.create_window(spec);
  tray_window_ = tray_window.handle;
  tray_window.on_message = [this](Window&, unsigned message, std::uintptr_t, std::intptr_t lparam) {
    if (message == kTrayCallbackMessage && (lparam == kLButtonUp || lparam == kLButtonDblClk)) {
      react([this] { restore_from_tray(); });
    }
    return std::intptr_t{0};
  };
  tray_.add_icon({tray_window_, kTrayIconId, kTrayCallbackMessage, "微信", false, false});

  if (scenario_.recorded) {
    logged_in_ = true;
    build_recorded_windows();
    return;
  }
  if (logged_in_) {
    build_main_window(!hidden);
  } else {
    build_login_window();
  }
  build_aux_windows();
  if (starts_ == 1 && logged_in_) open_start_windows();
}

void WeChat::open_start_windows() {
  for (const auto& open : scenario_.open_windows) {
    if (open.kind == "apply") {
      contacts_.open_apply_window(open.person);
    } else if (open.kind == "verify") {
      contacts_.open_verify_window_for(open.person);
    } else if (open.kind == "chat") {
      for (std::size_t chat = 0; chat < chats_.size(); ++chat) {
        if (chats_[chat].name != open.person) continue;
        open_chat_window(static_cast<int>(chat));
        break;
      }
    }
  }
  // Left over from before: behind the main window, which the client shows first.
  if (main_ && !scenario_.open_windows.empty()) desktop_.activate_window(main_);
}

void WeChat::steal_focus(const std::string& title) {
  for (WindowHandle handle : desktop_.z_order()) {
    Window* w = desktop_.window(handle);
    if (w && w->title == title && w->pid != pid_ && w->pid != appex_pid_) {
      desktop_.hold_foreground(handle);
      return;
    }
  }
}

void WeChat::quit() {
  auto guard = desktop_.lock();
  if (!running_) return;
  desktop_.end_process(pid_);
}

void WeChat::on_exit() {
  running_ = false;
  tray_.remove_icons_of(tray_window_);
  if (appex_pid_) desktop_.end_process(appex_pid_);
  main_ = login_ = tray_window_ = appex_ = 0;
  pid_ = appex_pid_ = 0;
  open_chat_.reset();
  chat_windows_.clear();
  tab_ = Tab::Chats;
  pending_files_.clear();
}

bool WeChat::running() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return running_;
}

bool WeChat::logged_in() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return logged_in_;
}

ProcessId WeChat::pid() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return pid_;
}

WindowHandle WeChat::main_window() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return main_;
}

WindowHandle WeChat::login_window() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return login_;
}

WindowHandle WeChat::tray_window() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return tray_window_;
}

WindowHandle WeChat::appex_window() {
  desktop_.sync();
  auto guard = desktop_.lock();
  return appex_;
}

Node* WeChat::main_root() {
  desktop_.sync();
  auto guard = desktop_.lock();
  Window* w = desktop_.window(main_);
  return w ? w->root.get() : nullptr;
}

// --- Windows ---

Node* WeChat::main_tree() const {
  Window* w = desktop_.window(main_);
  return w ? w->root.get() : nullptr;
}

Rect WeChat::main_rect() const {
  if (Window* w = desktop_.window(main_)) return w->rect;
  return scenario_.main_rect;
}

void WeChat::build_main_window(bool visible) {
  WindowSpec spec;
  spec.pid = pid_;
  spec.class_name = scenario_.main_window_class;
  spec.title = "微信";
  spec.rect = scenario_.main_rect;
  spec.visible = visible;
  spec.root_class = "mmui::MainWindow";
  Window& window = desktop_.create_window(spec);
  main_ = window.handle;
  fill_main_tree(*window.root);
  if (visible) desktop_.activate_window(main_);
}

void WeChat::fill_main_tree(Node& root) {
  const Rect r = root.rect;
  if (!full_tree_) {
    // Without a screen reader at start the client exposes almost nothing.
    root.add(ControlType::Pane, "", "", "mmui::XView").at(r);
    root.add(ControlType::Pane, "", "", "mmui::XView").at(r);
    return;
  }
  Node& nav = root.add(ControlType::ToolBar, "导航", "", "mmui::MainTabBar")
                  .at({r.left, r.top, r.left + 60, r.bottom});
  Node& chats = nav.add(ControlType::Button, "微信", "", "mmui::XTabBarItem")
                    .at({r.left + 10, r.top + 70, r.left + 50, r.top + 110});
  chats.on_click = [this](Node&) { show_tab(Tab::Chats); };
  Node& contacts = nav.add(ControlType::Button, "通讯录", "", "mmui::XTabBarItem")
                       .at({r.left + 10, r.top + 120, r.left + 50, r.top + 160});
  contacts.on_click = [this](Node&) { show_tab(Tab::Contacts); };
  nav.add(ControlType::Button, "收藏", "", "mmui::XTabBarItem")
      .at({r.left + 10, r.top + 170, r.left + 50, r.top + 210});

  left_pane_ = root.add(ControlType::Pane, "", "", "mmui::XView")
                   .at({r.left + 60, r.top, r.left + 310, r.bottom})
                   .weak_from_this();
  chat_pane_ = root.add(ControlType::Pane, "", "", "mmui::ChatMasterView")
                   .at({r.left + 310, r.top + 25, r.right, r.bottom})
                   .weak_from_this();

  Node& minimise = root.add(ControlType::Button, "最小化", "", "mmui::XButton")
                       .at({r.right - 120, r.top, r.right - 80, r.top + 25});
  minimise.on_click = [this](Node&) { desktop_.show_window(main_, platform::ShowCommand::Minimize); };
  root.add(ControlType::Button, "最大化", "", "mmui::XButton").at({r.right - 80, r.top, r.right - 40, r.top + 25});
  Node& close = root.add(ControlType::Button, "关闭", "", "mmui::XButton")
                    .at({r.right - 40, r.top, r.right, r.top + 25});
  close.on_click = [this](Node&) { hide_to_tray(); };

  show_tab(tab_);
}

void WeChat::show_tab(Tab tab) {
  auto pane = left_pane_.lock();
  if (!pane) return;
  tab_ = tab;
  pane->clear_children();
  session_list_.reset();
  const Rect r = pane->rect;
  search_.attach_box(
      pane->add(ControlType::Edit, "搜索", "", "mmui::XLineEdit").at({r.left + 10, r.top + 25, r.right - 40, r.top + 55}));
  if (tab == Tab::Chats) {
    build_session_list(*pane);
    int selected = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].selected) selected = static_cast<int>(i);
    }
    if (selected >= 0) {
      open_chat_pane(rows_[selected].chat);
    } else {
      close_chat_pane();
    }
  } else {
    close_chat_pane();
    build_contacts_pane(*pane);
  }
}

void WeChat::build_contacts_pane(Node& pane) {
  if (contacts_.faults.no_contact_list) return;
  const Rect r = pane.rect;
  Node& list = pane.add(ControlType::List, "联系人", "primary_table_.contact_list", "mmui::XTableView")
                   .at({r.left, r.top + 60, r.right, r.bottom});
  int top = list.rect.top;
  auto add_item = [&](const std::string& name) -> Node& {
    Node& item = list.add(ControlType::ListItem, name, "", "mmui::ContactsCellView")
                     .selectable_item()
                     .at({list.rect.left, top, list.rect.right, top + 56});
    top += 56;
    return item;
  };
  for (std::size_t i = 0; i < scenario_.friend_requests.size(); ++i) {
    contacts_.wire_request_row(add_item(contacts_.request_row_text(i)), i);
  }
  for (const auto& contact : scenario_.contacts) add_item(contact.remark.empty() ? contact.name : contact.remark);
}

void WeChat::build_recorded_windows() {
  main_ = sim::build_recorded_windows(desktop_, pid_, *scenario_.recorded, [this](const Node& node, const std::string& kind) {
    const Window* window = desktop_.window(node.window());
    record("unrecorded_reaction", {{"window", window ? window->title : ""},
                                   {"kind", kind},
                                   {"control_type", uia::control_type_name(node.type)},
                                   {"name", node.name},
                                   {"automation_id", node.automation_id}});
  });
}

void WeChat::build_login_window() {
  WindowSpec spec;
  spec.pid = pid_;
  spec.class_name = scenario_.login_window_class;
  spec.title = "微信";
  spec.rect = {760, 300, 1040, 680};
  spec.root_class = "mmui::LoginWindow";
  Window& window = desktop_.create_window(spec);
  login_ = window.handle;
  Node& root = *window.root;
  root.add(ControlType::Text, scenario_.nickname, "", "mmui::XTextView").at({840, 480, 960, 510});
  Node& enter = root.add(ControlType::Button, "进入微信", "", "mmui::XOutlineButton").at({820, 560, 980, 600});
  enter.on_click = [this](Node&) { react([this] { log_in(); }); };
  root.add(ControlType::Button, "切换账号", "", "mmui::XButton").at({850, 620, 950, 650});
  desktop_.activate_window(login_);
}

void WeChat::build_aux_windows() {
  appex_pid_ = desktop_.process_table().start(folder_of(scenario_.image_path) + "WeChatAppEx.exe");
  WindowSpec spec;
  spec.pid = appex_pid_;
  spec.class_name = "Chrome_WidgetWin_0";
  spec.title = "微信";
  spec.rect = {1300, 150, 1700, 450};
  spec.root_type = ControlType::Pane;
  appex_ = desktop_.create_window(spec).handle;
}

void WeChat::log_in() {
  if (!running_ || logged_in_) return;
  logged_in_ = true;
  desktop_.destroy_window(login_);
  login_ = 0;
  build_main_window(true);
  record("logged_in", jsonx::ordered_json::object());
}

void WeChat::hide_to_tray() {
  auto guard = desktop_.lock();
  if (main_) desktop_.show_window(main_, platform::ShowCommand::Hide);
}

void WeChat::restore_from_tray() {
  const WindowHandle window = logged_in_ ? main_ : login_;
  if (!window) return;
  desktop_.show_window(window, platform::ShowCommand::Restore);
  desktop_.activate_window(window);
}

void WeChat::react(std::function<void()> action) {
  if (scenario_.reaction_delay <= 0) {
    action();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  desktop_.after(scenario_.reaction_delay, [alive, action = std::move(action)] {
    if (alive.lock()) action();
  });
}

void WeChat::record(const std::string& event, const jsonx::ordered_json& members) {
  transcript_.record(desktop_.now(), event, members);
}

// --- Scenario events ---

void WeChat::apply(const ScenarioEvent& event) {
  auto guard = desktop_.lock();
  if (event.kind == "row_text") {
    set_row_text(event.name, event.occurrence, event.text);
  } else if (event.kind == "row_add") {
    add_row(event.name, event.text, event.index);
  } else if (event.kind == "row_remove") {
    remove_row(event.name, event.occurrence);
  } else if (event.kind == "row_move") {
    move_row(event.name, event.occurrence, event.to);
  } else if (event.kind == "quit") {
    quit();
  } else if (event.kind == "message") {
    add_message(event.chat, event.item, event.text);
  } else if (event.kind == "focus_steal") {
    steal_focus(event.title);
  }
}

}  // namespace sim
