// The chat page on a UI Automation client without patterns or SetFocus (as
// Wine 10's is): the chat list shows no selection, so the open chat's title
// tells whether a click on a search result opened the chat asked for.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace {

using vexel_test::ChatScene;
using vexel_test::office_wechat;
using Strings = std::vector<std::string>;

class PatternlessChat : public ::testing::Test {
 protected:
  explicit PatternlessChat(sim::WeChatScenario wechat = office_wechat()) : chat(wechat) {
    chat.scene().desktop().automation_client = sim::AutomationClient::like_wine();
  }
  ChatScene chat;
};

TEST_F(PatternlessChat, SendsReachTheContactAndTheGroupAskedFor) {
  ASSERT_TRUE(chat.page().send_to("Alice", "午饭吃什么"));
  ASSERT_TRUE(chat.page().send_to("测试群", "周五聚餐", "group"));
  EXPECT_EQ(chat.sent(), (Strings{"Alice: 午饭吃什么", "测试群: 周五聚餐"}));
  EXPECT_TRUE(chat.log().starting_with("ERROR", "").empty());
}

TEST_F(PatternlessChat, ClickThatLeavesAnotherChatOpenIsAFailedAttempt) {
  ASSERT_TRUE(chat.page().open_chat("Alice"));
  chat.wechat().search().faults.ignored_result_clicks = 1;
  ASSERT_TRUE(chat.page().send_to("Bob", "机密报价"));
  EXPECT_EQ(chat.sent(), (Strings{"Bob: 机密报价"})) << "nothing went to Alice's chat, open before";
  EXPECT_TRUE(chat.log().has("ERROR", "点击搜索结果后未确认打开目标聊天: Bob (the chat open is 'Alice')"));
}

class PatternlessChatWithoutTitle : public PatternlessChat {
 protected:
  static sim::WeChatScenario untitled() {
    sim::WeChatScenario wechat = office_wechat();
    wechat.chat_title_id = "";
    return wechat;
  }
  PatternlessChatWithoutTitle() : PatternlessChat(untitled()) {}
};

TEST_F(PatternlessChatWithoutTitle, NothingTellsWhichChatOpenedSoNothingIsSent) {
  EXPECT_FALSE(chat.page().send_to("Bob", "机密报价"));
  EXPECT_TRUE(chat.sent().empty());
  EXPECT_EQ(chat.log().count("ERROR", "点击搜索结果后未确认打开目标聊天: Bob (no chat row reads as selected and "
                                      "no open chat's title was found)"),
            9)
      << "three openings in each of the three attempts";
}

}  // namespace
