// The group add after a welcome: where it clicks, every way it gives up,
// and that it always leaves WeChat as it found it.
#include "agent/commands/group_add.h"

#include <gtest/gtest.h>

#include "agent/commands/group_add_geometry.h"
#include "welcome_fixture.h"

namespace {

using agent_test::GROUP;
using jsonx::json;
using platform::Point;
using platform::Rect;

json skip(const char* reason) { return json{{"status", "skipped"}, {"reason", reason}}; }

TEST(AddTilePoint, FollowsTheLastCellOrStartsANewRowInsideThePanel) {
  const Rect main{0, 0, 1300, 900};
  const Rect search{880, 100, 1180, 130};
  auto row = [](int left, int top, int count, int width = 60, int height = 80) {
    std::vector<Rect> cells;
    for (int i = 0; i < count; ++i) cells.push_back({left + i * (width + 10), top, left + i * (width + 10) + width, top + height});
    return cells;
  };
  auto with = [](std::vector<Rect> a, const std::vector<Rect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<Rect> cells;
    std::optional<Point> expected;
  };
  const std::vector<Case> cases = {
      {"full last row: a new row", with(row(900, 212, 4), row(900, 300, 4)), Point{930, 428}},
      {"two in the last row: after the last", with(row(900, 212, 4), row(900, 300, 2)), Point{1070, 340}},
      {"cells narrower than 40 and lower than 60 count as 40 x 60",
       row(900, 212, 4, 30, 50), Point{900 + 20, 212 + 60 + 8 + 30}},
      {"a row a few pixels off still counts as one", {{900, 300, 960, 380}, {970, 304, 1030, 384}, {1040, 296, 1100, 376},
                                                      {1110, 302, 1170, 382}},
       Point{930, 304 + 80 + 8 + 40}},
      {"right of the window's edge", row(1200, 212, 2), std::nullopt},
      {"left of the panel's search box", {{700, 212, 760, 292}}, std::nullopt},
      {"too close to the search box's top", {{900, 100, 960, 160}}, std::nullopt},
      {"in the window's bottom 120 pixels", row(900, 700, 4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::add_tile_point(c.cells, search, main), c.expected) << c.what;
}

TEST(PanelDismissPoint, IsTheTitleAreaOfAWindowWideAndHighEnough) {
  EXPECT_EQ(agent::panel_dismiss_point({200, 100, 1200, 820}), (Point{700, 152}));
  EXPECT_EQ(agent::panel_dismiss_point({0, 0, 360, 200}), (Point{180, 52}));
  EXPECT_EQ(agent::panel_dismiss_point({0, 0, 359, 800}), std::nullopt) << "narrower than 360";
  EXPECT_EQ(agent::panel_dismiss_point({0, 0, 800, 131}), std::nullopt) << "too low";
}

TEST(InfoAnchorPoint, LiesBelowTheCloseButtonInsideTheWindow) {
  const Rect main{200, 100, 1200, 820};
  EXPECT_EQ(agent::info_anchor_point({1160, 100, 1200, 125}, main), (Point{1167, 145}));
  EXPECT_EQ(agent::info_anchor_point({1200, 100, 1240, 125}, main), std::nullopt) << "right of the window";
  EXPECT_EQ(agent::info_anchor_point({1160, 700, 1200, 725}, main), std::nullopt) << "in the bottom 80 pixels";
  EXPECT_EQ(agent::info_anchor_point({1160, 60, 1200, 85}, main), std::nullopt) << "above the top edge + 12";
}

class GroupAdd : public ::testing::Test {
 protected:
  explicit GroupAdd(sim::WeChatScenario w = scenario()) : rig(w) {}
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w = agent_test::welcome_wechat();
    w.contact("Amy").contact("Amy Lin").contact("Kim").contact("Lee").contact("Lee Wong", "Lee");
    w.group("同事群", {"Alice", "Bob", "Tom", "Amy Lin"});
    w.group("确认群", {"Alice"});
    w.groups.back().invite_confirm = true;
    w.session("同事群", "同事群 Tom: 收到").session("确认群", "确认群 Alice: 好").session("没有的群", "没有的群 早");
    return w;
  }

  agent_test::WorkerWeChat rig;
  sim::WeChat& wechat() { return rig.wechat(); }

  json add(const std::string& group, const std::string& recipient) {
    vexel::WeChatClient wx;
    auto scope = wx.scope();
    return agent::try_add_welcomed_friend_to_group(wx, group, recipient);
  }
  std::size_t invitations() { return rig.scene.transcript().of("group_invited").size(); }
  // The picker was cancelled or confirmed and the panel dismissed.
  void expect_left_clean(const std::string& what) {
    EXPECT_FALSE(wechat().group_invite().picker_open()) << what;
    EXPECT_FALSE(wechat().search().group_panel_open()) << what;
  }
};

TEST_F(GroupAdd, InvitesTheRecipientThroughThePickerAndClicksTheInviteButtonWhenAsked) {
  EXPECT_EQ(add(" 测试群 ", " Tom "), (json{{"status", "added"}, {"group_name", GROUP}, {"invite_clicked", false}}));
  const auto invited = rig.scene.transcript().of("group_invited");
  ASSERT_EQ(invited.size(), 1u);
  EXPECT_EQ(invited[0]["members"], nlohmann::ordered_json::array({"Tom"}));
  expect_left_clean("added");

  // A group that asks to confirm the invitation.
  EXPECT_EQ(add("确认群", "Bob"), (json{{"status", "added"}, {"group_name", "确认群"}, {"invite_clicked", true}}));
  EXPECT_EQ(invitations(), 2u);
  expect_left_clean("added with invite");
}

TEST_F(GroupAdd, AFullLastRowPutsTheAddTileOnANewRow) {
  // 同事群 shows four members, so its add tile starts the second row.
  EXPECT_EQ(add("同事群", "Kim")["status"], "added");
  const auto invited = rig.scene.transcript().of("group_invited");
  ASSERT_EQ(invited.size(), 1u);
  EXPECT_EQ(invited[0]["group"], "同事群");
  EXPECT_EQ(invited[0]["members"], nlohmann::ordered_json::array({"Kim"}));
}

TEST_F(GroupAdd, EveryObstacleIsASkipWithItsReasonAndThePickerIsCancelled) {
  struct Case {
    const char* group;
    const char* recipient;
    json expected;
    std::function<void(sim::WeChat&)> fault;
  };
  json two = skip("contact_not_unique_or_not_found");
  two["match_count"] = 2;
  json none = skip("contact_not_unique_or_not_found");
  none["match_count"] = 0;
  const std::vector<Case> cases = {
      {"  ", "Tom", skip("group_not_configured"), nullptr},
      {GROUP, " ", skip("empty_nickname_cannot_be_searched"), nullptr},
      {"不在列表的群", "Tom", skip("group_session_not_visible"), nullptr},
      {"没有的群", "Tom", skip("group_info_panel_not_opened"), nullptr},
      {GROUP, "Tom", skip("member_picker_not_opened"),
       [](sim::WeChat& w) { w.group_invite().faults.ignored_add_tile_clicks = 1; }},
      // Two contacts shown as "Lee" (one by its remark).
      {GROUP, "Lee", two, nullptr},
      {GROUP, "Zed", none, nullptr},
      // The new friend is not listed yet; "Amy Lin" is somebody else.
      {GROUP, "Amy", none, [](sim::WeChat& w) { w.group_invite().faults.unlisted = {"Amy"}; }},
      {GROUP, "Alice", skip("contact_already_in_group"), nullptr},
      {GROUP, "Tom", skip("member_picker_confirm_disabled"),
       [](sim::WeChat& w) { w.group_invite().faults.picker_rows_ignore_clicks = true; }},
  };
  for (const auto& c : cases) {
    if (c.fault) c.fault(wechat());
    EXPECT_EQ(add(c.group, c.recipient), c.expected) << c.group << " / " << c.recipient;
    wechat().group_invite().faults = {};
    expect_left_clean(c.expected.value("reason", ""));
  }
  EXPECT_EQ(invitations(), 0u);
}

TEST_F(GroupAdd, OnlyARowShowingTheRecipientsExactNameIsInvited) {
  // "Amy Lin" is listed too, and comes after "Amy".
  EXPECT_EQ(add(GROUP, "Amy")["status"], "added");
  const auto invited = rig.scene.transcript().of("group_invited");
  ASSERT_EQ(invited.size(), 1u);
  EXPECT_EQ(invited[0]["members"], nlohmann::ordered_json::array({"Amy"}));
}

TEST_F(GroupAdd, AConfirmClickThatFailsLeavesNoPickerOpen) {
  wechat().group_invite().faults.confirm_without_area = true;
  const json result = add(GROUP, "Tom");
  EXPECT_EQ(result["status"], "skipped");
  EXPECT_EQ(result["reason"], "ui_error");
  EXPECT_EQ(invitations(), 0u);
  expect_left_clean("confirm click failed");
}

TEST_F(GroupAdd, AnInfoButtonWithoutANameIsReachedBelowTheCloseButton) {
  wechat().group_invite().faults.unnamed_info_button = true;
  EXPECT_EQ(add(GROUP, "Tom")["status"], "added");
  EXPECT_EQ(invitations(), 1u);
}

TEST_F(GroupAdd, AFailureOfWeChatItselfIsAUiErrorWithItsKind) {
  wechat().quit();
  vexel::WeChatClient wx;
  // Not connected: the first step fails inside the group add.
  const json result = agent::try_add_welcomed_friend_to_group(wx, GROUP, "Tom");
  EXPECT_EQ(result["status"], "skipped");
  EXPECT_EQ(result["reason"], "ui_error");
  EXPECT_EQ(result["error_type"], "WeChatNotFoundError");
}

class GroupAddShortWindow : public GroupAdd {
 protected:
  static sim::WeChatScenario short_window() {
    sim::WeChatScenario w = scenario();
    w.main_rect = {200, 100, 1200, 400};
    return w;
  }
  GroupAddShortWindow() : GroupAdd(short_window()) {}
};

TEST_F(GroupAddShortWindow, AnAddTileBelowTheWindowsSafeAreaIsNotClicked) {
  // 同事群's tile would start a second row, too close to the window's bottom.
  EXPECT_EQ(add("同事群", "Amy"), skip("add_tile_outside_expected_grid"));
  expect_left_clean("outside");
  // 测试群's tile follows its two members in the first row.
  EXPECT_EQ(add(GROUP, "Tom")["status"], "added");
}

}  // namespace
