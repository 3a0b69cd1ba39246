// The worker as a real child process (worker_process_fixture.h).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/command_queue.h"
#include "agent/state_store.h"
#include "worker_process_fixture.h"
#include "common/json.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/posix/aes_gcm_secrets.h"
#include "platform/processes.h"
#include "support/control_plane.h"

namespace {

using jsonx::json;
using testsupport::Reply;
using testsupport::TestControlPlane;
namespace fs = std::filesystem;

using agent_test::Child;
using agent_test::read_file;
using agent_test::WorkerProcess;

TEST_F(WorkerProcess, FirstRunEnrolsStoresTheTokenEncryptedAndRunsAClaimedCommand) {
  cp.set_enrolment("agent-42", "tok-secret-42");
  cp.queue_command("c1", "health_check");
  const Child first = start(connect({"--registration-code", "CODE-9", "--name", "front-desk"}));
  ASSERT_TRUE(wait_until([&] { return !cp.results().empty(); })) << read_file(first.err);
  stop(first);
  // What follows the first lines depends on how far the pass got before the
  // stop (the scans log that no WeChat is running); the token never shows.
  const std::string out = read_file(first.out);
  EXPECT_EQ(out.rfind("Agent registered: agent-42\nHeartbeat sent\n", 0), 0u) << out;
  EXPECT_EQ(out.find("tok-secret-42"), std::string::npos) << out;
  EXPECT_EQ(read_file(first.err), "");

  const auto registration = cp.requests_to(TestControlPlane::REGISTER).at(0);
  EXPECT_EQ(*registration.json,
            (json{{"registration_code", "CODE-9"}, {"agent_name", "front-desk"}, {"version", "0.4.30"}}));
  for (const auto& request : cp.requests()) {
    if (request.path != TestControlPlane::REGISTER) EXPECT_EQ(request.bearer_token(), "tok-secret-42");
  }
  // Claimed, run and reported within the first pass, before the next claim.
  std::vector<std::string> first_requests;
  for (const auto& request : cp.requests()) {
    if (first_requests.size() < 4) first_requests.push_back(request.path);
  }
  EXPECT_EQ(first_requests, (std::vector<std::string>{TestControlPlane::REGISTER, TestControlPlane::HEARTBEAT,
                                                      TestControlPlane::CLAIM, "/api/agents/me/commands/c1/result"}));
  EXPECT_EQ(results(), (std::vector<std::string>{"c1:succeeded:"}));

  {
    auto db = agent::Database::open(state / "agent.db");
    const auto stored = agent::get_state(db, agent::ACCESS_TOKEN_KEY);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("tok-secret-42"), std::string::npos);
    platform::AesGcmSecrets secrets(dir / "config" / "kesu-agent" / "secret.key");
    EXPECT_TRUE(secrets.is_protected(*stored));
    EXPECT_EQ(secrets.unprotect(*stored), "tok-secret-42");
    EXPECT_EQ(agent::get_state(db, agent::AGENT_ID_KEY), "agent-42");
  }
  const auto activity = jsonx::parse_ordered(read_file(state / "worker-activity.json"));
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->begin().key(), "at");
  EXPECT_EQ((*activity)["stage"], "loop");

  // Enrolled: no code needed and no second enrolment.
  cp.clear_recorded();
  const Child second = start(connect());
  EXPECT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(second.err);
  stop(second);
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 0u);
}

TEST_F(WorkerProcess, FirstRunWithoutCodeOrWithBadOptionsExitsWith2) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {connect(), "error: first run requires --registration-code"},
      {connect({"--poll-seconds", "0"}), "--poll-seconds"},
      {connect({"--poll-seconds", "61"}), "--poll-seconds"},
  };
  for (const auto& c : cases) {
    const Child child = start(c.args);
    EXPECT_EQ(finish(child), 2);
    EXPECT_NE(read_file(child.err).find(c.error), std::string::npos) << read_file(child.err);
  }
  EXPECT_TRUE(cp.requests().empty());
}

