// The real worker loop, driving the simulated WeChat, served by
// kesu-devplane: what the demo shows, on virtual time.
#include <gtest/gtest.h>

#include "agent/iso_time.h"
#include "agent/worker_loop.h"
#include "agent/worker_wechat_fixture.h"
#include "devplane_fixture.h"

namespace {

using devplane_test::RunningDevplane;
using jsonx::json;

TEST(WorkerAgainstDevplane, QueuedSendReachesWeChatAndItsResultAndAnIncomingMessageReachTheOperator) {
  sim::WeChatScenario wechat;
  wechat.contact("Alice").contact("Bob");
  wechat.session("Alice", "Alice 明天见").session("Bob", "Bob 好的");
  wechat.event({.at = 20.0, .kind = "row_text", .name = "Alice", .occurrence = 0, .text = "Alice 在吗？"});

  agent_test::TempDir dir;
  agent_test::QuietLibraryLog library_log{dir};
  sim::TestScene scene(wechat);
  RunningDevplane devplane(dir.path(), [&scene] { return agent::to_epoch_micros(scene.clock().wall()); });
  devplane::AgentSettings settings;
  settings.auto_reply_enabled = true;
  settings.auto_reply_contacts = {"Alice"};
  const auto enrolled = devplane.enrol(settings);

  agent::Database db = agent::open_db(dir.path());
  agent::HttpClient http;
  agent::WorkerLoop loop(db, http, {dir.path(), devplane.base_url(), enrolled.access_token, 10});
  agent_test::PrintedLines printed;
  scene.clock().sleep(loop.run_pass());  // heartbeat and the scans' baselines
  const json heartbeat = devplane.agents()[0];

  const std::string id = devplane.queue(enrolled.agent_id, "send_text", json{{"target", "Alice"}, {"message", "下午好，会议改到三点了"}});
  const auto incoming = [&] {
    for (const json& event : devplane.events()) {
      if (event["kind"] == "incoming_message" && event["body"]["preview"] == "在吗？") return event;
    }
    return json();
  };
  for (int pass = 0; pass < 30 && (devplane.command(id)["status"] == "queued" || devplane.command(id)["status"] == "claimed" ||
                                   incoming().is_null());
       ++pass) {
    scene.clock().sleep(loop.run_pass());
  }
  std::string worker_output;
  for (const auto& line : printed.lines()) worker_output += line + "\n";

  EXPECT_EQ(heartbeat["worker_status"], "ready");
  const json command = devplane.command(id);
  EXPECT_EQ(command["status"], "succeeded") << command << "\n" << worker_output;
  EXPECT_EQ(command["result"], (json{{"target", "Alice"}, {"targets", {"Alice"}}, {"target_type", "contact"}}));
  const auto sent = scene.transcript().of("sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["chat"], "Alice");
  EXPECT_EQ(sent[0]["text"], "下午好，会议改到三点了");

  const json event = incoming();
  ASSERT_FALSE(event.is_null()) << devplane.events() << "\n" << worker_output;
  EXPECT_EQ(event["body"]["target"], "Alice");
  // The agent's own text in Alice's row was taken for its echo, not reported.
  EXPECT_EQ(devplane.events().size(), 1u);
  EXPECT_EQ(event["answer"], 200);
}

}  // namespace
