// Reading a group's members, its own nickname and switching its toggles
// through the detail panel of the simulated client.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace {

using vexel_test::group_wechat;
using vexel_test::GroupScene;
using Strings = std::vector<std::string>;

Strings numbered(const std::string& prefix, int count) {
  Strings out;
  for (int i = 1; i <= count; ++i) out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
  return out;
}

TEST(GroupMembers, ExpandsScrollsAndCollectsEveryMemberSorted) {
  // More than the panel shows: "查看更多" expands, the wheel brings the rest.
  Strings members = numbered("成员", 20);
  std::reverse(members.begin(), members.end());
  GroupScene group(group_wechat(members));
  const Strings got = group.page().get_group_members("测试群");
  EXPECT_EQ(got, numbered("成员", 20));
  EXPECT_TRUE(group.log().has("INFO", "Found 查看更多 at Tab #2, triggering..."));
  EXPECT_TRUE(group.log().has("INFO", "从群 测试群 收集到 20 名成员"));
  EXPECT_FALSE(group.minimised());
}

TEST(GroupMembers, WithoutViewMoreTheVisibleCellsCountOnceAndOnlyMemberCells) {
  GroupScene group(group_wechat({"Zoe", "Bob", "", "Bob", "阿明", "Alice"}));
  group.wechat().group_panel().faults.extra_member_cells = {{"添加", "mmui::ChatMemberAddCell"},
                                                            {"移出", "mmui::ChatMemberRemoveCell"}};
  EXPECT_EQ(group.page().get_group_members("测试群"), (Strings{"Alice", "Bob", "Zoe", "阿明"}));
  EXPECT_TRUE(group.log().has("INFO", "查看更多 not found, collecting visible members only"));
}

TEST(GroupMembers, UnknownGroupGivesNothing) {
  GroupScene group;
  EXPECT_TRUE(group.page().get_group_members("不存在的群").empty());
  EXPECT_TRUE(group.log().has("ERROR", "打开群聊失败: 不存在的群"));
}

}  // namespace