TEST_F(WorkerProcess, SecondWorkerExitsWithoutTouchingItsDatabase) {
  enrol();
  const Child first = start(connect({"--poll-seconds", "60"}));
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(first.err);

  const fs::path other_state = dir / "other";
  {
    agent::Database other = agent::open_db(other_state);
    agent::set_state(other, "marker", "untouched");
  }
  const std::string before = read_file(other_state / "agent.db");
  const auto modified = fs::last_write_time(other_state / "agent.db");

  const Child second = start(connect({"--registration-code", "x"}), other_state);
  EXPECT_EQ(finish(second), 1);
  EXPECT_EQ(read_file(second.err), "Another Kesu Agent is already running in this Windows session; exiting.\n");
  EXPECT_EQ(read_file(other_state / "agent.db"), before);
  EXPECT_EQ(fs::last_write_time(other_state / "agent.db"), modified);
  EXPECT_FALSE(fs::exists(other_state / "worker-activity.json"));
  EXPECT_FALSE(fs::exists(other_state / "agent.db-journal"));
  EXPECT_FALSE(fs::exists(other_state / "agent.db-wal"));

  stop(first);
  // The lock went with its holder: now the worker gets as far as enrolment.
  const Child third = start(connect(), other_state);
  EXPECT_EQ(finish(third), 2);
  EXPECT_NE(read_file(third.err).find("first run requires --registration-code"), std::string::npos);
}

TEST_F(WorkerProcess, CommandLeftRunningByAKilledWorkerIsReportedAsRestarted) {
  enrol();
  {
    // As a worker killed mid-command leaves it.
    auto db = agent::open_db(state);
    agent::store_claimed_command(db, {"interrupted", "send_text", R"({"target":"a","message":"b"})",
                                      "2099-01-01T00:00:00Z"});
    agent::take_next_command(db);
  }
  const Child child = start(connect());
  ASSERT_TRUE(wait_until([&] { return !cp.results().empty(); })) << read_file(child.err);
  stop(child);
  EXPECT_EQ(results(), (std::vector<std::string>{"interrupted:failed:AgentRestarted"}));
  EXPECT_EQ(cp.results()[0].result["message"], "worker stopped before completion");
  // Sent before the result, the first heartbeat already tells of it.
  EXPECT_EQ(*cp.requests_to(TestControlPlane::HEARTBEAT).at(0).json,
            (json{{"version", "0.4.30"}, {"worker_status", "degraded"}, {"error_code", "AgentRestarted"}}));
}

TEST_F(WorkerProcess, ResultTheControlPlaneNoLongerKnowsIsDroppedAndTheWorkerGoesOn) {
  enrol();
  {
    auto db = agent::open_db(state);
    agent::store_claimed_command(db, {"gone", "health_check", "{}", "2099-01-01T00:00:00Z"});
    agent::take_next_command(db);
    agent::finish_command(db, "gone", "succeeded", "{}");
  }
  const std::string gone_path = "/api/agents/me/commands/gone/result";
  cp.set_reply("POST", gone_path, Reply::json(404, json{{"detail", "unknown command"}}));
  cp.queue_command("c1", "health_check");
  cp.queue_command(json{{"command_id", "no-expiry"}, {"command_type", "health_check"}, {"payload", json::object()}});
  const Child child = start(connect());
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 3; })) << read_file(child.err);
  stop(child);
  EXPECT_EQ(read_file(child.err), "Result refused for good, not posted again: HTTP 404 for POST " + cp.base_url() +
                                      gone_path + ": unknown command\n");
  EXPECT_EQ(cp.count(gone_path), 1u);
  EXPECT_EQ(results(), (std::vector<std::string>{"c1:succeeded:", "no-expiry:failed:ValueError"}));
}

