#include "agent/worker_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/activity_file.h"
#include "agent/command_queue.h"
#include "agent/control_plane.h"
#include "agent/iso_time.h"
#include "agent_fixture.h"
#include "support/control_plane.h"

namespace {

using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;

class WorkerLoopTest : public ::testing::Test {
 protected:
  agent_test::VirtualPlatform platform;
  agent_test::TempDir dir;
  agent::Database db = agent::open_db(dir.path());
  TestControlPlane cp;
  agent::HttpClient client;
  std::vector<std::string> log;  // scans and control-plane calls, in order
  bool auto_reply_active = false;
  std::function<void()> during_auto_reply_scan;

  agent::WorkerScans scans{
      [this] {
        log.push_back("auto_reply");
        if (during_auto_reply_scan) during_auto_reply_scan();
        return auto_reply_active;
      },
      [this] { log.push_back("new_friend"); },
      [this] { log.push_back("first_friend"); },
  };
  agent::WorkerLoop loop{db, client, {dir.path(), cp.base_url(), cp.access_token(), 10}, scans};

  // Runs a pass, then sleeps what it asked for on the virtual clock.
  double pass() {
    cp.clear_recorded();
    log.clear();
    const double sleep = loop.run_pass();
    platform.clock.sleep(sleep);
    return sleep;
  }

  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& request : cp.requests()) out.push_back(request.path);
    return out;
  }

  std::string expiry(double seconds_from_now) {
    return agent::format_utc_iso8601(agent::to_epoch_micros(platform.clock.wall() + seconds_from_now));
  }

  std::vector<std::string> result_ids() {
    std::vector<std::string> ids;
    for (const auto& result : cp.results()) ids.push_back(result.command_id + ":" + result.status);
    return ids;
  }
};

TEST_F(WorkerLoopTest, FirstPassHeartbeatsClaimsAndRunsEveryScan) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(pass(), 10.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Heartbeat sent\n");
  EXPECT_EQ(paths(), (std::vector<std::string>{TestControlPlane::HEARTBEAT, TestControlPlane::CLAIM}));
  EXPECT_EQ(log, (std::vector<std::string>{"auto_reply", "new_friend", "first_friend"}));

  std::ifstream in(dir / agent::ACTIVITY_FILE_NAME);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), R"({"at":")" +
                               agent::format_utc_iso8601(agent::to_epoch_micros(platform.clock.wall() - 10)) +
                               R"(","stage":"loop"})");
}

TEST_F(WorkerLoopTest, TimersThrottleHeartbeatAndNewFriendScans) {
  std::vector<std::string> per_pass;
  for (int i = 0; i < 7; ++i) {  // passes at 0, 10, ..., 60 seconds
    pass();
    std::string summary;
    if (cp.count(TestControlPlane::HEARTBEAT)) summary += "H";
    for (const auto& entry : log) summary += entry == "auto_reply" ? "a" : entry == "new_friend" ? "n" : "f";
    per_pass.push_back(summary);
  }
  EXPECT_EQ(per_pass, (std::vector<std::string>{"Hanf", "a", "a", "Hanf", "a", "a", "Hanf"}));
}

TEST_F(WorkerLoopTest, ClaimedCommandRunsAndIsReportedInTheSamePass) {
  cp.queue_command("c1", "health_check", json::object(), expiry(60));
  pass();
  EXPECT_EQ(paths(), (std::vector<std::string>{TestControlPlane::HEARTBEAT, TestControlPlane::CLAIM,
                                               "/api/agents/me/commands/c1/result"}));
  ASSERT_EQ(cp.results().size(), 1u);
  EXPECT_EQ(cp.results()[0].result, (json{{"agent_version", "0.4.30"}, {"worker", "available"}}));
  EXPECT_EQ(agent_test::command_row(db, "c1")->reported, 1);
}

