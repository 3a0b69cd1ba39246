// The simulated client's add-friend flow from a greeting chat: the
// not-a-friend banner, the profile popup and the application window.
#include "platform/sim/wechat_contacts.h"

#include <algorithm>

#include "common/text.h"
#include "platform/sim/wechat.h"

namespace sim {

// Takes a simulated stranger from greeting chat to friend. The banner on the chat pane opens the
// profile popup, the popup's button opens an application window, and that window's confirm button
// adds the contact, records it and reopens the chat pane. One popup is tracked in popup_,
// application windows per person in a map. A window closed by its cancel button or by WM_CLOSE
// leaves its handle behind, so handles are read through alive() or alive_in(), which check them
// against the desktop and drop dead ones.
bool WeChatContacts::is_contact(const std::string& name) const {
  const auto& contacts = wechat_.scenario_.contacts;
  return std::any_of(contacts.begin(), contacts.end(), [&](const Contact& c) { return c.name == name; });
}

// Does nothing when the exact name is already listed, so confirming twice keeps one entry.
void WeChatContacts::make_contact(const std::string& name) {
  if (!is_contact(name)) wechat_.scenario_.contacts.push_back({name, ""});
}

// Takes the handle by reference so that a stale one is zeroed in the caller's field, not just left
// out of the result.
WindowHandle WeChatContacts::alive(WindowHandle& handle) {
  if (handle && !wechat_.desktop_.window(handle)) handle = 0;
  return handle;
}

WindowHandle WeChatContacts::profile_popup() {
  wechat_.desktop_.sync();
  auto guard = wechat_.desktop_.lock();
  return alive(popup_);
}

// Drops dead entries on its way but stops at the first match, so later entries may still be stale.
// With Amy's window closed and Bob's open, an empty name erases Amy and returns Bob; with several
// open, the first in name order wins.
WindowHandle WeChatContacts::alive_in(std::map<std::string, WindowHandle>& windows, const std::string& name) {
  for (auto it = windows.begin(); it != windows.end();) {
    if (!wechat_.desktop_.window(it->second)) {
      it = windows.erase(it);
    } else if (name.empty() || it->first == name) {
      return it->second;
    } else {
      ++it;
    }
  }
  return 0;
}

void WeChatContacts::close_in(std::map<std::string, WindowHandle>& windows, const std::string& name) {
  if (const WindowHandle handle = alive_in(windows, name)) wechat_.desktop_.destroy_window(handle);
  windows.erase(name);
}

WindowHandle WeChatContacts::apply_window(const std::string& name) {
  wechat_.desktop_.sync();
  auto guard = wechat_.desktop_.lock();
  return alive_in(apply_, name);
}

WindowHandle WeChatContacts::verify_window(const std::string& name) {
  wechat_.desktop_.sync();
  auto guard = wechat_.desktop_.lock();
  return alive_in(verify_, name);
}

Window& WeChatContacts::open_window(const std::string& title, const std::string& root_class, int width,
                                    int height, bool topmost) {
  const Rect main = wechat_.main_rect();
  WindowSpec spec;
  spec.pid = wechat_.pid_;
  spec.class_name = "Qt51514QWindowToolSaveBits";
  spec.title = title;
  spec.root_class = root_class;
  spec.rect = {main.left + 275, main.top + 10, main.left + 275 + width, main.top + 10 + height};
  spec.topmost = topmost;
  Window& window = wechat_.desktop_.create_window(spec);
  // The deferred close may run after the client has gone, so it touches `this` only if this weak
  // pointer still locks. The handle is copied because the Window reference need not outlive the
  // message.
  std::weak_ptr<bool> running = wechat_.alive_;
  window.on_message = [this, running](Window& w, unsigned message, std::uintptr_t, std::intptr_t) {
    // Closed once the message has been handled, not from inside it.
    if (message == platform::wm::kClose) {
      wechat_.desktop_.after(0.0, [this, running, handle = w.handle] {
        if (running.lock()) wechat_.desktop_.destroy_window(handle);
      });
    }
    return std::intptr_t{0};
  };
  wechat_.desktop_.activate_window(window.handle);
  return window;
}

Node& WeChatContacts::add_confirm_button(Window& window) {
  const Rect r = window.rect;
  // Integer arithmetic, rounded down: in a 500 by 600 window the centre lies 180 from the left and
  // 564 from the top. Confirm then covers 130 to 230 across and cancel 240 to 340.
  const int x = r.left + r.width() * 36 / 100;
  const int y = r.top + r.height() * 94 / 100;
  Node& root = *window.root;
  root.add(ControlType::Text, window.title, "", "mmui::XTextView").at({r.left + 20, r.top + 10, r.right - 20, r.top + 40});
  root.add(ControlType::Button, "取消", "", "mmui::XOutlineButton")
      .at({x + 60, y - 18, std::min(r.right, x + 160), y + 18})
      .on_click = [this, handle = window.handle](Node&) { wechat_.desktop_.destroy_window(handle); };
  return root.add(ControlType::Button, "确定", "", "mmui::XOutlineButton")
      .at({std::max(r.left, x - 50), y - 18, x + 50, y + 18});
}

// --- Greeting chats ---

void WeChatContacts::add_banner(Node& pane, int chat) {
  const std::string& name = wechat_.chats_[chat].name;
  const int index = wechat_.row_of_chat(chat);
  // The index test must come first, as it keeps a chat without a row from indexing rows_ with a
  // negative number. The marker is looked for in the row's current text, so a stranger whose row
  // no longer shows it gets no banner.
  if (index < 0 || is_contact(name) || !text::contains(wechat_.rows_[index].text, kGreetingMarker)) return;
  const Rect r = pane.rect;
  Node& banner = pane.add(ControlType::Pane, "", "", "mmui::ChatStrangerTipsView")
                     .at({r.left, r.top + 35, r.right, r.top + 75});
  banner.add(ControlType::Text, "对方还不是你的朋友", "", "mmui::XTextView")
      .at({r.left + 20, r.top + 40, r.left + 300, r.top + 70});
  banner.add(ControlType::Button, "添加到通讯录", "", "mmui::XButton")
      .at({r.left + 300, r.top + 40, r.left + 420, r.top + 70});
  // `name` is a reference into chats_, so the handler captures a copy. The fault is read at the
  // click, which lets a test set it after the banner is drawn.
  banner.on_click = [this, name](Node&) {
    if (faults.no_profile_popup) return;
    wechat_.react([this, name] { open_profile_popup(name); });
  };
}

void WeChatContacts::open_profile_popup(const std::string& name) {
  if (!wechat_.running_ || !wechat_.main_) return;
  if (alive(popup_)) wechat_.desktop_.destroy_window(popup_);
  // A popup stays over the main window when that is brought forward.
  Window& popup = open_window("", "mmui::ProfileUniquePop", 340, 420, true);
  popup_ = popup.handle;
  const Rect r = popup.rect;
  Node& content = popup.root->add(ControlType::Pane, "", "fixed_height_v1_view", "mmui::XView").at(r);
  content.add(ControlType::Text, name, "fixed_height_v1_view.content_v_view.nickname", "mmui::XTextView")
      .at({r.left + 20, r.top + 20, r.right - 20, r.top + 50});
  content.add(ControlType::Text, "来源: 打招呼", "fixed_height_v1_view.content_v_view.source", "mmui::XTextView")
      .at({r.left + 20, r.top + 60, r.right - 20, r.top + 90});
  Node& add = content.add(ControlType::Button, "添加到通讯录", kAddFriendButtonId, "mmui::XOutlineButton")
                  .at({r.left + 100, r.bottom - 60, r.right - 100, r.bottom - 20});
  // Ignored clicks are counted down: with a count of 2, the third click opens the window.
  add.on_click = [this, name](Node&) {
    if (faults.ignored_add_friend_clicks > 0) {
      --faults.ignored_add_friend_clicks;
      return;
    }
    wechat_.react([this, name] { open_apply_window(name); });
  };
}

void WeChatContacts::open_apply_window(const std::string& name) {
  if (!wechat_.running_ || !wechat_.main_) return;
  // An application takes the place of the popup. close_in() then closes an earlier window of the
  // same person; other people's stay open.
  if (alive(popup_)) wechat_.desktop_.destroy_window(popup_);
  popup_ = 0;
  close_in(apply_, name);
  const auto& s = wechat_.scenario_;
  Window& window = open_window(kApplyTitle, "mmui::VerifyFriendWindow", s.apply_window_width, s.apply_window_height);
  apply_[name] = window.handle;
  window.root->add(ControlType::Edit, "发送添加朋友申请", "", "mmui::XTextEdit")
      .with_value("我是" + s.nickname)
      .at({window.rect.left + 20, window.rect.top + 60, window.rect.right - 20, window.rect.top + 140});
  add_confirm_button(window).on_click = [this, name](Node&) { confirm_application(name); };
}

void WeChatContacts::confirm_application(const std::string& name) {
  // Has to precede the reopening below: add_banner() skips contacts, so a pane rebuilt before this
  // could show the banner again.
  make_contact(name);
  jsonx::ordered_json members;
  members["name"] = name;
  wechat_.record("friend_added", members);
  if (!faults.apply_window_stays_open) close_in(apply_, name);
  // The open chat loses its banner.
  if (wechat_.open_chat_ && wechat_.chats_[*wechat_.open_chat_].name == name) {
    const int chat = *wechat_.open_chat_;
    wechat_.close_chat_pane();
    wechat_.open_chat_pane(chat);
  }
}

}  // namespace sim