TEST_F(WorkerProcess, BadCommandsFailAloneAndBadRepliesEndTheWorkerWithTheDatabaseIntact) {
  enrol();
  cp.queue_command("not-object", "send_text", json::array({"a"}));
  cp.queue_command("no-offset", "health_check", json::object(), "2099-01-01T00:00:00");
  cp.queue_command("garbled", "health_check", json::object(), "next week");
  const Child child = start(connect());
  // Stopped once the pass after the third has begun, so every result is marked reported.
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 3; })) << read_file(child.err);
  stop(child);
  EXPECT_EQ(results(), (std::vector<std::string>{"not-object:failed:ValueError", "no-offset:failed:ValueError",
                                                 "garbled:failed:ValueError"}));

  const std::string not_json = "reply to POST " + cp.base_url() + "/api/agents/me/commands/claim is not a JSON object";
  struct Fatal {
    const char* name;
    Reply reply;
    std::string message;
  };
  const std::vector<Fatal> fatal = {
      {"not JSON", Reply::text(200, "<html>proxy error</html>"), not_json},
      {"not UTF-8", Reply::text(200, "{\"command\":{\"command_id\":\"\xc3\x28\"}}", "application/json"), not_json},
      {"1 MB of brackets", Reply::text(200, std::string(1024 * 1024, '['), "application/json"), not_json},
  };
  for (const auto& [name, reply, message] : fatal) {
    cp.script("POST", TestControlPlane::CLAIM, reply);
    const Child failing = start(connect());
    EXPECT_EQ(finish(failing), 3) << name;
    EXPECT_NE(read_file(failing.err).find(message), std::string::npos) << name << ": " << read_file(failing.err);
    auto db = agent::Database::open(state / "agent.db");
    agent::Statement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    EXPECT_EQ(agent_test::command_rows(db).size(), 3u) << name;
  }
  EXPECT_EQ(cp.results().size(), 3u);
}

TEST_F(WorkerProcess, RejectedEnrolmentEndsTheWorker) {
  cp.require_registration_code("RIGHT");
  const Child child = start(connect({"--registration-code", "WRONG"}));
  EXPECT_EQ(finish(child), 3);
  const std::string err = read_file(child.err);
  EXPECT_NE(err.find("Agent registration was rejected: invalid registration code"), std::string::npos) << err;
  EXPECT_EQ(err.find("WRONG"), std::string::npos);
  auto db = agent::Database::open(state / "agent.db");
  EXPECT_EQ(agent::get_state(db, agent::ACCESS_TOKEN_KEY), std::nullopt);
}

// The welcome loop through the real worker, one pass per run (--once): the
// monitors report a greeting and a pending request, the control plane
// answers each with its command, and the worker adds, welcomes and invites.
// Every run starts the simulated WeChat afresh from the scenario file it is
// given; what WeChat received accumulates in one transcript. The scene runs
// on virtual time, so the flows' UI pauses pass at once.
class WorkerWelcome : public WorkerProcess {
 protected:
  fs::path transcript = dir / "transcript.jsonl";

  static json scenario(bool with_greeting) {
    json sessions = json::array({{{"name", "测试群"}, {"text", "测试群 Bob: 早上好"}}});
    if (with_greeting) sessions.push_back({{"name", "Amy"}, {"text", "Amy 以上是打招呼的消息"}});
    return json{{"virtual_time", true},
                {"wechat",
                 {{"contacts", json::array({{{"name", "Alice"}}, {{"name", "Bob"}}})},
                  {"groups", json::array({{{"name", "测试群"}, {"members", {"Alice", "Bob"}}}})},
                  {"sessions", sessions},
                  {"friend_requests", json::array({{{"name", "Zoe"}, {"text", "Zoe 请求添加你为朋友 等待验证"}}})}}}};
  }

  // One pass of the worker against WeChat as `scene` shows it; its exit status.
  int run_once(const json& scene) {
    const fs::path file = dir / "scenario.json";
    std::ofstream(file, std::ios::binary) << jsonx::dump(scene);
    const Child child = start(connect({"--once"}), state,
                              {"KESU_SIM_SCENARIO=" + file.string(), "KESU_SIM_TRANSCRIPT=" + transcript.string(),
                               "WECHAT_LOG_FILE=" + (dir / "vexel.log").string(),
                               "WECHAT_SEND_AUDIT_LOG_FILE=" + (dir / "audit.jsonl").string()});
    const int status = finish(child);
    EXPECT_EQ(read_file(child.err), "");
    return status;
  }

