// The simulated client's member grid, member picker and invitation.
#include "platform/sim/wechat_group_invite.h"

#include <algorithm>

#include "common/text.h"
#include "platform/sim/wechat.h"

namespace sim {
namespace {

// Invites contacts to a group through a picker drawn inside the main window's tree. A click on the
// add tile opens it, row clicks toggle names in chosen_, and the confirm button passes them to
// invite(), at once or after a dialog when the group asks for confirmation. Opening a picker
// resets group_ and chosen_, which searching and confirming work from. Nodes are remembered
// through weak pointers, which have to be locked before use, and groups are looked up again by
// name at each step.
constexpr const char* kMemberCell = "mmui::ChatMemberCell";
constexpr int kPickerRowHeight = 56;

}  // namespace

Group* WeChatGroupInvite::find_group(const std::string& name) {
  auto& groups = wechat_.scenario_.groups;
  auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == name; });
  // Points into the scenario's own list, so use it at once and keep the name, not the pointer, in
  // handlers.
  return it == groups.end() ? nullptr : &*it;
}

bool WeChatGroupInvite::picker_open() {
  wechat_.desktop_.sync();
  auto guard = wechat_.desktop_.lock();
  auto picker = picker_.lock();
  return picker && picker->alive();
}

// --- Member grid ---

Rect WeChatGroupInvite::member_cell_rect(const Rect& list, std::size_t at) {
  // Cells fill row by row from index 0. Index kColumns gives column 0 of the second row, one cell
  // height plus one gap below the first.
  const int x = list.left + 10 + static_cast<int>(at % kColumns) * (kCellWidth + kColumnGap);
  const int y = list.top + 10 + static_cast<int>(at / kColumns) * (kCellHeight + kRowGap);
  return Rect{x, y, x + kCellWidth, y + kCellHeight};
}

Node& WeChatGroupInvite::add_member_cell(Node& list, const std::string& name, const std::string& class_name,
                                         std::size_t at) {
  Node& cell = list.add(ControlType::ListItem, name, "", class_name).at(member_cell_rect(list.rect, at));
  cell.add(ControlType::Text, name, "", "mmui::XTextView")
      .at({cell.rect.left, cell.rect.bottom - 20, cell.rect.right, cell.rect.bottom});
  return cell;
}

void WeChatGroupInvite::add_tile(Node& list, const Group& group, std::size_t at) {
  Node& add = list.add(ControlType::Button, "", "", "mmui::ChatMemberOperateCell").at(member_cell_rect(list.rect, at));
  add.on_click = [this, name = group.name](Node&) {
    if (faults.ignored_add_tile_clicks > 0) {
      --faults.ignored_add_tile_clicks;
      return;
    }
    wechat_.react([this, name] { open_picker(name); });
  };
}

// --- Picker ---

void WeChatGroupInvite::open_picker(const std::string& group) {
  Node* root = wechat_.main_tree();
  if (!root || !find_group(group)) return;
  // Closing first keeps to one picker. The choice is cleared as well, so names ticked for another
  // group don't carry over.
  close_picker();
  group_ = group;
  chosen_.clear();
  const Rect m = root->rect;
  // The bottom edge gives way in a low main window: one that is 600 high and starts at 0 gets a
  // picker from 60 to 580, not to 660.
  Node& picker = root->add(ControlType::Window, "", "", "mmui::SessionPickerWindow")
                     .at({m.left + 250, m.top + 60, m.left + 750, std::min(m.top + 660, m.bottom - 20)});
  const Rect r = picker.rect;
  Node& box = picker.add(ControlType::Edit, "搜索", "", "mmui::XLineEdit").at({r.left + 20, r.top + 20, r.left + 240, r.top + 50});
  box.on_text_changed = [this](Node& edit) { show_rows(edit.value.value_or("")); };
  Node& confirm = picker.add(ControlType::Button, "完成", "confirm_btn", "mmui::XOutlineButton")
                      .at(faults.confirm_without_area ? Rect{} : Rect{r.right - 220, r.bottom - 50, r.right - 120, r.bottom - 15})
                      .disabled();
  confirm.on_click = [this](Node&) { this->confirm(); };
  picker.add(ControlType::Button, "取消", "cancel_btn", "mmui::XOutlineButton")
      .at({r.right - 110, r.bottom - 50, r.right - 10, r.bottom - 15})
      .on_click = [this](Node&) { close_picker(); };
  // Must be set before show_rows(), which returns at once without a live picker.
  picker_ = picker.weak_from_this();
  confirm_ = confirm.weak_from_this();
  show_rows("");
}

