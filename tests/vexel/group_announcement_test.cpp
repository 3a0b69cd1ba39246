// Replacing a group's announcement in the simulated client's announcement
// window, from text and from Markdown.
#include <gtest/gtest.h>

#include <fstream>

#include "group_fixture.h"
#include "temp_dir.h"

namespace {

using vexel_test::group_wechat;
using vexel_test::GroupScene;

sim::WeChatScenario with_announcement(const std::string& announcement) {
  sim::WeChatScenario wechat = group_wechat();
  wechat.groups.back().announcement = announcement;
  return wechat;
}

TEST(GroupAnnouncement, FirstAnnouncementGoesStraightIntoTheField) {
  GroupScene group;
  ASSERT_TRUE(group.page().modify_announcement("测试群", "周五下午三点开会"));
  const auto set = group.transcript("announcement_set");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["group"], "测试群");
  EXPECT_EQ(set[0]["text"], "周五下午三点开会");
  EXPECT_FALSE(set[0].contains("html"));
  EXPECT_TRUE(group.log().has("INFO", "是否有已有内容: False"));
  EXPECT_FALSE(group.log().has("INFO", "触发编辑按钮处理已有公告...")) << "no Enter without an announcement";
  EXPECT_TRUE(group.log().has("INFO", "在第 1 次 Tab 找到 '完成' 按钮"));
  EXPECT_TRUE(group.log().has("INFO", "群公告修改成功: 测试群"));
  EXPECT_TRUE(group.minimised());
  EXPECT_EQ(group.wechat().announcement().window(), 0u) << "publishing closed the window";
}

TEST(GroupAnnouncement, ExistingAnnouncementIsReplacedWhole) {
  GroupScene group(with_announcement("旧公告：周四停电"));
  ASSERT_TRUE(group.page().modify_announcement("测试群", "新公告：周四照常上班"));
  EXPECT_TRUE(group.log().has("INFO", "是否有已有内容: True"));
  EXPECT_TRUE(group.log().has("INFO", "触发编辑按钮处理已有公告..."));
  const auto set = group.transcript("announcement_set");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["text"], "新公告：周四照常上班");
  EXPECT_EQ(group.group().announcement, "新公告：周四照常上班");
}

TEST(GroupAnnouncement, PublishClickLandsRightOfCancelByItsWidthAndTwentyPixels) {
  GroupScene group;
  sim::Window& dialog = sim::add_window(group.scene().desktop(), "确认", {0, 200, 400, 400});
  dialog.root->add(uia::ControlType::Button, "取消").at({100, 300, 180, 340});
  sim::Node& publish = dialog.root->add(uia::ControlType::Button, "").at({235, 315, 245, 325});
  int clicks = 0;
  publish.on_click = [&](sim::Node&) {
    ++clicks;
    group.scene().desktop().destroy_window(dialog.handle);
  };
  EXPECT_TRUE(group.page()._click_publish_button(group.scene().element(*dialog.root)));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(group.log().has("DEBUG", "点击'发布'按钮位置 (240, 320)"));
}

TEST(GroupAnnouncement, PublishClickThatMissesIsAFailure) {
  GroupScene group;
  group.wechat().announcement().faults.publish_gap = 70;  // another build's dialog: the click lands beside it
  EXPECT_FALSE(group.page().modify_announcement("测试群", "周五下午三点开会"));
  EXPECT_TRUE(group.log().has("ERROR", "点击发布后确认对话框仍在，公告未发布"));
  EXPECT_TRUE(group.transcript("announcement_set").empty());
  EXPECT_FALSE(group.log().has("INFO", "群公告修改成功: 测试群"));
}

TEST(GroupAnnouncement, NoWindowTitledWithTheAnnouncementIsAFailure) {
  GroupScene group;
  group.wechat().announcement().faults.no_window = true;
  EXPECT_FALSE(group.page().modify_announcement("测试群", "周五下午三点开会"));
  EXPECT_TRUE(group.log().has("INFO", "在第 3 次 Tab 找到'群公告'"));
  EXPECT_TRUE(group.log().has("ERROR", "未找到群公告弹窗"));
}

