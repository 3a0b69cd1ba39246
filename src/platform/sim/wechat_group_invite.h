#pragma once
// The simulated client's group invitations: the member grid of a group's
// detail panel (cells of class "mmui::ChatMemberCell", four to a row, the
// add tile after the last one), the member picker it opens (an element of
// class "mmui::SessionPickerWindow" with a "搜索" box, result rows that read
// as selected for members, "confirm_btn" enabled once someone is ticked,
// "cancel_btn") and, for groups with `invite_confirm`, the dialog whose
// "邀请" button sends the invitation (transcript `group_invited`).
#include <memory>
#include <set>
#include <string>

#include "platform/sim/node.h"
#include "platform/sim/wechat_scenario.h"

namespace sim {

class WeChat;

// Faults of the invitation flow, set by tests.
struct GroupInviteFaults {
  // The next this-many clicks on the add tile open nothing.
  int ignored_add_tile_clicks = 0;
  // The chat's info button has no Name (as in some client builds).
  bool unnamed_info_button = false;
  // Clicks on picker rows tick nothing.
  bool picker_rows_ignore_clicks = false;
  // Contacts the picker does not list yet (a client whose contact list has
  // not caught up with a new friend).
  std::set<std::string> unlisted;
  // The picker's confirm button reports no area, so no click can be aimed
  // at it.
  bool confirm_without_area = false;
};

class WeChatGroupInvite {
 public:
  // Cell geometry of the grid: size and gaps.
  static constexpr int kCellWidth = 60;
  static constexpr int kCellHeight = 80;
  static constexpr int kColumnGap = 10;
  static constexpr int kRowGap = 8;
  static constexpr int kColumns = 4;

  explicit WeChatGroupInvite(WeChat& wechat) : wechat_(wechat) {}

  // The rectangle of the `at`-th cell of the member grid in `list`.
  static Rect member_cell_rect(const Rect& list, std::size_t at);
  // Adds a member cell (with its name under it) at grid place `at`.
  static Node& add_member_cell(Node& list, const std::string& name, const std::string& class_name,
                               std::size_t at);
  // Adds the add tile, which opens the member picker, at grid place `at`.
  void add_tile(Node& list, const Group& group, std::size_t at);
  // Whether the picker is showing, for tests.
  bool picker_open();

  GroupInviteFaults faults;

 private:
  void open_picker(const std::string& group);
  void close_picker();
  void show_rows(const std::string& keyword);
  void toggle(Node& row, const std::string& name);
  void confirm();
  void invite(const std::string& group, const std::vector<std::string>& names);
  Group* find_group(const std::string& name);

  WeChat& wechat_;
  std::weak_ptr<Node> picker_;
  std::weak_ptr<Node> rows_;
  std::weak_ptr<Node> confirm_;
  std::weak_ptr<Node> dialog_;
  std::string group_;
  std::set<std::string> chosen_;
};

}  // namespace sim
