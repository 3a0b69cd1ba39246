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

TEST_F(WorkerLoopTest, FailingScanEndsOnlyItselfAndWaitsItsIntervalLikeOneThatFinished) {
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
    auto scan = [&](const char* name) {
      log.push_back(name);
      if (c.failing == std::string(name)) c.failure();  // fails every time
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

    // Ten and twenty seconds later only the auto-reply scan is due (every
    // pass): the failing monitor waits its thirty seconds like the others,
    // rather than raising WeChat at every pass.
    for (int later = 0; later < 2; ++later) {
      log.clear();
      platform.clock.advance(10);
      ::testing::internal::CaptureStderr();
      watched.run_pass();
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(log, (std::vector<std::string>{"auto_reply"})) << c.failing;
    }
    log.clear();
    platform.clock.advance(10);
    ::testing::internal::CaptureStderr();
    watched.run_pass();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, (std::vector<std::string>{"auto_reply", "new_friend", "first_friend"})) << c.failing;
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

TEST_F(WorkerLoopTest, RefusedResultsNeverHoldUpTheQueue) {
  auto finished = [this](const std::string& id) {
    agent::store_claimed_command(db, {id, "health_check", "{}", expiry(600)});
    agent::take_next_command(db);
    agent::finish_command(db, id, "succeeded", "{}");
  };
  enum class Outcome { set_aside_at_once, set_aside_on_third_pass, accepted, retried };
  struct Case {
    int status;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {400, Outcome::set_aside_at_once}, {404, Outcome::set_aside_at_once},
      {410, Outcome::set_aside_at_once}, {422, Outcome::set_aside_at_once},
      {403, Outcome::set_aside_on_third_pass}, {408, Outcome::set_aside_on_third_pass},
      {429, Outcome::set_aside_on_third_pass}, {409, Outcome::accepted},
      // A rejected token or a failing control plane refuses every request
      // alike: the result waits for it to come back.
      {401, Outcome::retried}, {500, Outcome::retried},
  };
  for (const Case& c : cases) {
    const std::string status = std::to_string(c.status);
    const std::string refused = "refused-" + status, next = "next-" + status;
    const std::string refused_path = "/api/agents/me/commands/" + refused + "/result";
    finished(refused);
    finished(next);
    agent::set_state(db, agent::LAST_ERROR_CODE_KEY, "");
    cp.set_reply("POST", refused_path, Reply::json(c.status, json{{"detail", "not for you"}}));
    cp.queue_command("later-" + status, "health_check", json::object(), expiry(600));
    const std::string refusal = "HTTP " + status + " for POST " + cp.base_url() + refused_path + ": not for you\n";

    int passes = 0;
    std::string error;
    for (; passes < 5 && agent_test::command_row(db, refused)->reported == 0; ++passes) {
      ::testing::internal::CaptureStderr();
      pass();
      error = ::testing::internal::GetCapturedStderr();
      if (agent_test::command_row(db, refused)->reported == 0) {
        EXPECT_EQ(error.rfind("Control-plane request failed: HTTP " + status, 0), 0u) << error;
        EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 0u) << status;
      }
    }
    const auto row = agent_test::command_row(db, refused);
    switch (c.outcome) {
      case Outcome::set_aside_at_once:
      case Outcome::set_aside_on_third_pass:
        EXPECT_EQ(passes, c.outcome == Outcome::set_aside_at_once ? 1 : agent::RESULT_REFUSAL_PASSES) << status;
        EXPECT_EQ(error, (c.outcome == Outcome::set_aside_at_once ? "Result refused for good, not posted again: "
                                                                  : "Result refused 3 times, set aside and not posted again: ") +
                             refusal);
        EXPECT_EQ(row->reported, 2) << status;
        break;
      case Outcome::accepted:
        EXPECT_EQ(passes, 1);
        EXPECT_EQ(error, "");
        EXPECT_EQ(row->reported, 1);
        break;
      case Outcome::retried:
        EXPECT_EQ(row->reported, 0) << status;
        break;
    }
    if (c.outcome != Outcome::retried) {
      // The pass that let go of it went on: later results, a claim, the command it handed out.
      EXPECT_EQ(agent_test::command_row(db, next)->reported, 1) << status;
      EXPECT_EQ(agent_test::command_row(db, "later-" + status)->status, "succeeded") << status;
      pass();
      EXPECT_EQ(cp.count(refused_path), 0u) << "posted again: " << status;
    }
    cp.clear_replies();
    pass();  // the retried ones go through now
    EXPECT_TRUE(agent::list_unreported_results(db).empty()) << status;
  }
}