void WeChatGroupInvite::close_picker() {
  if (auto picker = picker_.lock(); picker && picker->alive()) picker->remove();
  picker_.reset();
}

// Rebuilds the list for each keyword. Ticks survive a search because they come from chosen_, not
// from the old rows.
void WeChatGroupInvite::show_rows(const std::string& keyword) {
  auto picker = picker_.lock();
  const Group* group = find_group(group_);
  if (!picker || !picker->alive() || !group) return;
  if (auto old = rows_.lock(); old && old->alive()) old->remove();
  const Rect r = picker->rect;
  // Trimming only decides whether this is a search; the match uses the keyword as typed, spaces
  // included.
  const bool searching = !text::trim(keyword).empty();
  Node& list = picker->add(ControlType::List, "", searching ? "sp_search_result_list" : "sp_to_select_contact_list",
                           "mmui::XTableView")
                   .at({r.left + 20, r.top + 60, r.left + 240, r.bottom - 60});
  rows_ = list.weak_from_this();
  int top = list.rect.top;
  for (const Contact& contact : wechat_.scenario_.contacts) {
    const std::string shown = contact.remark.empty() ? contact.name : contact.remark;
    // Skipped contacts leave no gap, as `top` moves on only after a row has been added.
    if (searching && !text::contains(contact.name, keyword) && !text::contains(contact.remark, keyword)) continue;
    if (faults.unlisted.count(contact.name)) continue;
    const bool member = std::count(group->members.begin(), group->members.end(), contact.name) > 0;
    Node& row = list.add(ControlType::ListItem, "", "", kMemberCell)
                    .selectable_item(member || chosen_.count(contact.name) > 0)
                    .at({list.rect.left, top, list.rect.right, top + kPickerRowHeight});
    row.add(ControlType::Text, shown, "", "mmui::XTextView").at({row.rect.left + 50, top + 15, row.rect.right, top + 40});
    // Members show as selected but get no click handler, so a click can't put them into chosen_.
    if (!member) row.on_click = [this, name = contact.name](Node& n) { toggle(n, name); };
    // The empty handler means that selecting a row without a click leaves chosen_ as it was.
    row.on_select = [](Node&) {};
    top += kPickerRowHeight;
  }
}

void WeChatGroupInvite::toggle(Node& row, const std::string& name) {
  if (faults.picker_rows_ignore_clicks) return;
  // erase() returns 0 when the name was not chosen, so one call is both the test and the removal.
  if (chosen_.erase(name) == 0) chosen_.insert(name);
  row.selected = chosen_.count(name) > 0;
  if (auto confirm = confirm_.lock()) confirm->enabled = !chosen_.empty();
}

void WeChatGroupInvite::confirm() {
  // Copied because the dialog may still be waiting when another picker resets chosen_ and group_.
  const std::vector<std::string> names(chosen_.begin(), chosen_.end());
  const std::string group = group_;
  close_picker();
  Group* g = find_group(group);
  Node* root = wechat_.main_tree();
  if (!g || names.empty() || !root) return;
  if (!g->invite_confirm) {
    invite(group, names);
    return;
  }
  const Rect m = root->rect;
  Node& dialog = root->add(ControlType::Window, "", "", "mmui::XDialog").at({m.left + 350, m.top + 250, m.left + 650, m.top + 420});
  dialog.add(ControlType::Text, "群聊开启了邀请确认，是否邀请对方加入群聊？", "", "mmui::XTextView")
      .at({dialog.rect.left + 20, dialog.rect.top + 20, dialog.rect.right - 20, dialog.rect.top + 80});
  dialog.add(ControlType::Button, "邀请", "", "mmui::XOutlineButton")
      .at({dialog.rect.left + 100, dialog.rect.bottom - 50, dialog.rect.left + 200, dialog.rect.bottom - 15})
      .on_click = [this, group, names](Node&) {
    if (auto d = dialog_.lock(); d && d->alive()) d->remove();
    invite(group, names);
  };
  dialog_ = dialog.weak_from_this();
}

void WeChatGroupInvite::invite(const std::string& group, const std::vector<std::string>& names) {
  Group* g = find_group(group);
  if (!g) return;
  // Appends without a duplicate check, relying on the picker to leave out present members.
  for (const auto& name : names) g->members.push_back(name);
  jsonx::ordered_json members;
  members["group"] = group;
  members["members"] = names;
  wechat_.record("group_invited", members);
  // A panel that is already open is opened again so that it can show the new members.
  if (wechat_.search_.group_panel_open()) wechat_.search_.open_group_panel(group);
}

}  // namespace sim
