// The member list of a group's detail panel. The list is virtualised: it
// holds only the cells in view, so the names are collected while it is
// scrolled down until several passes add nothing.
#include <algorithm>
#include <array>
#include <exception>
#include <set>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/core/landmarks.h"
#include "common/text.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/features/groups/group_page_steps.h"

namespace vexel {
namespace {

using uia::ControlType;

constexpr auto kMemberListIds = landmarks::MEMBER_LIST.values;
constexpr std::array<std::string_view, 3> kMemberListClasses = {"mmui::QFReuseGridWidget", "mmui::XListView",
                                                                "mmui::XListWidget"};
constexpr std::string_view kMemberCellClass = landmarks::MEMBER_CELL.value();
constexpr std::string_view kViewMore = landmarks::VIEW_MORE.value();
constexpr int kViewMoreTabs = 10;
constexpr int kIdlePassesToStop = 5;

void sleep(double seconds) { platform::clock().sleep(seconds); }

uia::Element find_list(const uia::Element& root, std::optional<std::string> id, std::optional<std::string> cls) {
  try {
    uia::Conditions conditions;
    conditions.control_type = ControlType::List;
    conditions.automation_id = std::move(id);
    conditions.class_name = std::move(cls);
    return uia::Locator(root, std::move(conditions)).find(0.5);
  } catch (const std::exception&) {
    return {};
  }
}

uia::Element find_member_list(const uia::Element& root) {
  for (auto id : kMemberListIds) {
    if (auto list = find_list(root, std::string(id), std::nullopt)) return list;
  }
  for (auto cls : kMemberListClasses) {
    if (auto list = find_list(root, std::nullopt, std::string(cls))) return list;
  }
  try {
    for (const auto& child : root.children(uia::kControlType)) {
      if (child.control_type() == ControlType::List) return child.live();
    }
  } catch (const std::exception&) {
  }
  return {};
}

// Presses Tab until "查看更多" has the focus and presses Enter on it.
void expand_member_list() {
  if (TabHit hit = tab_until_focused(kViewMore, kViewMoreTabs); hit.element) {
    group_page_log().info("Found 查看更多 at Tab #" + std::to_string(hit.press) + ", triggering...");
    GroupManager::_press_key(platform::vk::kReturn, 0.1);
    sleep(1.0);
    return;
  }
  group_page_log().info("查看更多 not found, collecting visible members only");
}

// Adds the names of the member cells in view; true when one was new. A
// failure ends the reading; what was read before it counts.
bool read_visible_members(const uia::Element& list, std::set<std::string>& seen) {
  bool added = false;
  try {
    for (const auto& cell : list.children(uia::kClassName | uia::kName)) {
      if (cell.class_name() != kMemberCellClass) continue;
      const std::string name = cell.name();
      if (!name.empty() && seen.insert(name).second) added = true;
    }
  } catch (const std::exception&) {
  }
  return added;
}

}  // namespace

std::vector<std::string> GroupManager::get_group_members(const std::string& group_name) {
  group_page_log().info("获取群成员: " + group_name);
  if (!_open_and_focus_group_detail(group_name)) return {};
  expand_member_list();

  const uia::Element list = find_member_list(root());
  if (!list) {
    group_page_log().error("未找到 chat_member_list");
    return {};
  }
  _scroll_list(list, 360, 10, 0.1, 0.5);

  std::set<std::string> seen;
  for (int idle = 0; idle < kIdlePassesToStop;) {
    idle = read_visible_members(list, seen) ? 0 : idle + 1;
    _scroll_list(list, -platform::mouse::kWheelDelta, 1, 0.0, 0.6);
  }
  // std::set orders UTF-8 bytes, which is code-point order.
  std::vector<std::string> members(seen.begin(), seen.end());
  group_page_log().info("从群 " + group_name + " 收集到 " + std::to_string(members.size()) + " 名成员");
  return members;
}

}  // namespace vexel