TEST(GroupAnnouncement, AnEmptyTextIsRefusedBeforeWeChatIsTouched) {
  GroupScene group(with_announcement("旧公告"));
  // Whatever was copied last must not be published.
  group.scene().desktop().clipboard().put_text("客户的报价单");
  EXPECT_THROW(group.page().modify_announcement("测试群", ""), std::invalid_argument);
  EXPECT_THROW(group.page().modify_announcement("测试群", " \n "), std::invalid_argument);
  EXPECT_THROW(group.page().modify_announcement_simple("测试群"), std::invalid_argument);
  EXPECT_EQ(group.wechat().search().popups_opened(), 0);
  EXPECT_TRUE(group.scene().transcript().lines().empty());
  EXPECT_EQ(group.group().announcement, "旧公告");
}

TEST(GroupAnnouncement, AnotherProgramsWindowTitledWithTheWordIsNotTakenForWeChats) {
  GroupScene group;
  auto& desktop = group.scene().desktop();
  // An editor kept on top, beside WeChat, shows a file named after announcements.
  sim::Window& editor = sim::add_window(desktop, "群公告.md - 记事本", {1300, 0, 1900, 400});
  editor.topmost = true;
  int editor_inputs = 0;
  desktop.on_input = [previous = desktop.on_input, &editor, &editor_inputs](platform::WindowHandle window,
                                                                            const std::string& kind) {
    if (previous) previous(window, kind);
    if (window == editor.handle) ++editor_inputs;
  };
  EXPECT_TRUE(group.page().modify_announcement("测试群", "周五下午三点开会"));
  EXPECT_EQ(group.transcript("announcement_set").size(), 1u);
  EXPECT_EQ(editor_inputs, 0);
}

TEST(GroupAnnouncement, TheCancelButtonIsAButtonNotTheQuestionThatMentionsIt) {
  GroupScene group;
  group.wechat().announcement().faults.question = "发布后不可取消，是否发布？";
  EXPECT_TRUE(group.page().modify_announcement("测试群", "周五下午三点开会"));
  EXPECT_EQ(group.transcript("announcement_set").size(), 1u);
}

TEST(GroupAnnouncement, MarkdownReachesWeChatAsStyledHtml) {
  vexel_test::TempDir dir;
  const auto file = dir.path() / "notice.md";
  std::ofstream(file, std::ios::binary) << "# 本周安排\n\n| 日期 | 事项 |\n|---|---|\n| 周五 | 开会 |\n";
  GroupScene group(with_announcement("旧公告"));
  ASSERT_TRUE(group.page().set_announcement_from_markdown("测试群", file.string()));
  EXPECT_TRUE(group.log().has("INFO", "HTML 已复制到剪贴板"));
  const auto set = group.transcript("announcement_set");
  ASSERT_EQ(set.size(), 1u);
  const std::string html = set[0]["html"];
  EXPECT_NE(html.find("<h1 style=\"font-size: 20px;"), std::string::npos) << html;
  EXPECT_NE(html.find("<table style=\"border-collapse: collapse;"), std::string::npos) << html;
  EXPECT_NE(html.find("<td style=\"border: 1px solid #ddd; padding: 8px;\">开会</td>"), std::string::npos) << html;
  const std::string text = set[0]["text"];
  EXPECT_NE(text.find("本周安排"), std::string::npos);
  EXPECT_EQ(text.find("旧公告"), std::string::npos);
}

TEST(GroupAnnouncement, MissingMarkdownFileRaisesBeforeWeChatIsTouched) {
  GroupScene group;
  EXPECT_THROW(group.page().set_announcement_from_markdown("测试群", "/nowhere/notice.md"), std::runtime_error);
  EXPECT_EQ(group.wechat().search().popups_opened(), 0);
  EXPECT_TRUE(group.scene().transcript().lines().empty());
}

}  // namespace
