// The auto-reply scanner against the simulated WeChat and the test control
// plane: which row changes reach the control plane, under which event keys,
// and what agent.db keeps between passes.
#include "agent/monitors/auto_reply_scanner.h"

#include <gtest/gtest.h>

#include "vexel/utils/sha256_hex.h"
#include "agent/recent_outgoing.h"
#include "worker_wechat_fixture.h"

namespace {

using agent_test::PrintedLines;
using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;

constexpr const char* INCOMING = TestControlPlane::INCOMING_MESSAGES;

class AutoReplyScanner : public ::testing::Test {
 protected:
  static sim::WeChatScenario scenario() {
    sim::WeChatScenario w;
    w.session("测试群", "测试群 Bob: 早上好")
        .session("Tom", "Tom 你好")
        .session("Ann", "Ann 在吗")
        .session("Tom", "Tom 明天见");
    return w;
  }

  AutoReplyScanner() { rig.cp.set_auto_reply(true, {"Tom", "Zoe"}); }

  agent_test::WorkerWeChat rig{scenario()};

  bool pass() { return agent::report_auto_reply_candidates(rig.http, rig.base, rig.token, rig.db); }
  std::vector<std::string> keys() { return rig.event_keys(INCOMING); }
  std::vector<std::string> previews() {
    std::vector<std::string> out;
    for (const auto& body : rig.posted(INCOMING)) out.push_back(body.value("preview", ""));
    return out;
  }
  void tom_says(int occurrence, const std::string& text) { rig.wechat().set_row_text("Tom", occurrence, text); }
};

TEST_F(AutoReplyScanner, FirstPassRecordsTheConfiguredRowsAndPostsNothing) {
  PrintedLines out;
  EXPECT_TRUE(pass());
  EXPECT_EQ(rig.cp.count(INCOMING), 0u);
  EXPECT_EQ(rig.stored(agent::AUTO_REPLY_ROWS_KEY),
            (json{{std::string("session_item_Tom\x1f") + "0",
                   {{"generation", 0}, {"signature", vexel::sha256_hex("Tom 你好")}}},
                  {std::string("session_item_Tom\x1f") + "1",
                   {{"generation", 0}, {"signature", vexel::sha256_hex("Tom 明天见")}}}}));
  EXPECT_EQ(out.starting_with("Auto-reply"),
            (std::vector<std::string>{"Auto-reply baseline initialized: 2 configured session(s)"}));
  EXPECT_TRUE(pass());
  EXPECT_EQ(rig.cp.count(INCOMING), 0u) << "nothing changed since the baseline";
}

TEST_F(AutoReplyScanner, EachChangeOfARowIsPostedOnceUnderTheNextGeneration) {
  pass();
  tom_says(1, "Tom: hello   there");
  PrintedLines out;
  pass();
  pass();
  tom_says(1, "Tom - 还有一件事");
  tom_says(0, "Tom：收到");
  pass();

  ASSERT_EQ(rig.posted(INCOMING).size(), 3u);
  EXPECT_EQ(rig.posted(INCOMING)[0], (json{{"target", "Tom"},
                                           {"session_automation_id", "session_item_Tom"},
                                           {"session_occurrence", 1},
                                           {"preview", "hello there"},
                                           {"event_key", "session_item_Tom:1:1"}}));
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:1:1", "session_item_Tom:0:1", "session_item_Tom:1:2"}));
  EXPECT_EQ(previews(), (std::vector<std::string>{"hello there", "收到", "还有一件事"}));
  EXPECT_EQ(out.starting_with("Auto-reply candidate"),
            (std::vector<std::string>(3, "Auto-reply candidate 'Tom': server HTTP 200")));
}

TEST_F(AutoReplyScanner, OnlyExactlyNamedConfiguredRowsAreWatched) {
  rig.cp.set_auto_reply(true, {"  Ann  ", "tom", "Ann", "测试"});
  pass();
  tom_says(0, "Tom new");
  rig.wechat().set_row_text("测试群", 0, "测试群 Bob: 开会");
  rig.wechat().set_row_text("Ann", 0, "Ann 好的");
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Ann:0:1"}));
}

TEST_F(AutoReplyScanner, RowSeenForTheFirstTimeOnlySetsItsBaseline) {
  pass();
  rig.wechat().add_row("Zoe", "Zoe 第一句", 0);
  pass();
  EXPECT_EQ(rig.cp.count(INCOMING), 0u);
  rig.wechat().set_row_text("Zoe", 0, "Zoe 第二句");
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Zoe:0:1"}));
  EXPECT_EQ(previews(), (std::vector<std::string>{"第二句"}));
}

TEST_F(AutoReplyScanner, NonTextPreviewsAndRefusedChangesAreJudgedOnce) {
  pass();
  tom_says(0, "Tom [图片]");
  rig.cp.script("POST", INCOMING, Reply::status_only(409));
  tom_says(1, "Tom 这条被跳过了");
  PrintedLines out;
  pass();
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:1:1"})) << "the picture is never posted";
  EXPECT_EQ(out.starting_with("Auto-reply candidate"),
            (std::vector<std::string>{"Auto-reply candidate 'Tom': non-text preview ignored",
                                      "Auto-reply candidate 'Tom': skipped by server"}));
  // Both changes are stored, so their generations went on.
  EXPECT_EQ(rig.stored(agent::AUTO_REPLY_ROWS_KEY)[std::string("session_item_Tom\x1f") + "0"]["generation"], 1);
  EXPECT_EQ(rig.stored(agent::AUTO_REPLY_ROWS_KEY)[std::string("session_item_Tom\x1f") + "1"]["generation"], 1);
}

TEST_F(AutoReplyScanner, EchoOfTheAgentsOwnTextIsNotPosted) {
  pass();
  agent::remember_recent_outgoing_message(rig.db, "Tom", "我们明天下午三点见面吧，地点另行通知");
  agent::remember_recent_outgoing_message(rig.db, "Ann", "收到收到收到收到收到");
  PrintedLines out;
  // WeChat shows the start of the sent text as the row's preview; the text
  // sent to Ann shows up in the other Tom's chat, which is a real message.
  tom_says(0, "Tom 我们明天下午三点见面吧，地点");
  tom_says(1, "Tom 收到收到收到收到收到");
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:1:1"}));
  EXPECT_EQ(out.starting_with("Auto-reply candidate"),
            (std::vector<std::string>{"Auto-reply candidate 'Tom': Agent-sent preview echo ignored",
                                      "Auto-reply candidate 'Tom': server HTTP 200"}));

  // Ten minutes later the same text is no longer taken for an echo.
  rig.scene.clock().advance(601);
  tom_says(0, "Tom 我们明天下午三点见面吧，地点另行通知");
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:1:1", "session_item_Tom:0:2"}));
}

TEST_F(AutoReplyScanner, FailedPostStoresNothingAndTheNextPassRepeatsTheSameKeys) {
  pass();
  const json baseline = rig.stored(agent::AUTO_REPLY_ROWS_KEY);
  tom_says(0, "Tom 第一条");
  tom_says(1, "Tom 第二条");
  rig.cp.script("POST", INCOMING, Reply::status_only(200));
  rig.cp.script("POST", INCOMING, Reply::dropped());
  EXPECT_THROW(pass(), agent::ControlPlaneError);
  EXPECT_EQ(rig.stored(agent::AUTO_REPLY_ROWS_KEY), baseline);
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:0:1", "session_item_Tom:1:1", "session_item_Tom:0:1",
                                              "session_item_Tom:1:1"}));
}

