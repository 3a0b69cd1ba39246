// The account's own nickname in a group and the group's toggles, through
// the detail panel of the simulated client.
#include <gtest/gtest.h>

#include "group_fixture.h"

namespace {

using vexel_test::group_wechat;
using vexel_test::GroupScene;

TEST(GroupNickname, ReadFromTheRowLeavesThePanelOpen) {
  GroupScene group;
  EXPECT_EQ(group.page().get_group_nickname("测试群"), "Kesu 小号");
  EXPECT_TRUE(group.log().has("INFO", "读取到群昵称: Kesu 小号"));
  EXPECT_TRUE(group.wechat().group_panel().is_open());
  EXPECT_FALSE(group.minimised());
}

TEST(GroupNickname, RowShowingNothingIsReadFromTheInlineEditorWhichIsClosedAgain) {
  sim::WeChatScenario wechat = group_wechat();
  wechat.groups.back().my_nickname = "";
  GroupScene group(wechat);
  EXPECT_EQ(group.page().get_group_nickname("测试群"), "Kesu") << "the editor starts from the account's name";
  EXPECT_TRUE(group.log().has("INFO", "从内联编辑框读取到群昵称: Kesu"));
  EXPECT_EQ(group.wechat().main_root()->find([](const sim::Node& n) { return n.class_name == "mmui::XValidatorTextEdit"; }),
            nullptr);
  EXPECT_TRUE(group.transcript("nickname_set").empty());
}

TEST(GroupNickname, ExtractedFromValueOrName) {
  GroupScene group;
  sim::Window& w = sim::add_window(group.scene().desktop(), "rows", {0, 0, 400, 300});
  struct Case {
    std::optional<std::string> value;
    std::string name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {" 小李 ", "我在本群的昵称", "小李"},
      {"我在本群的昵称", "我在本群的昵称\r\n小王", "小王"},  // the Value names the row only
      {std::nullopt, "我在本群的昵称\n\n小王\n", "小王"},
      {std::nullopt, "小王 (Sales)", "小王 (Sales)"},
      {std::nullopt, "我在本群的昵称：Bob", "Bob"},  // marker and nickname on one line
      {std::nullopt, "我在本群的昵称 Bob", "Bob"},
      {"", "我在本群的昵称", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    sim::Node& row = w.root->add(uia::ControlType::ListItem, c.name).at({0, 0, 100, 20});
    row.value = c.value;
    EXPECT_EQ(vexel::GroupManager::_extract_nickname(group.scene().element(row)), c.expected) << c.name;
  }
  EXPECT_EQ(vexel::GroupManager::_extract_nickname(uia::Element()), std::nullopt);
}

TEST(GroupNickname, SetThroughTheEditorAndItsConfirmation) {
  GroupScene group;
  ASSERT_TRUE(group.page().set_group_nickname("测试群", "新昵称"));
  const auto set = group.transcript("nickname_set");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["group"], "测试群");
  EXPECT_EQ(set[0]["nickname"], "新昵称") << "the old nickname was replaced, not added to";
  EXPECT_EQ(group.group().my_nickname, "新昵称");
  EXPECT_TRUE(group.log().has("INFO", "群昵称已设置为 '新昵称'"));
  EXPECT_TRUE(group.minimised());
}

TEST(GroupToggles, SwitchOnlyWhatNeedsSwitchingAndVerifyIt) {
  struct Case {
    const char* what;
    bool pinned_before;
    bool stuck;
    bool pin;  // else do-not-disturb
    bool enable;
    bool result;
    const char* log;
    bool switched;
  };
  const Case cases[] = {
      {"dnd on", false, false, false, true, true, "'消息免打扰' set to 开启 successfully", true},
      {"pin already on", true, false, true, true, true, "'置顶聊天' 已经是开启状态，无需操作", false},
      {"pin off", true, false, true, false, true, "'置顶聊天' set to 关闭 successfully", true},
      {"stuck", false, true, false, true, false, "'消息免打扰' toggle failed, state is still 关闭", false},
  };
  for (const auto& c : cases) {
    sim::WeChatScenario wechat = group_wechat();
    wechat.groups.back().pinned = c.pinned_before;
    GroupScene group(wechat);
    group.wechat().group_panel().faults.toggles_stuck = c.stuck;
    const bool result = c.pin ? group.page().set_pin_chat("测试群", c.enable)
                              : group.page().set_do_not_disturb("测试群", c.enable);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_TRUE(group.log().has(c.result ? "INFO" : "ERROR", c.log)) << c.what;
    const auto set = group.transcript("toggle_set");
    EXPECT_EQ(set.size(), c.switched ? 1u : 0u) << c.what;
    if (c.switched) {
      EXPECT_EQ(set[0]["toggle"], c.pin ? "置顶聊天" : "消息免打扰");
      EXPECT_EQ(set[0]["on"], c.enable);
      EXPECT_EQ(c.pin ? group.group().pinned : group.group().muted, c.enable);
    }
    EXPECT_EQ(group.minimised(), c.switched) << c.what << ": minimised only after a switch";
  }
}

// A UI Automation client without patterns or SetFocus (Wine 10's) shows
// neither a toggle's state nor the nickname row's Value: what needs them is
// refused with a line saying so; what does not, works.
TEST(GroupPanelWithoutPatterns, SaysWhatItCannotDoAndDoesTheRest) {
  const auto bare = [](GroupScene& group) {
    group.scene().desktop().automation_client = sim::AutomationClient::like_wine();
  };
  {
    GroupScene group;
    bare(group);
    EXPECT_FALSE(group.page().set_do_not_disturb("测试群", true));
    EXPECT_TRUE(group.log().has("ERROR", "无法读取 '消息免打扰' 的当前状态，不能判断是否需要切换为开启，未做任何更改"));
    EXPECT_TRUE(group.transcript("toggle_set").empty()) << "no key pressed on a state it cannot read";
  }
  {
    GroupScene group;
    bare(group);
    EXPECT_EQ(group.page().get_group_nickname("测试群"), std::nullopt);
    EXPECT_TRUE(group.log().has("ERROR", "'我在本群的昵称' 不支持 ValuePattern，界面只显示该行的名称，无法从中读取群昵称"));
  }
  {
    // A window this tall has the panel's do-not-disturb switch at the
    // panel's centre, where a click for the focus would land.
    sim::WeChatScenario tall = group_wechat();
    tall.main_rect = {200, 100, 1200, 890};
    GroupScene group(tall);
    bare(group);
    ASSERT_TRUE(group.page().set_group_nickname("测试群", "新昵称"));
    EXPECT_EQ(group.group().my_nickname, "新昵称");
    EXPECT_TRUE(group.transcript("toggle_set").empty()) << "focusing the panel switched nothing";
  }
}

}  // namespace
