// The simulated client's separate chat windows: double-clicking a chat row
// opens the chat in a top-level window of its own, titled with the chat's
// name, with the chat's message list (the same model as the chat pane's)
// and an input that sends into that chat.
#include "platform/sim/wechat.h"

namespace sim {
namespace {

constexpr int kWindowWidth = 700;
constexpr int kWindowHeight = 650;
// Windows open beside the main window, each further one a little lower and
// to the right, so they never cover the main window's list and input.
constexpr int kGap = 10;
constexpr int kCascade = 30;

}  // namespace

void WeChat::open_chat_window(int chat) {
  if (!running_ || !logged_in_) return;
  if (auto it = chat_windows_.find(chat); it != chat_windows_.end() && desktop_.window(it->second)) {
    desktop_.activate_window(it->second);
    return;
  }
  const Rect main = main_rect();
  const int shift = kCascade * static_cast<int>(chat_windows_.size() % 10);
  WindowSpec spec;
  spec.pid = pid_;
  spec.class_name = scenario_.main_window_class;
  spec.title = chats_[chat].name;
  spec.rect = {main.right + kGap + shift, main.top + shift, main.right + kGap + shift + kWindowWidth,
               main.top + shift + kWindowHeight};
  spec.root_class = "mmui::ChatSingleWindow";
  Window& window = desktop_.create_window(spec);
  chat_windows_[chat] = window.handle;
  build_chat_window(*window.root, chat);
  desktop_.activate_window(window.handle);
}

void WeChat::build_chat_window(Node& root, int chat) {
  const Rect r = root.rect;
  root.add(ControlType::Text, chats_[chat].name, scenario_.chat_title_id, "mmui::XTextView")
      .at({r.left + 20, r.top, r.left + 400, r.top + 30});
  Node& list = root.add(ControlType::List, "消息", "chat_message_list", "mmui::RecyclerListView")
                   .at({r.left, r.top + 35, r.right, r.bottom - 160});
  MessageListView::show(chats_[chat].messages, list, scenario_.wheel_scroll_pixels);
  Node& input = root.add(ControlType::Edit, "", scenario_.chat_input_id, scenario_.chat_input_class)
                    .at({r.left + 10, r.bottom - 150, r.right - 10, r.bottom - 50});
  input.on_key = [this, chat](Node& n, const KeyPress& press) {
    if (press.virtual_key == platform::vk::kReturn &&
        (scenario_.ctrl_enter_sends ? press.ctrl : !(press.ctrl || press.shift))) {
      send_into_chat(chat, n);
      return true;
    }
    return chat_input_key(n, press);
  };
  Node& send = root.add(ControlType::Button, "发送(S)", "", "mmui::XOutlineButton")
                   .at({r.right - 110, r.bottom - 45, r.right - 20, r.bottom - 15});
  std::weak_ptr<Node> weak_input = input.weak_from_this();
  send.on_click = [this, chat, weak_input](Node&) {
    if (auto in = weak_input.lock()) send_into_chat(chat, *in);
  };
}

WindowHandle WeChat::chat_window_of(const std::string& name) {
  desktop_.sync();
  auto guard = desktop_.lock();
  for (const auto& [chat, handle] : chat_windows_) {
    if (chats_[chat].name == name && desktop_.window(handle)) return handle;
  }
  return 0;
}

}  // namespace sim
