// Searching through WeChat's global search box and opening chats from the
// popup, on the simulated client.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "vexel/core/errors.h"

namespace {

using vexel_test::ChatScene;
using vexel_test::office_wechat;

std::vector<std::string> names(const vexel::SearchResults& results, std::string_view heading) {
  std::vector<std::string> out;
  for (const auto& r : results.at(heading)) out.push_back(r.name);
  return out;
}

TEST(ChatSearch, TypesTheKeywordAndGroupsThePopupRows) {
  ChatScene chat;
  const auto results = chat.page().search("Tom");
  EXPECT_EQ(results.headings(), (std::vector<std::string>{"联系人", "搜索网络结果"}))
      << "项目群 has Tom as a member only, so it is no match";
  EXPECT_EQ(names(results, "联系人"), (std::vector<std::string>{"Tom Lee"}));
  EXPECT_EQ(names(results, "搜索网络结果"), (std::vector<std::string>{"搜索 Tom"}));
  EXPECT_TRUE(chat.wechat().search().popup_open()) << "left open for the caller to click";
  EXPECT_EQ(chat.page().last_search_results().headings(), results.headings());
  EXPECT_TRUE(chat.log().has("INFO", "搜索: Tom"));
}

TEST(ChatSearch, FailedSearchKeepsTheEarlierResults) {
  ChatScene chat;
  chat.page().search("群");
  ASSERT_EQ(names(chat.page().last_search_results(), "群聊"), (std::vector<std::string>{"测试群", "项目群"}));

  chat.wechat().search().faults.no_popup = true;
  EXPECT_TRUE(chat.page().search("Alice").empty());
  EXPECT_TRUE(chat.log().has("WARNING", "未找到搜索弹出面板"));
  EXPECT_EQ(names(chat.page().last_search_results(), "群聊"), (std::vector<std::string>{"测试群", "项目群"}));
}

TEST(ChatSearch, NoSearchBoxAfterEveryRecoveryGivesNothing) {
  sim::WeChatScenario shallow = office_wechat();
  shallow.full_tree = false;  // the client exposes almost nothing
  ChatScene chat(shallow);
  const double before = chat.scene().elapsed();
  EXPECT_TRUE(chat.page().search("Tom").empty());
  EXPECT_EQ(chat.log().starting_with("DEBUG", "未找到搜索框，重试中"),
            (std::vector<std::string>{"未找到搜索框，重试中 (1/3)", "未找到搜索框，重试中 (2/3)"}));
  EXPECT_TRUE(chat.log().has("WARNING", "未找到搜索框"));
  EXPECT_TRUE(chat.log().has("ERROR", "未找到搜索框"));
  // Two recoveries, each with at least its 1.4 s of fixed pauses.
  EXPECT_GE(chat.scene().elapsed() - before, 2 * 1.4);
}

TEST(ChatSearch, MainBoxIsUsedWhileAGroupPanelWithItsOwnBoxIsOpen) {
  ChatScene chat;
  ASSERT_TRUE(chat.page().open_chat("测试群", "group"));
  sim::Node* info = chat.wechat().main_root()->find_by_name("聊天信息");
  ASSERT_NE(info, nullptr);
  chat.scene().element(*info).click();
  sim::Node* panel = chat.wechat().main_root()->find(
      [](const sim::Node& n) { return n.class_name == "mmui::ChatRoomMemberInfoView"; });
  ASSERT_NE(panel, nullptr) << "the group panel is open";
  sim::Node* panel_box = panel->find_by_name("搜索");
  ASSERT_NE(panel_box, nullptr);

  EXPECT_EQ(names(chat.page().search("Alice"), "联系人"), (std::vector<std::string>{"Alice"}));
  EXPECT_TRUE(panel_box->alive());
  EXPECT_EQ(panel_box->value, "") << "nothing was typed into the panel's box";
}

TEST(OpenChat, OpensTheChatFromItsResultRow) {
  ChatScene chat;
  ASSERT_TRUE(chat.page().open_chat("Tom"));
  EXPECT_EQ(chat.wechat().open_chat(), std::make_pair(std::string("Tom"), 0));
  const auto opened = chat.scene().transcript().of("opened");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["chat"], "Tom");
  EXPECT_FALSE(chat.wechat().search().popup_open());
  EXPECT_TRUE(chat.log().has("INFO", "正在打开聊天: Tom (类型: contact)"));
  EXPECT_TRUE(chat.log().has("INFO", "聊天已打开: Tom"));
}

TEST(OpenChat, TargetNotFoundCostsOneSearch) {
  ChatScene chat;
  EXPECT_FALSE(chat.page().open_chat("Nobody"));
  EXPECT_EQ(chat.wechat().search().popups_opened(), 1);
  EXPECT_TRUE(chat.log().has("ERROR", "未找到目标聊天: 'Nobody'"));
  EXPECT_FALSE(chat.wechat().search().popup_open()) << "Esc closed the popup";

  struct Case {
    const char* type;
    const char* message;
  };
  for (const Case c : {Case{"contact", "'测试群' not found in '联系人' group"},
                       Case{"group", "'Alice' not found in '群聊' group"}}) {
    const std::string target = std::string(c.type) == "group" ? "Alice" : "测试群";
    try {
      chat.page().open_chat(target, c.type, true);
      ADD_FAILURE() << "expected TargetNotFoundError";
    } catch (const vexel::TargetNotFoundError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(chat.wechat().search().popups_opened(), 3);
  EXPECT_TRUE(chat.scene().transcript().of("opened").empty());
}

TEST(OpenChat, ClickThatOpensNothingIsRetried) {
  ChatScene chat;
  chat.wechat().search().faults.ignored_result_clicks = 1;
  const double before = chat.scene().elapsed();
  ASSERT_TRUE(chat.page().open_chat("Bob"));
  EXPECT_EQ(chat.wechat().open_chat(), std::make_pair(std::string("Bob"), 0));
  EXPECT_EQ(chat.wechat().search().popups_opened(), 2);
  EXPECT_EQ(chat.log().starting_with("ERROR", "点击搜索结果后未确认打开目标聊天: Bob").size(), 1u)
      << "no row selected and no chat open: nothing shows that Bob's chat opened";
  const auto planned = chat.log().starting_with("DEBUG", "打开聊天重试已计划: 'Bob' (1/3, 等待 ");
  ASSERT_EQ(planned.size(), 1u);
  const double delay = std::stod(planned[0].substr(planned[0].find("等待 ") + std::string("等待 ").size()));
  EXPECT_GE(delay, 0.8);
  EXPECT_LE(delay, 1.5);
  // Two attempts of at least 1.8 s typing and 0.8 s after the click, and the pause.
  EXPECT_GE(chat.scene().elapsed() - before, 2 * 2.6 + delay);
}

TEST(OpenChat, GivesUpAfterThreeAttempts) {
  ChatScene chat;
  chat.wechat().search().faults.ignored_result_clicks = 3;
  EXPECT_FALSE(chat.page().open_chat("Bob"));
  EXPECT_EQ(chat.wechat().search().popups_opened(), 3);
  EXPECT_TRUE(chat.log().has("ERROR", "重试后仍无法打开聊天: Bob"));
  EXPECT_FALSE(chat.wechat().open_chat().has_value());
  EXPECT_FALSE(chat.wechat().search().popup_open());
}

}  // namespace