TEST_F(WorkerLoopTest, QueuedCommandsRunOnePerPassInOrderBeforeAnyScan) {
  for (const char* id : {"q1", "q2", "q3"}) {
    agent::store_claimed_command(db, {id, "health_check", "{}", expiry(600)});
  }
  std::vector<std::vector<std::string>> results, scans_run;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pass(), 10.0);
    results.push_back(result_ids());
    scans_run.push_back(log);
  }
  EXPECT_EQ(results, (std::vector<std::vector<std::string>>{{"q1:succeeded"}, {"q2:succeeded"}, {"q3:succeeded"}}));
  EXPECT_TRUE(scans_run[0].empty());
  EXPECT_TRUE(scans_run[1].empty());
  EXPECT_EQ(scans_run[2], (std::vector<std::string>{"auto_reply", "new_friend", "first_friend"}));
}

TEST_F(WorkerLoopTest, ActiveAutoReplyClaimsAgainAtOnceAndPollsEveryTwoSeconds) {
  auto_reply_active = true;
  // The control plane queues a reply while the scan reports a message.
  during_auto_reply_scan = [this] { cp.queue_command("reply-1", "health_check", json::object(), expiry(60)); };
  EXPECT_EQ(pass(), 2.0);
  EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 2u);
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"reply-1:succeeded"}));

  during_auto_reply_scan = nullptr;
  EXPECT_EQ(pass(), 2.0);  // two seconds later: scanned again
  EXPECT_EQ(log, (std::vector<std::string>{"auto_reply"}));
  auto_reply_active = false;
  EXPECT_EQ(pass(), 10.0);
  EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 1u);
}

TEST_F(WorkerLoopTest, ControlPlaneFailureEndsOnlyThePassAndIsRetriedNextPass) {
  cp.script("POST", TestControlPlane::HEARTBEAT, Reply::status_only(503));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pass(), 10.0);
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error.rfind("Control-plane request failed: HTTP 503", 0), 0u) << error;
  EXPECT_EQ(error.find(cp.access_token()), std::string::npos);
  EXPECT_EQ(paths(), (std::vector<std::string>{TestControlPlane::HEARTBEAT}));
  EXPECT_TRUE(log.empty());

  pass();  // ten seconds later, not thirty
  EXPECT_EQ(paths(), (std::vector<std::string>{TestControlPlane::HEARTBEAT, TestControlPlane::CLAIM}));
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(WorkerLoopTest, FailingScanEndsOnlyItselfAndIsRetriedAloneInTheNextPass) {
  struct Case {
    const char* failing;
    std::function<void()> failure;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"auto_reply", [] { throw agent::ControlPlaneError("HTTP 500 for GET setting"); }, "HTTP 500 for GET setting"},
      {"auto_reply", [] { throw agent::ProtocolError("reply to GET setting is not a JSON object"); },
       "reply to GET setting is not a JSON object"},
      {"new_friend", [] { throw agent::ControlPlaneError("event post failed"); }, "event post failed"},
      {"first_friend", [] { throw agent::ControlPlaneError("event post failed"); }, "event post failed"},
  };
  for (const auto& c : cases) {
    int failures_left = 1;
    auto scan = [&](const char* name) {
      log.push_back(name);
      if (c.failing == std::string(name) && failures_left-- > 0) c.failure();
    };
    agent::WorkerLoop watched{db, client, {dir.path(), cp.base_url(), cp.access_token(), 10},
                              {[&] {
                                 scan("auto_reply");
                                 return false;
                               },
                               [&] { scan("new_friend"); }, [&] { scan("first_friend"); }}};
    log.clear();
    ::testing::internal::CaptureStderr();
    watched.run_pass();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Control-plane request failed: " + c.message + "\n");
    EXPECT_EQ(log, (std::vector<std::string>{"auto_reply", "new_friend", "first_friend"})) << c.failing;

    // Ten seconds later only the one that failed is due again (the
    // auto-reply scan is due every pass anyway).
    log.clear();
    platform.clock.advance(10);
    watched.run_pass();
    const std::vector<std::string> retried =
        c.failing == std::string("auto_reply") ? std::vector<std::string>{"auto_reply"}
                                               : std::vector<std::string>{"auto_reply", c.failing};
    EXPECT_EQ(log, retried) << c.failing;
  }
}

