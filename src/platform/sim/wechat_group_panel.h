#pragma once
// The simulated client's group detail panel, opened by "聊天信息" in a group
// chat: the member search box, the member cells (the first eight until
// "查看更多" expands them; the list shows eight at a time and scrolls by
// wheel), then the rows reached by Tab: "群聊名称", "群公告" (Enter opens the
// announcement window), "备注", "我在本群的昵称" (its Value is the nickname;
// Enter opens an inline editor whose Enter asks for confirmation with
// "修改"), the toggles "消息免打扰", "置顶聊天" and "保存到通讯录" (Toggle
// pattern, Space switches) and "退出群聊". Tab from the panel or any of its
// stops moves to the next stop.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/node.h"
#include "platform/sim/tab_order.h"
#include "platform/sim/wechat_scenario.h"

namespace sim {

class WeChat;

// Faults of the panel, set by tests.
struct GroupPanelFaults {
  // Cells shown before the members: (Name, ClassName), e.g. the add tile.
  std::vector<std::pair<std::string, std::string>> extra_member_cells;
  // Space reaches the toggles but changes nothing.
  bool toggles_stuck = false;
};

class WeChatGroupPanel {
 public:
  // Member cells the list shows at a time, and before "查看更多".
  static constexpr int kVisibleRows = 2;
  static constexpr int kVisibleMembers = kVisibleRows * 4;
  // Cells one wheel notch scrolls.
  static constexpr int kCellsPerNotch = 3;

  explicit WeChatGroupPanel(WeChat& wechat) : wechat_(wechat) {}

  void open(const std::string& group);
  void close();
  bool is_open() const;

  GroupPanelFaults faults;

 private:
  Group* group();
  void render_members();
  void expand_members();
  void scroll_members(int wheel_delta);
  Node& add_row(ControlType type, const std::string& name);
  void open_nickname_editor(Node& row);
  void confirm_nickname(Node& editor);
  void close_nickname_editor();
  void set_nickname(const std::string& nickname);
  void switch_toggle(Node& row, bool& state);

  WeChat& wechat_;
  std::string group_;
  std::weak_ptr<Node> panel_;
  std::weak_ptr<Node> member_list_;
  std::weak_ptr<Node> more_;
  std::weak_ptr<Node> nickname_row_;
  std::weak_ptr<Node> editor_;
  std::weak_ptr<Node> dialog_;
  TabOrder tabs_;
  bool expanded_ = false;
  int first_shown_ = 0;
  Rect chat_pane_rect_;
  int next_row_top_ = 0;
};

}  // namespace sim