  // "event name-or-chat [text]" of every transcript line of these kinds.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    std::istringstream lines(read_file(transcript));
    for (std::string line; std::getline(lines, line);) {
      const json entry = jsonx::parse(line).value_or(json::object());
      const std::string event = entry.value("event", "");
      if (event == "friend_added" || event == "request_approved") out.push_back(event + " " + entry.value("name", ""));
      if (event == "sent") out.push_back("sent " + entry.value("chat", "") + " " + entry.value("text", ""));
      if (event == "group_invited") out.push_back("group_invited " + entry.value("group", "") + " " + entry["members"].dump());
    }
    return out;
  }
};

TEST_F(WorkerWelcome, AReportedGreetingIsAddedWelcomedAndInvited) {
  enrol();
  // First pass: the greeting monitor's baseline. Then Amy greets the account.
  EXPECT_EQ(run_once(scenario(false)), 0);
  EXPECT_EQ(run_once(scenario(true)), 0);
  const auto greetings = cp.requests_to(TestControlPlane::NEW_FRIENDS);
  ASSERT_EQ(greetings.size(), 1u);
  const json greeting = *greetings[0].json;
  EXPECT_EQ(greeting["session_automation_id"], "session_item_Amy");

  cp.queue_command("add", "confirm_add_contact_and_welcome",
                   {{"target", greeting["name"]},
                    {"message", "欢迎 Amy"},
                    {"session_automation_id", greeting["session_automation_id"]},
                    {"session_occurrence", greeting["session_occurrence"]},
                    {"auto_add_group", true},
                    {"group_name", "测试群"}});
  EXPECT_EQ(run_once(scenario(true)), 0);

  EXPECT_EQ(received(), (std::vector<std::string>{"friend_added Amy", "sent Amy 欢迎 Amy",
                                                  R"(group_invited 测试群 ["Amy"])"}));
  const auto results = cp.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].command_id, "add");
  EXPECT_EQ(results[0].result, (json{{"target", "Amy"},
                                     {"confirm_clicked", true},
                                     {"confirmation_page_still_visible", false},
                                     {"welcome_sent", true},
                                     {"group_add", {{"status", "added"}, {"group_name", "测试群"}, {"invite_clicked", false}}}}));
}

TEST_F(WorkerWelcome, AReportedRequestIsApprovedWelcomedAndInvited) {
  enrol();
  EXPECT_EQ(run_once(scenario(false)), 0);
  EXPECT_EQ(run_once(scenario(false)), 0);
  const auto requests = cp.requests_to(TestControlPlane::FIRST_FRIEND_REQUESTS);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ((*requests[0].json)["event_key"], (*requests[1].json)["event_key"]) << "the same request, the same event";
  const std::string fingerprint = (*requests[1].json)["request_fingerprint"];

  cp.queue_command("approve", "approve_first_friend_and_welcome",
                   {{"request_fingerprint", fingerprint}, {"message", "欢迎 Zoe"}, {"auto_add_group", true},
                    {"group_name", "测试群"}});
  EXPECT_EQ(run_once(scenario(false)), 0);

  EXPECT_EQ(received(), (std::vector<std::string>{"request_approved Zoe", "sent Zoe 欢迎 Zoe",
                                                  R"(group_invited 测试群 ["Zoe"])"}));
  const auto results = cp.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].command_id, "approve");
  EXPECT_EQ(results[0].result, (json{{"request_fingerprint_prefix", fingerprint.substr(0, 12)},
                                     {"approved", true},
                                     {"welcome_sent", true},
                                     {"group_add", {{"status", "added"}, {"group_name", "测试群"}, {"invite_clicked", false}}}}));
}

TEST_F(WorkerProcess, OncePassesAndExitsWith0AlsoWhenTheControlPlaneIsGone) {
  enrol();
  const Child ok = start(connect({"--once"}));
  EXPECT_EQ(finish(ok), 0);
  EXPECT_EQ(cp.count(TestControlPlane::HEARTBEAT), 1u);
  cp.stop();
  const Child unreachable = start(connect({"--once"}));
  EXPECT_EQ(finish(unreachable), 0);
  EXPECT_NE(read_file(unreachable.err).find("Control-plane request failed: "), std::string::npos);
}

}  // namespace
