// The worker's passes end to end: real commands and scans, the test control
// plane on loopback and the simulated WeChat on virtual time. What counts is
// what WeChat received, what the control plane received and what agent.db
// holds afterwards.
#include <gtest/gtest.h>

#include "agent/command_queue.h"
#include "agent/worker_loop.h"
#include "worker_wechat_fixture.h"

namespace {

using agent_test::PrintedLines;
using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;

constexpr const char* INCOMING = TestControlPlane::INCOMING_MESSAGES;
constexpr const char* NEW_FRIENDS = TestControlPlane::NEW_FRIENDS;
constexpr const char* GREETING = "以上是打招呼的消息";

std::vector<std::string> sent(sim::WeChat& wechat) {
  std::vector<std::string> out;
  for (const auto& s : wechat.sent()) out.push_back(s.chat + "#" + std::to_string(s.occurrence) + ": " + s.text);
  return out;
}

class WorkerWithWeChat {
 public:
  explicit WorkerWithWeChat(const sim::WeChatScenario& w) : rig(w) {}

  agent_test::WorkerWeChat rig;
  agent::WorkerLoop loop{rig.db, rig.http, {rig.dir.path(), rig.base, rig.token, 10}};

  // One pass, then the sleep it asked for on the virtual clock.
  double pass() {
    const double sleep = loop.run_pass();
    rig.scene.clock().sleep(sleep);
    return sleep;
  }
};

TEST(WorkerWeChat, GroupSendIsExecutedAndReportedInOnePassAndItsEchoIsNotAnIncomingMessage) {
  sim::WeChatScenario w;
  w.contact("Alice").group("测试群", {"Alice", "Bob"}).group("测试群聊天");
  w.session("Alice", "Alice 早").session("测试群", "测试群 Bob: 早上好").session("Tom", "Tom 在吗");
  WorkerWithWeChat worker{w};
  worker.rig.cp.set_auto_reply(true, {"测试群", "Alice"});
  EXPECT_EQ(worker.pass(), 2.0) << "automatic reply is active";

  const std::string text = "今晚七点 在老地方聚餐，别迟到";
  worker.rig.cp.queue_command("c1", "send_text", {{"target", "测试群"}, {"message", text}, {"target_type", "group"}});
  worker.rig.cp.clear_recorded();
  PrintedLines out;
  EXPECT_EQ(worker.pass(), 2.0);

  // Sent where it was meant to go, and nowhere else.
  EXPECT_EQ(sent(worker.rig.wechat()), (std::vector<std::string>{"测试群#0: " + text}));
  EXPECT_EQ(worker.rig.wechat().rows()[1].text, "测试群 " + text);
  // Reported in the same pass.
  ASSERT_EQ(worker.rig.cp.results().size(), 1u);
  EXPECT_EQ(worker.rig.cp.results()[0].command_id, "c1");
  EXPECT_EQ(worker.rig.cp.results()[0].status, "succeeded");
  EXPECT_EQ(worker.rig.cp.results()[0].result,
            (json{{"target", "测试群"}, {"targets", {"测试群"}}, {"target_type", "group"}}));
  auto row = agent_test::command_row(worker.rig.db, "c1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "succeeded");
  EXPECT_EQ(row->reported, 1);
  // The group's row now shows the agent's own text: an echo, not a message.
  EXPECT_EQ(worker.rig.cp.count(INCOMING), 0u);
  EXPECT_EQ(out.starting_with("Auto-reply candidate"),
            (std::vector<std::string>{"Auto-reply candidate '测试群': Agent-sent preview echo ignored"}));
}

TEST(WorkerWeChat, ReplyToAReportedMessageLandsInTheRowItCameFrom) {
  sim::WeChatScenario w;
  w.session("Tom", "Tom 你好").session("测试群", "测试群 Bob: 早").session("Tom", "Tom 好久不见");
  WorkerWithWeChat worker{w};
  worker.rig.cp.set_auto_reply(true, {"Tom"});
  worker.pass();

  // The second Tom writes.
  worker.rig.wechat().set_row_text("Tom", 1, "Tom 请问明天营业吗？");
  worker.pass();
  const auto events = worker.rig.posted(INCOMING);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"target", "Tom"},
                             {"session_automation_id", "session_item_Tom"},
                             {"session_occurrence", 1},
                             {"preview", "请问明天营业吗？"},
                             {"event_key", "session_item_Tom:1:1"}}));

  // The control plane answers with a reply for exactly that row.
  const std::string reply = "营业的，早上九点开门";
  worker.rig.cp.queue_command("r1", "send_text",
                              {{"target", events[0]["target"]},
                               {"message", reply},
                               {"target_type", "session"},
                               {"session_automation_id", events[0]["session_automation_id"]},
                               {"session_occurrence", events[0]["session_occurrence"]}});
  worker.pass();
  worker.pass();

  EXPECT_EQ(sent(worker.rig.wechat()), (std::vector<std::string>{"Tom#1: " + reply}));
  EXPECT_TRUE(worker.rig.wechat().messages("Tom", 0).empty()) << "the first Tom got nothing";
  ASSERT_EQ(worker.rig.cp.results().size(), 1u);
  EXPECT_EQ(worker.rig.cp.results()[0].status, "succeeded");
  EXPECT_EQ(worker.rig.cp.count(INCOMING), 1u) << "the reply's echo is not a new message";
}

