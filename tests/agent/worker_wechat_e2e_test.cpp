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
using testsupport::TestControlPlane;

constexpr const char* INCOMING = TestControlPlane::INCOMING_MESSAGES;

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

}  // namespace
