// The simulated client's pending friend requests: the request rows of the
// Contacts tab, the request detail with "前往验证" and the "通过朋友验证"
// window whose confirm button approves.
#include "platform/sim/wechat.h"
#include "platform/sim/wechat_contacts.h"

namespace sim {

// Shows pending friend requests and turns an approval into a contact and a chat row. Clicking a
// row shows that request's detail, its button opens a verification window, and confirming there
// calls approve(). Rows and details go by index into the scenario's list, whereas windows and
// approvals go by name, so a window can outlast a change of the list. approved_ runs parallel to
// that list but grows only as needed: an index past its end means not approved.
std::string WeChatContacts::request_row_text(std::size_t index) const {
  const FriendRequest& request = wechat_.scenario_.friend_requests.at(index);
  if (index < approved_.size() && approved_[index]) return request.name + " 已添加";
  return request.text;
}

void WeChatContacts::set_requests(std::vector<FriendRequest> requests) {
  auto guard = wechat_.desktop_.lock();
  wechat_.scenario_.friend_requests = std::move(requests);
  // The flags belong to positions, so they must go with the old list; a leftover flag at index 1
  // would show the new second request as added.
  approved_.clear();
  if (wechat_.tab_ == WeChat::Tab::Contacts) wechat_.show_tab(WeChat::Tab::Contacts);
}

void WeChatContacts::wire_request_row(Node& row, std::size_t index) {
  row.on_click = [this, index](Node& n) {
    for (auto& sibling : n.parent()->children()) sibling->selected = false;
    n.selected = true;
    wechat_.react([this, index] { show_request(index); });
  };
}

void WeChatContacts::show_request(std::size_t index) {
  auto pane = wechat_.chat_pane_.lock();
  // Does nothing if the pane has gone or another tab is showing by the time the reaction runs.
  if (!pane || wechat_.tab_ != WeChat::Tab::Contacts) return;
  pane->clear_children();
  const FriendRequest& request = wechat_.scenario_.friend_requests.at(index);
  const Rect r = pane->rect;
  pane->add(ControlType::Text, request.name, "", "mmui::XTextView").at({r.left + 40, r.top + 40, r.right - 40, r.top + 80});
  pane->add(ControlType::Text, request.text, "", "mmui::XTextView").at({r.left + 40, r.top + 90, r.right - 40, r.top + 120});
  if ((index < approved_.size() && approved_[index]) || faults.no_verify_button) return;
  Node& verify = pane->add(ControlType::Button, "前往验证", "", "mmui::XOutlineButton")
                     .at({r.left + 40, r.top + 140, r.left + 200, r.top + 180});
  // The handler keeps the name rather than the index, which could point at someone else after
  // set_requests().
  const std::string name = wechat_.scenario_.friend_requests.at(index).name;
  verify.on_click = [this, name](Node&) {
    if (faults.ignored_verify_clicks > 0) {
      --faults.ignored_verify_clicks;
      return;
    }
    wechat_.react([this, name] { open_verify_window_for(name); });
  };
}

void WeChatContacts::fault_approved_chat_row(Node& row, const std::string& name) const {
  if (!faults.approved_chat_ignores_selection) return;
  const auto& requests = wechat_.scenario_.friend_requests;
  // Bounded by both sizes, since approved_ may be shorter than the request list.
  for (std::size_t i = 0; i < approved_.size() && i < requests.size(); ++i) {
    if (approved_[i] && requests[i].name == name) {
      row.ignores_clicks = true;
      row.ignores_select = true;
    }
  }
}

// Returns the first match, so requests sharing a name share one approval.
int WeChatContacts::request_index(const std::string& name) const {
  const auto& requests = wechat_.scenario_.friend_requests;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void WeChatContacts::open_verify_window_for(const std::string& name) {
  if (!wechat_.running_ || !wechat_.main_) return;
  close_in(verify_, name);
  const auto& s = wechat_.scenario_;
  Window& window = open_window(kVerifyTitle, "mmui::VerifyFriendWindow", s.verify_window_width, s.verify_window_height);
  verify_[name] = window.handle;
  window.root->add(ControlType::Edit, "备注名", "", "mmui::XTextEdit")
      .with_value(name)
      .at({window.rect.left + 20, window.rect.top + 60, window.rect.right - 20, window.rect.top + 100});
  add_confirm_button(window).on_click = [this, name](Node&) { approve(name); };
}

void WeChatContacts::approve(const std::string& name) {
  // A request the list no longer shows can still be approved from its window.
  const int index = request_index(name);
  if (index >= 0) {
    // Approving index 2 with no flags yet grows the vector to three, all false, before the last is
    // set. A repeated approval then returns early, with no further record or chat row.
    if (approved_.size() <= static_cast<std::size_t>(index)) approved_.resize(index + 1, false);
    if (approved_[index]) return;
    approved_[index] = true;
  }
  const std::string first_message = index >= 0 ? wechat_.scenario_.friend_requests[index].first_message : "";
  make_contact(name);
  jsonx::ordered_json members;
  members["name"] = name;
  wechat_.record("request_approved", members);
  close_in(verify_, name);

  // Each row goes in at the top. With two extra rows and no delay, the list starts with the
  // approved person, then 路人2, then 路人1.
  for (int i = 0; i < faults.extra_rows_on_approval; ++i) {
    const std::string other = "路人" + std::to_string(i + 1);
    wechat_.add_row(other, other + " 你好", 0);
  }
  const std::string text = first_message.empty() ? std::string(kApprovedFirstMessage) : first_message;
  if (faults.approved_row_delay > 0) {
    std::weak_ptr<bool> running = wechat_.alive_;
    wechat_.desktop_.after(faults.approved_row_delay, [this, running, name, text] {
      if (running.lock()) wechat_.add_row(name, text, 0);
    });
  } else {
    wechat_.add_row(name, text, 0);
  }
  // Shows the tab again because the request's row text has changed to its approved form.
  if (wechat_.tab_ == WeChat::Tab::Contacts) wechat_.show_tab(WeChat::Tab::Contacts);
}

}  // namespace sim