TEST_F(AutoReplyScanner, OffOrBlankSettingLeavesWeChatAlone) {
  struct Case {
    bool enabled;
    std::vector<std::string> contacts;
  };
  for (const Case& c : {Case{false, {"Tom"}}, Case{true, {" ", ""}}, Case{true, {}}}) {
    rig.cp.set_auto_reply(c.enabled, c.contacts);
    const double before = rig.scene.elapsed();
    EXPECT_FALSE(pass());
    EXPECT_EQ(rig.scene.elapsed(), before) << "no connection to WeChat was made";
    EXPECT_FALSE(agent::get_state(rig.db, agent::AUTO_REPLY_ROWS_KEY));
  }
}

TEST_F(AutoReplyScanner, SettingThatCannotBeReadIsAControlPlaneFailure) {
  rig.cp.script("GET", TestControlPlane::AUTO_REPLY, Reply::status_only(500));
  EXPECT_THROW(pass(), agent::ControlPlaneError);
  EXPECT_FALSE(agent::get_state(rig.db, agent::AUTO_REPLY_ROWS_KEY));
}

TEST_F(AutoReplyScanner, StoredMapThatIsNotAnObjectTakesNoNewBaseline) {
  agent::set_state(rig.db, agent::AUTO_REPLY_ROWS_KEY, "[]");
  pass();
  EXPECT_EQ(rig.cp.count(INCOMING), 0u);
  tom_says(0, "Tom 新消息");
  pass();
  EXPECT_EQ(keys(), (std::vector<std::string>{"session_item_Tom:0:1"}));
}

TEST(AutoReplyScannerUnavailable, WeChatNotRunningKeepsTheRhythmAndTheMap) {
  sim::WeChatScenario w;
  w.running = false;
  agent_test::WorkerWeChat rig{w};
  rig.cp.set_auto_reply(true, {"Tom"});
  PrintedLines out;
  EXPECT_TRUE(agent::report_auto_reply_candidates(rig.http, rig.base, rig.token, rig.db));
  EXPECT_EQ(out.starting_with("Auto-reply"),
            (std::vector<std::string>{"Auto-reply scan skipped: WeChat unavailable (WeChatNotFoundError)"}));
  EXPECT_FALSE(agent::get_state(rig.db, agent::AUTO_REPLY_ROWS_KEY));
}

TEST(AutoReplyPreview, NameAndSeparatorsComeOffTheFront) {
  struct Case {
    const char* row_name;
    const char* target;
    const char* preview;
  };
  const Case cases[] = {
      {"Tom: hello   there", "Tom", "hello there"},
      {"  Tom\t：-  收到 \n 谢谢", "Tom", "收到 谢谢"},
      {"Tommy 你好", "Tom", "my 你好"},
      {"[图片]", "Tom", "[图片]"},
      {"Bob: Tom 说", "Tom", "Bob: Tom 说"},
      {"Tom", "Tom", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(agent::row_preview(c.row_name, c.target), c.preview) << c.row_name;

  const std::string long_text = "Tom " + std::string(1200, 'x') + "界";
  EXPECT_EQ(text::length(agent::row_preview(long_text, "Tom")), 1000u);
  std::string cjk = "Tom ";
  for (int i = 0; i < 1001; ++i) cjk += "界";
  EXPECT_EQ(agent::row_preview(cjk, "Tom").size(), 3000u) << "cut in characters, never inside one";
}

TEST(AutoReplyPreview, OnlyPlainTextCounts) {
  for (const char* non_text : {"", "   ", "[图片]", " [语音] 3\"", "[视频]", "[小程序] 点餐", "[文件]a.pdf", "[动画表情]",
                               "[表情]", "[链接] 标题", "[通话] 已取消"}) {
    EXPECT_FALSE(agent::is_text_preview(non_text)) << non_text;
  }
  for (const char* text : {"好的", "看 [图片]", "[图片", "图片]"}) EXPECT_TRUE(agent::is_text_preview(text)) << text;
}

}  // namespace
