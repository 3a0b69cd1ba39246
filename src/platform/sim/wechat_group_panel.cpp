/*
 * Builds a group's detail panel as nodes over the right side of the chat pane and lets key, click
 * and wheel handlers change the scenario's data. Opening lays the parts out from top to bottom,
 * with `next_row_top_` carrying the height reached and `tabs_` taking the stops in the same order.
 * Handlers look the group up again by `group_`, and nodes are held weakly, so each use first tests
 * that its target still exists. A new nickname or a switched toggle goes into the scenario's
 * `Group`, so a reopened panel shows it, and is recorded in the transcript.
 */
#include "platform/sim/wechat_group_panel.h"

#include <algorithm>

#include "platform/sim/wechat.h"

namespace sim {
namespace {

constexpr int kPanelWidth = 300;
constexpr int kRowHeight = 25;
constexpr const char* kMemberCell = "mmui::ChatMemberCell";
constexpr const char* kNicknameMarker = "我在本群的昵称";

// A press with Ctrl or Alt held does not count, so Ctrl+Tab or Alt+Return falls through to
// whatever else handles keys.
bool is_key(const KeyPress& press, std::uint8_t key) {
  return press.virtual_key == key && !press.ctrl && !press.alt;
}

}  // namespace

const Group* WeChat::group(const std::string& name) {
  // The sync runs before the lock is taken. The result points into `scenario_.groups`, so it holds
  // only while that vector keeps its elements in place. With duplicate names the first group wins,
  // and an unknown name gives null.
  desktop_.sync();
  auto guard = desktop_.lock();
  for (const auto& g : scenario_.groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// Takes no lock and does no sync, unlike `WeChat::group`. Null means that no group in the scenario
// has the name in `group_`.
Group* WeChatGroupPanel::group() {
  for (auto& g : wechat_.scenario_.groups) {
    if (g.name == group_) return &g;
  }
  return nullptr;
}

bool WeChatGroupPanel::is_open() const {
  // A removed node can outlive its removal while something still holds it, so `alive()` is tested
  // as well as the pointer.
  auto panel = panel_.lock();
  return panel && panel->alive();
}

void WeChatGroupPanel::open(const std::string& name) {
  // Closing first puts the chat pane back to its full width. Otherwise the narrowed rectangle
  // would be saved below as the one to restore. It also means that a failed open, for want of a
  // main window or a known group, leaves no earlier panel showing.
  close();
  Node* root = wechat_.search_.main_root();
  if (!root) return;
  group_ = name;
  Group* g = group();
  if (!g) return;
  expanded_ = false;
  first_shown_ = 0;
  tabs_.clear();

  const Rect r = root->rect;
  // The side panel takes the right of the chat pane while it is open and
  // lies over it, so clicks on the panel reach the panel.
  Node& panel = root->add(ControlType::Group, "聊天信息", "", "mmui::ChatRoomMemberInfoView")
                    .at({r.right - kPanelWidth, r.top + 25, r.right, r.bottom});
  // Must be set before the first `add_row`, which finds the panel through it.
  panel_ = panel.weak_from_this();
  if (auto pane = wechat_.chat_pane_.lock()) {
    chat_pane_rect_ = pane->rect;
    pane->rect.right = panel.rect.left;
  }
  // The handlers of the rows return false for Tab, which leaves the key to this one. It starts
  // from the focused node, not from a position kept here.
  panel.on_key = [this](Node&, const KeyPress& press) {
    if (!is_key(press, platform::vk::kTab)) return false;
    return tabs_.advance(wechat_.desktop_, wechat_.desktop_.focused_node());
  };

  const int left = panel.rect.left;
  const int right = panel.rect.right;
  Node& box = panel.add(ControlType::Edit, "搜索", "", "mmui::XLineEdit")
                  .at({left + 10, r.top + 35, right - 10, r.top + 65});
  box.value = "";
  box.focusable = true;
  box.on_key = [this](Node&, const KeyPress& press) {
    if (!is_key(press, platform::vk::kEscape)) return false;
    close();
    return true;
  };
  // Stops are added as they stand on the panel: the search box, the "查看更多" button if there is one,
  // then the rows.
  tabs_.add(box);

  const int list_top = r.top + 75;
  // The height fits two rows of cells with their gaps and a margin: 2 * (80 + 8) + 10 = 186
  // pixels.
  Node& list = panel.add(ControlType::List, "聊天成员", "chat_member_list", "mmui::XTableView")
                   .at({left, list_top, right, list_top + kVisibleRows * (WeChatGroupInvite::kCellHeight + WeChatGroupInvite::kRowGap) + 10});
  list.on_wheel = [this](Node&, int delta) { scroll_members(delta); };
  // `render_members` returns without drawing while this is unset, so it comes before the call.
  member_list_ = list.weak_from_this();
  render_members();
  next_row_top_ = list.rect.bottom + 5;

  // Eight members fit without the button; the ninth brings it in.
  if (static_cast<int>(g->members.size()) > kVisibleMembers) {
    Node& more = panel.add(ControlType::Button, "查看更多", "", "mmui::XButton")
                     .at({left + 100, next_row_top_, right - 100, next_row_top_ + kRowHeight});
    more.on_key = [this](Node&, const KeyPress& press) {
      if (!is_key(press, platform::vk::kReturn)) return false;
      expand_members();
      return true;
    };
    more.on_click = [this](Node&) { expand_members(); };
    more_ = more.weak_from_this();
    tabs_.add(more);
  }
  // The button's place is skipped even when there is no button, so the rows below stand at the
  // same height for small and large groups.
  next_row_top_ += kRowHeight + 5;

  add_row(ControlType::ListItem, "群聊名称 " + g->name);
  Node& announcement = add_row(ControlType::ListItem, "群公告");
  announcement.on_key = [this](Node&, const KeyPress& press) {
    if (!is_key(press, platform::vk::kReturn)) return false;
    // Copied, so that the reaction opens the announcement of the group shown at this key press,
    // even if `group_` has changed when it runs.
    const std::string group = group_;
    wechat_.react([this, group] { wechat_.announcement_.open(group); });
    return true;
  };
  add_row(ControlType::ListItem, "备注");
  Node& nickname = add_row(ControlType::ListItem, kNicknameMarker);
  nickname.value = g->my_nickname;
  nickname.on_key = [this](Node& row, const KeyPress& press) {
    if (!is_key(press, platform::vk::kReturn)) return false;
    open_nickname_editor(row);
    return true;
  };
  nickname_row_ = nickname.weak_from_this();
  Node& mute = add_row(ControlType::CheckBox, "消息免打扰");
  mute.with_toggle(g->muted ? uia::ToggleState::On : uia::ToggleState::Off);
  mute.on_key = [this](Node& row, const KeyPress& press) {
    if (!is_key(press, platform::vk::kSpace) || !group()) return false;
    // Passes a reference into the scenario, which is why the group is looked up and tested for
    // null first.
    switch_toggle(row, group()->muted);
    return true;
  };
  // A click switches it too, as the client's switches do.
  mute.on_click = [this](Node& row) {
    if (group()) switch_toggle(row, group()->muted);
  };
  Node& pin = add_row(ControlType::CheckBox, "置顶聊天");
  pin.with_toggle(g->pinned ? uia::ToggleState::On : uia::ToggleState::Off);
  pin.on_key = [this](Node& row, const KeyPress& press) {
    if (!is_key(press, platform::vk::kSpace) || !group()) return false;
    switch_toggle(row, group()->pinned);
    return true;
  };
  pin.on_click = [this](Node& row) {
    if (group()) switch_toggle(row, group()->pinned);
  };
  add_row(ControlType::CheckBox, "保存到通讯录").with_toggle(uia::ToggleState::Off);
  add_row(ControlType::Button, "退出群聊");
}

// Places a row at `next_row_top_`, moves that down by one row height and makes the row a Tab stop.
// The panel is used without a null test, so call this only while `panel_` is set.
Node& WeChatGroupPanel::add_row(ControlType type, const std::string& name) {
  auto panel = panel_.lock();
  Node& row = panel->add(type, name, "", type == ControlType::CheckBox ? "mmui::XSwitchButton" : "mmui::XTableCell")
                  .at({panel->rect.left, next_row_top_, panel->rect.right, next_row_top_ + kRowHeight});
  row.focusable = true;
  next_row_top_ += kRowHeight;
  tabs_.add(row);
  return row;
}

void WeChatGroupPanel::close() {
  // The confirmation dialog hangs on the main window's root, not on the panel, so removing the
  // panel alone would leave it on screen.
  close_nickname_editor();
  if (auto panel = panel_.lock(); panel && panel->alive()) {
    panel->remove();
    // Restored only when a live panel was removed, so a second close does not put an old rectangle
    // over the pane's present one.
    if (auto pane = wechat_.chat_pane_.lock()) pane->rect = chat_pane_rect_;
  }
  panel_.reset();
  tabs_.clear();
}

// --- Members ---

void WeChatGroupPanel::render_members() {
  auto list = member_list_.lock();
  Group* g = group();
  if (!list || !g) return;
  list->clear_children();
  // The extra cells stand before the members and count as cells when scrolling.
  std::vector<std::pair<std::string, std::string>> cells = faults.extra_member_cells;
  const std::size_t shown = expanded_ ? g->members.size()
                                      : std::min<std::size_t>(g->members.size(), kVisibleMembers);
  for (std::size_t i = 0; i < shown; ++i) cells.emplace_back(g->members[i], kMemberCell);
  // A grid of four cells a row; the add tile follows the last member once
  // the end of the list is shown.
  const std::size_t end = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(first_shown_ + kVisibleMembers));
  std::size_t place = 0;
  // `i` walks all cells while `place` counts from the top of the list. With 10 members expanded
  // and `first_shown_` at 2, cells 2 to 9 take places 0 to 7 and the add tile gets place 8.
  for (std::size_t i = static_cast<std::size_t>(first_shown_); i < end; ++i, ++place) {
    WeChatGroupInvite::add_member_cell(*list, cells[i].first, cells[i].second, place);
  }
  // Reaching the last cell is not enough while the list is collapsed. With 12 members only 8 cells
  // exist, so `end` equals their count, yet the tile waits for the expansion.
  if (end == cells.size() && (expanded_ || static_cast<int>(g->members.size()) <= kVisibleMembers)) {
    wechat_.group_invite_.add_tile(*list, *g, place);
  }
}

void WeChatGroupPanel::expand_members() {
  if (expanded_) return;
  expanded_ = true;
  if (auto more = more_.lock(); more && more->alive()) more->remove();
  render_members();
  // The button that may have held the focus is gone, so the focus moves to the list.
  if (auto list = member_list_.lock()) wechat_.desktop_.focus_node(*list);
}

void WeChatGroupPanel::scroll_members(int wheel_delta) {
  Group* g = group();
  if (!g) return;
  const int total = static_cast<int>(faults.extra_member_cells.size()) +
                    (expanded_ ? static_cast<int>(g->members.size())
                               : std::min<int>(static_cast<int>(g->members.size()), kVisibleMembers));
  // Whole notches only: a smaller delta divides to zero and moves nothing.
  const int notches = wheel_delta / platform::mouse::kWheelDelta;
  // With 20 members expanded, one notch down (-1) moves the first cell from 0 to 3, and the
  // furthest start is 20 - 8 = 12. The inner max keeps the upper bound from falling below zero
  // when fewer than eight cells exist.
  first_shown_ = std::clamp(first_shown_ - notches * kCellsPerNotch, 0, std::max(0, total - kVisibleMembers));
  render_members();
}

// --- Own nickname ---

void WeChatGroupPanel::open_nickname_editor(Node& row) {
  // Enter on the row while an editor is open replaces that editor instead of adding a second one.
  close_nickname_editor();
  Group* g = group();
  if (!g) return;
  // Without a nickname of its own in the group the editor starts from the
  // account's name, as the client shows it.
  const std::string current = g->my_nickname.empty() ? wechat_.scenario_.nickname : g->my_nickname;
  Node& editor = row.add(ControlType::Edit, "", "", "mmui::XValidatorTextEdit")
                     .at({row.rect.left + 150, row.rect.top, row.rect.right - 10, row.rect.bottom});
  editor.value = current;
  editor.on_key = [this](Node& e, const KeyPress& press) {
    if (is_key(press, platform::vk::kEscape)) {
      close_nickname_editor();
      if (auto r = nickname_row_.lock(); r && r->alive()) wechat_.desktop_.focus_node(*r);
      return true;
    }
    if (is_key(press, platform::vk::kReturn)) {
      confirm_nickname(e);
      return true;
    }
    return false;  // typing, Ctrl+A and Ctrl+V as in any edit
  };
  editor_ = editor.weak_from_this();
  wechat_.desktop_.focus_node(editor);
}

void WeChatGroupPanel::confirm_nickname(Node& editor) {
  // A second Enter while the dialog is up does not stack another on it.
  if (auto open = dialog_.lock(); open && open->alive()) return;
  Node* root = wechat_.search_.main_root();
  if (!root) return;
  const Rect r = root->rect;
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  Node& dialog = root->add(ControlType::Pane, "", "", "mmui::XDialog").at({cx - 160, cy - 70, cx + 160, cy + 70});
  dialog.add(ControlType::Text, "修改群昵称后，群成员将看到你的新昵称").at({cx - 150, cy - 60, cx + 150, cy - 20});
  Node& cancel = dialog.add(ControlType::Button, "取消", "", "mmui::XOutlineButton").at({cx - 120, cy + 20, cx - 20, cy + 55});
  cancel.on_click = [this](Node&) { close_nickname_editor(); };
  Node& confirm = dialog.add(ControlType::Button, "修改", "", "mmui::XButton").at({cx + 20, cy + 20, cx + 120, cy + 55});
  // The text is taken when the dialog opens, so "修改" applies what was typed at that moment and
  // does not need the editor node.
  const std::string nickname = editor.value.value_or("");
  confirm.on_click = [this, nickname](Node&) {
    set_nickname(nickname);
    close_nickname_editor();
  };
  dialog_ = dialog.weak_from_this();
}

void WeChatGroupPanel::close_nickname_editor() {
  // Dialog and editor have different parents, the root and the nickname row, so each is removed by
  // itself. With neither open this does nothing.
  if (auto dialog = dialog_.lock(); dialog && dialog->alive()) dialog->remove();
  if (auto editor = editor_.lock(); editor && editor->alive()) editor->remove();
  dialog_.reset();
  editor_.reset();
}

void WeChatGroupPanel::set_nickname(const std::string& nickname) {
  Group* g = group();
  if (!g) return;
  // An empty nickname is stored as it is; the next editor then starts from the account's name.
  g->my_nickname = nickname;
  if (auto row = nickname_row_.lock(); row && row->alive()) row->value = nickname;
  jsonx::ordered_json members;
  members["group"] = g->name;
  members["nickname"] = nickname;
  wechat_.record("nickname_set", members);
}

// --- Toggles ---

void WeChatGroupPanel::switch_toggle(Node& row, bool& state) {
  // A stuck toggle leaves the scenario, the node and the transcript untouched.
  if (faults.toggles_stuck) return;
  // `state` is the group's own `muted` or `pinned` field, so the flip is kept after the panel
  // closes.
  state = !state;
  row.toggle = state ? uia::ToggleState::On : uia::ToggleState::Off;
  jsonx::ordered_json members;
  members["group"] = group_;
  members["toggle"] = row.name;
  members["on"] = state;
  wechat_.record("toggle_set", members);
}

}  // namespace sim