TEST_F(WorkerLoopTest, HeartbeatIsDegradedFromAFailedCommandUntilOneSucceeds) {
  auto heartbeat = [this] {
    const auto sent = cp.requests_to(TestControlPlane::HEARTBEAT);
    return sent.empty() ? json() : *sent.at(0).json;
  };
  const json ready{{"version", "0.4.30"}, {"worker_status", "ready"}, {"error_code", nullptr}};
  agent::store_claimed_command(db, {"late", "health_check", "{}", expiry(-1)});
  pass();  // t=0: heartbeat first, then the expired command fails
  EXPECT_EQ(heartbeat(), ready);
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"late:failed"}));

  platform.clock.advance(20);
  cp.queue_command("ok", "health_check", json::object(), expiry(600));
  pass();  // t=30
  EXPECT_EQ(heartbeat(),
            (json{{"version", "0.4.30"}, {"worker_status", "degraded"}, {"error_code", "TimeoutError"}}));
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"ok:succeeded"}));

  platform.clock.advance(20);
  pass();  // t=60
  EXPECT_EQ(heartbeat(), ready);
}

TEST_F(WorkerLoopTest, ResultRefusedForGoodIsLoggedMarkedReportedAndThePassGoesOn) {
  auto finished = [this](const std::string& id) {
    agent::store_claimed_command(db, {id, "health_check", "{}", expiry(600)});
    agent::take_next_command(db);
    agent::finish_command(db, id, "succeeded", "{}");
  };
  // Statuses that say the result itself is refused, and ones that may pass.
  const std::pair<int, bool> statuses_for_good[] = {
      {400, true},  {404, true},  {410, true},  {422, true},  {401, false},
      {403, false}, {408, false}, {409, false}, {429, false}, {500, false},
  };
  for (const auto& [status, for_good] : statuses_for_good) {
    const std::string gone = "gone-" + std::to_string(status), next = "next-" + std::to_string(status);
    const std::string gone_path = "/api/agents/me/commands/" + gone + "/result";
    finished(gone);
    finished(next);
    cp.set_reply("POST", gone_path, Reply::json(status, json{{"detail", "unknown command"}}));
    ::testing::internal::CaptureStderr();
    pass();
    const std::string error = ::testing::internal::GetCapturedStderr();
    if (for_good) {
      EXPECT_EQ(error, "Result refused for good, not posted again: HTTP " + std::to_string(status) + " for POST " +
                           cp.base_url() + gone_path + ": unknown command\n");
      EXPECT_EQ(agent_test::command_row(db, gone)->reported, 1);
      EXPECT_EQ(result_ids(), (std::vector<std::string>{next + ":succeeded"}));
      EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 1u) << status;
      EXPECT_FALSE(log.empty()) << "the scans ran";
      pass();
      EXPECT_EQ(cp.count(gone_path), 0u) << "not posted again";
    } else {
      EXPECT_EQ(error.rfind("Control-plane request failed: HTTP " + std::to_string(status), 0), 0u) << error;
      EXPECT_EQ(agent_test::command_row(db, gone)->reported, 0);
      EXPECT_TRUE(result_ids().empty()) << status;
      EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 0u) << status;
      cp.clear_replies();
      pass();
      EXPECT_EQ(result_ids(), (std::vector<std::string>{gone + ":succeeded", next + ":succeeded"}));
    }
    cp.clear_replies();
  }
}

TEST_F(WorkerLoopTest, ClaimedCommandLackingAMemberIsStoredAndReportedAsFailed) {
  const json whole{{"command_type", "health_check"}, {"payload", json::object()}, {"expires_at", expiry(600)}};
  auto command = [&](const std::string& id, std::vector<const char*> drop, json changes = json::object()) {
    json c = whole;
    c["command_id"] = id;
    for (const char* member : drop) c.erase(member);
    c.update(changes);
    return c;
  };
  struct Case {
    json command;
    std::string message;
  };
  const std::vector<Case> cases = {
      {command("no-type", {"command_type"}), "claimed command lacks command_type"},
      {command("no-payload", {"payload"}), "claimed command lacks payload"},
      {command("no-expiry", {"expires_at"}), "claimed command lacks expires_at"},
      {command("bare", {"command_type", "payload", "expires_at"}),
       "claimed command lacks command_type, payload, expires_at"},
      {command("numeric-expiry", {}, {{"expires_at", 1893456000}}), "claimed command has expires_at that is not text"},
  };
  for (const auto& c : cases) {
    const std::string id = c.command["command_id"];
    cp.queue_command(c.command);
    pass();
    ASSERT_EQ(cp.results().size(), 1u) << id;
    EXPECT_EQ(cp.results()[0].command_id, id);
    EXPECT_EQ(cp.results()[0].status, "failed");
    EXPECT_EQ(cp.results()[0].result, (json{{"error_type", "ValueError"}, {"message", c.message}}));
    EXPECT_EQ(agent_test::command_row(db, id)->reported, 1);
    EXPECT_FALSE(log.empty()) << "the pass went on to the scans";
  }
  // Stored once: handed out again, it is not run or reported twice.
  cp.queue_command(cases[0].command);
  pass();
  EXPECT_TRUE(cp.results().empty());
  // The heartbeat tells of the failure.
  platform.clock.advance(30);
  pass();
  EXPECT_EQ(cp.requests_to(TestControlPlane::HEARTBEAT).at(0).json->at("error_code"), "ValueError");
}

