// Texts reach the chat asked for and nothing else: opening a chat that did
// not open, a row that only contains the target's name, a search that could
// not run, an input that cannot take the focus or keeps a draft, and a
// search-box walk over a busy tree.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "vexel/core/errors.h"

namespace {

using vexel_test::ChatScene;
using vexel_test::office_wechat;
using Strings = std::vector<std::string>;

TEST(ChatTarget, ClickThatOpensNothingWhileAnotherChatIsOpenIsAFailedAttempt) {
  ChatScene chat;
  ASSERT_TRUE(chat.page().open_chat("Alice"));
  chat.wechat().search().faults.ignored_result_clicks = 1;
  ASSERT_TRUE(chat.page().send_to("Bob", "午饭吃什么"));
  EXPECT_EQ(chat.sent(), (Strings{"Bob: 午饭吃什么"})) << "nothing went to Alice's chat, open before";
  EXPECT_EQ(chat.log().starting_with("ERROR", "点击搜索结果后未确认打开目标聊天: Bob").size(), 1u);
}

TEST(ChatTarget, ReopeningTheChatAlreadySelectedIsNoFailure) {
  ChatScene chat;
  ASSERT_TRUE(chat.page().open_chat("Tom"));
  ASSERT_TRUE(chat.page().open_chat("Tom"));  // its row stays selected, and it is Tom's
  EXPECT_TRUE(chat.log().starting_with("ERROR", "点击搜索结果后未确认打开目标聊天").empty());
}

TEST(ChatTarget, ExactNameWinsOverRowsThatOnlyContainIt) {
  struct Case {
    const char* rows;
    const char* opened;
  };
  const Case cases[] = {
      {R"json([{"heading": "最常使用"}, {"cell": "Tom (Sales)", "chat": "Tom Sales"},
           {"heading": "联系人"}, {"cell": "Tom"}])json",
       "Tom"},
      // Without an exact name the preferred heading's containing row is used.
      {R"json([{"heading": "最常使用"}, {"cell": "Tom (Sales)", "chat": "Tom Sales"},
           {"heading": "联系人"}, {"cell": "Tommy"}])json",
       "Tom Sales"},
  };
  for (const auto& c : cases) {
    sim::WeChatScenario wechat = office_wechat();
    wechat.search["Tom"] = jsonx::json::parse(c.rows);
    ChatScene chat(wechat);
    ASSERT_TRUE(chat.page().open_chat("Tom"));
    EXPECT_EQ(chat.wechat().open_chat()->first, c.opened);
  }
}

TEST(ChatTarget, SearchThatCouldNotRunIsRetriedNotReportedAsNotFound) {
  ChatScene chat;
  chat.wechat().search().faults.popups_to_skip = 1;
  ASSERT_TRUE(chat.page().send_to("Bob", "到了吗"));
  EXPECT_EQ(chat.sent(), (Strings{"Bob: 到了吗"}));
  EXPECT_TRUE(chat.log().has("ERROR", "搜索未能执行: Bob"));
  EXPECT_EQ(chat.audit_summary(), (Strings{"open 1 ok", "send 1 ok"}));

  // Search that ran and matched nothing still ends at once.
  EXPECT_THROW(chat.page().open_chat("Nobody", "contact", true), vexel::TargetNotFoundError);
}

TEST(ChatTarget, InputThatCannotTakeTheFocusOrBeEmptiedGetsNoPaste) {
  struct Case {
    const char* what;
    bool has_area;
    const char* log;
  };
  for (const Case c : {Case{"focus", false, "聊天输入框无法获得焦点: "}, Case{"clear", true, "清空聊天输入框失败: "}}) {
    ChatScene chat;
    sim::Window& w = sim::add_window(chat.scene().desktop(), "其他程序", {0, 0, 600, 400});
    sim::Node& other = w.root->add(uia::ControlType::Edit, "草稿", "", "Edit").at({10, 10, 590, 100});
    sim::Node& broken = w.root->add(uia::ControlType::Edit, "", "", "mmui::XTextEdit");
    broken.at(c.has_area ? platform::Rect{10, 200, 590, 300} : platform::Rect{0, 0, 0, 0});
    broken.enabled = false;  // takes no focus
    chat.scene().desktop().focus_node(other);

    EXPECT_FALSE(vexel::ChatWindow::send_text_via_input(chat.scene().element(broken), "机密内容")) << c.what;
    EXPECT_EQ(other.value, "") << c.what << ": the text went where the focus was";
    EXPECT_EQ(chat.log().starting_with("ERROR", c.log).size(), 1u) << c.what;
  }
}

TEST(ChatTarget, SearchBoxWalkPassesOverAnElementThatTimesOut) {
  ChatScene chat;
  sim::Node& busy = chat.wechat().main_root()->insert(0, uia::ControlType::Pane, "", "", "mmui::XView");
  busy.add(uia::ControlType::Text, "加载中");
  busy.children_time_outs = 1;
  vexel::SearchResults results;
  EXPECT_NO_THROW(results = chat.page().search("Alice"));
  ASSERT_NE(results.find("联系人"), nullptr);
  EXPECT_EQ(results.at("联系人")[0].name, "Alice");
}

}  // namespace