TEST_F(WorkerLoopTest, HeartbeatSaysAResultWasSetAsideUntilACommandSucceeds) {
  agent::store_claimed_command(db, {"refused", "health_check", "{}", expiry(600)});
  agent::take_next_command(db);
  agent::finish_command(db, "refused", "succeeded", "{}");
  cp.set_reply("POST", "/api/agents/me/commands/refused/result", Reply::status_only(403));
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < agent::RESULT_REFUSAL_PASSES; ++i) pass();
  ::testing::internal::GetCapturedStderr();
  platform.clock.advance(30);
  pass();
  EXPECT_EQ(cp.requests_to(TestControlPlane::HEARTBEAT).at(0).json,
            (json{{"version", "0.4.30"}, {"worker_status", "degraded"}, {"error_code", "ResultRefused"}}));
  cp.queue_command("ok", "health_check", json::object(), expiry(600));
  pass();
  platform.clock.advance(30);
  pass();
  EXPECT_EQ(cp.requests_to(TestControlPlane::HEARTBEAT).at(0).json->at("worker_status"), "ready");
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
      {with_id(""), "Claimed command dropped, claimed command has an empty command_id: "},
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
  cp.script("POST", TestControlPlane::CLAIM, Reply::text(200, std::string(1024 * 1024, '<')));
  EXPECT_THROW(loop.run_pass(), agent::ProtocolError);
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"kept:succeeded"}));
  EXPECT_EQ(agent_test::command_row(db, "kept")->reported, 1);
}

TEST_F(WorkerLoopTest, ReplyPastItsLimitIsReadNoFurtherAndEndsOnlyThePass) {
  // A body that cannot be held whole, and one nested too deep to copy.
  const std::vector<std::string> replies = {
      std::string(agent::CONTROL_PLANE_MAX_REPLY_BYTES + 1, ' '),
      R"({"command":{"command_id":"deep","command_type":"health_check","expires_at":"2099-01-01T00:00:00Z","payload":)" +
          std::string(20000, '[') + std::string(20000, ']') + "}}",
  };
  cp.script("POST", TestControlPlane::CLAIM, Reply::text(200, replies[0]));
  ::testing::internal::CaptureStderr();
  pass();
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("the reply is larger than 2097152 bytes"), std::string::npos) << error;
  EXPECT_TRUE(log.empty()) << "the pass ended at the claim";

  cp.script("POST", TestControlPlane::CLAIM, Reply::text(200, replies[1]));
  EXPECT_THROW(loop.run_pass(), agent::ProtocolError);
  EXPECT_TRUE(agent_test::command_rows(db).empty());
}

TEST_F(WorkerLoopTest, LargePayloadIsStoredAndRun) {
  const std::string big(1024 * 1024, 'x');
  cp.queue_command("big", "send_text", json{{"target", "a"}, {"message", big}}, expiry(600));
  pass();
  const auto row = agent_test::command_row(db, "big");
  EXPECT_EQ(row->payload.size(), big.size() + std::string(R"({"message":"","target":"a"})").size());
  // It got as far as looking for WeChat, which this test's desktop lacks.
  EXPECT_EQ(agent_test::result_lines(cp), (std::vector<std::string>{"big:failed:WeChatNotFoundError"}));
}

}  // namespace