TEST_F(WorkerLoopTest, ClaimedCommandWithoutAReadableIdIsLoggedWithTheReply) {
  const json rest{{"command_type", "health_check"}, {"payload", json::object()}, {"expires_at", "2099-01-01T00:00:00Z"}};
  auto with_id = [&](json id) {
    json c = rest;
    c["command_id"] = id;
    return json{{"command", c}};
  };
  struct Case {
    json reply;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {json{{"command", rest}}, "Claimed command dropped, claimed command lacks command_id: "},
      {with_id(42), "Claimed command dropped, claimed command has command_id that is not text: "},
      {json{{"command", "c1"}}, "Claimed command dropped, it is not a JSON object: "},
  };
  for (const auto& c : cases) {
    cp.script("POST", TestControlPlane::CLAIM, Reply::json(200, c.reply));
    ::testing::internal::CaptureStderr();
    pass();
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind(c.logged, 0), 0u) << error;
    EXPECT_NE(error.find(jsonx::dump(c.reply)), std::string::npos) << "the reply is in the log: " << error;
    EXPECT_TRUE(agent_test::command_rows(db).empty());
    EXPECT_FALSE(log.empty()) << "the pass went on to the scans";
  }
}

TEST_F(WorkerLoopTest, CommandInterruptedByARestartTurnsTheFirstHeartbeatDegraded) {
  agent::store_claimed_command(db, {"interrupted", "health_check", "{}", expiry(600)});
  agent::take_next_command(db);
  db = agent::open_db(dir.path());  // as the restarted worker opens it
  pass();
  EXPECT_EQ(cp.requests_to(TestControlPlane::HEARTBEAT).at(0).json,
            (json{{"version", "0.4.30"}, {"worker_status", "degraded"}, {"error_code", "AgentRestarted"}}));
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"interrupted:failed"}));
}

TEST_F(WorkerLoopTest, ReplyThatIsNotJsonEndsTheWorkerWithTheQueueIntact) {
  agent::store_claimed_command(db, {"kept", "health_check", "{}", expiry(600)});
  agent::take_next_command(db);
  agent::finish_command(db, "kept", "succeeded", "{}");
  cp.script("POST", TestControlPlane::CLAIM, Reply::text(200, std::string(10 * 1024 * 1024, '<')));
  EXPECT_THROW(loop.run_pass(), agent::ProtocolError);
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"kept:succeeded"}));
  EXPECT_EQ(agent_test::command_row(db, "kept")->reported, 1);
}

TEST_F(WorkerLoopTest, LargePayloadIsStoredAndRun) {
  const std::string big(2 * 1024 * 1024, 'x');
  cp.queue_command("big", "send_text", json{{"target", "a"}, {"message", big}}, expiry(600));
  pass();
  const auto row = agent_test::command_row(db, "big");
  EXPECT_EQ(row->payload.size(), big.size() + std::string(R"({"message":"","target":"a"})").size());
  // It got as far as looking for WeChat, which this test's desktop lacks.
  EXPECT_EQ(agent_test::result_lines(cp), (std::vector<std::string>{"big:failed:WeChatNotFoundError"}));
}

}  // namespace