TEST(WorkerWeChat, FailedCommandIsReportedAndTheScansGoOn) {
  sim::WeChatScenario w;
  w.session("Tom", "Tom 你好");
  WorkerWithWeChat worker{w};
  worker.rig.cp.set_auto_reply(true, {"Tom"});
  worker.rig.cp.queue_command("c1", "send_text", {{"target", "Tom"}, {"message", "hi"}, {"target_type", "session"},
                                                  {"session_automation_id", "session_item_Zed"}});
  worker.pass();
  ASSERT_EQ(worker.rig.cp.results().size(), 1u);
  EXPECT_EQ(worker.rig.cp.results()[0].result,
            (json{{"error_type", "RuntimeError"}, {"message", "session not found: Tom"}}));
  EXPECT_TRUE(worker.rig.wechat().sent().empty());
  // The queue was empty again, so the same pass took the baselines.
  EXPECT_TRUE(agent::get_state(worker.rig.db, agent::AUTO_REPLY_ROWS_KEY));
  EXPECT_TRUE(agent::get_state(worker.rig.db, agent::NEW_FRIEND_MARKERS_KEY));
}

TEST(WorkerWeChat, WithoutWeChatThePassSkipsTheScansAndKeepsTheTwoSecondRhythm) {
  sim::WeChatScenario w;
  w.running = false;
  WorkerWithWeChat worker{w};
  worker.rig.cp.set_auto_reply(true, {"Tom"});
  PrintedLines out;
  EXPECT_EQ(worker.pass(), 2.0);
  EXPECT_EQ(out.starting_with("Auto-reply scan skipped"),
            (std::vector<std::string>{"Auto-reply scan skipped: WeChat unavailable (WeChatNotFoundError)"}));
  EXPECT_EQ(out.starting_with("New-friend scan skipped"),
            (std::vector<std::string>{"New-friend scan skipped: WeChat unavailable (WeChatNotFoundError)"}));
}

TEST(WorkerWeChat, EventsRefusedForGoodAreLoggedOnceAndNotPostedAgain) {
  sim::WeChatScenario w;
  w.session("Tom", "Tom 你好").session("Bob", "Bob 好的");
  WorkerWithWeChat worker{w};
  auto& cp = worker.rig.cp;
  cp.set_auto_reply(true, {"Tom"});
  worker.pass();  // the baselines
  cp.set_reply("POST", INCOMING, Reply::json(422, json{{"detail", "unknown contact"}}));
  cp.set_reply("POST", NEW_FRIENDS, Reply::json(410, json{{"detail", "welcome flow retired"}}));
  worker.rig.wechat().set_row_text("Tom", 0, "Tom 在吗");
  worker.rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  cp.clear_recorded();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    worker.rig.scene.clock().advance(30);  // every monitor is due
    worker.pass();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Auto-reply candidate 'Tom': refused for good, not posted again: HTTP 422 for POST " + worker.rig.base +
                INCOMING + ": unknown contact\n" +
                "New-friend candidate 'Bob': refused for good, not posted again: HTTP 410 for POST " +
                worker.rig.base + NEW_FRIENDS + ": welcome flow retired\n");
  EXPECT_EQ(cp.count(INCOMING), 1u);
  EXPECT_EQ(cp.count(NEW_FRIENDS), 1u);
  EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 6u) << "every pass claimed, twice with automatic reply on";

  // The greeting keeps its generation: when the marker goes and comes back,
  // that is a new event.
  cp.clear_replies();
  worker.rig.wechat().set_row_text("Bob", 0, "Bob 你好");
  worker.rig.scene.clock().advance(30);
  worker.pass();
  worker.rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  worker.rig.scene.clock().advance(30);
  cp.clear_recorded();
  worker.pass();
  EXPECT_EQ(worker.rig.event_keys(NEW_FRIENDS), (std::vector<std::string>{"session_item_Bob:0:2"}));
  EXPECT_EQ(cp.count(INCOMING), 0u);
}

TEST(WorkerWeChat, FailingAutoReplySettingDoesNotKeepTheGreetingMonitorFromRunning) {
  sim::WeChatScenario w;
  w.session("Bob", "Bob 好的");
  WorkerWithWeChat worker{w};
  worker.rig.cp.set_auto_reply(true, {"Tom"});
  worker.pass();  // the baselines
  worker.rig.cp.set_reply("GET", TestControlPlane::AUTO_REPLY, Reply::status_only(500));
  worker.rig.wechat().set_row_text("Bob", 0, std::string("Bob ") + GREETING);
  worker.rig.scene.clock().advance(30);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(worker.pass(), 10.0) << "automatic reply is not taken as active";
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "Control-plane request failed: HTTP 500 for GET " + worker.rig.base + TestControlPlane::AUTO_REPLY + "\n");
  EXPECT_EQ(worker.rig.event_keys(NEW_FRIENDS), (std::vector<std::string>{"session_item_Bob:0:1"}));
}

}  // namespace
