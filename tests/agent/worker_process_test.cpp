// The worker as a real child process (`kesu-agent --worker`) against the
// test control plane. Each child gets its own state directory, session-lock
// folder and key folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/command_queue.h"
#include "agent/state_store.h"
#include "agent_fixture.h"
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

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WorkerRun {
  int status = -1;
  std::string out;
  std::string err;
};

class WorkerProcess : public ::testing::Test {
 protected:
  agent_test::TempDir dir;
  fs::path state = dir / "state";
  fs::path runtime = dir / "runtime";
  TestControlPlane cp;
  int runs = 0;

  void SetUp() override {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  }

  // Starts `kesu-agent --worker <args>` with a clean environment; standard
  // error goes to its own file so messages can be told apart.
  platform::ProcessId start(const std::vector<std::string>& args, const fs::path& state_dir,
                            const fs::path& out, const fs::path& err) {
    std::vector<std::string> command{"sh",
                                     "-c",
                                     "err=$1; shift; exec \"$@\" 2>\"$err\"",
                                     "sh",
                                     err.string(),
                                     "env",
                                     "-i",
                                     "PATH=/usr/bin:/bin",
                                     "KESU_STATE_DIR=" + state_dir.string(),
                                     "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                     "COMPUTERNAME=test-pc",
                                     KESU_AGENT_EXE,
                                     "--worker"};
    command.insert(command.end(), args.begin(), args.end());
    return platform::processes().spawn(platform::SpawnOptions{command, out.string(), false});
  }

  WorkerRun run(const std::vector<std::string>& args, const fs::path& state_dir) {
    const std::string n = std::to_string(runs++);
    const fs::path out = dir / ("out" + n), err = dir / ("err" + n);
    const auto pid = start(args, state_dir, out, err);
    WorkerRun result;
    auto status = platform::processes().wait(pid, 60);
    if (!status) {
      platform::processes().kill(pid);
      platform::processes().wait(pid, 10);
      ADD_FAILURE() << "worker did not end";
    }
    result.status = status.value_or(-1);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
  }
  WorkerRun run(const std::vector<std::string>& args) { return run(args, state); }

  std::vector<std::string> once(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--server", cp.base_url() + "/", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Enrols (first run) and forgets what the control plane saw.
  void enrol() {
    ASSERT_EQ(run(once({"--registration-code", "CODE"})).status, 0);
    cp.clear_recorded();
  }

  agent::Database db() { return agent::Database::open(state / "agent.db"); }

  std::vector<std::string> results() {
    std::vector<std::string> ids;
    for (const auto& result : cp.results()) {
      ids.push_back(result.command_id + ":" + result.status + ":" +
                    result.result.value("error_type", std::string()));
    }
    return ids;
  }
};

TEST_F(WorkerProcess, FirstRunEnrolsStoresTheTokenEncryptedAndRunsAClaimedCommand) {
  cp.set_enrolment("agent-42", "tok-secret-42");
  cp.queue_command("c1", "health_check");
  const WorkerRun first = run(once({"--registration-code", "CODE-9", "--name", "front-desk"}));
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "Agent registered: agent-42\nHeartbeat sent\n");
  EXPECT_EQ(first.err, "");

  const auto registration = cp.requests_to(TestControlPlane::REGISTER).at(0);
  EXPECT_EQ(*registration.json,
            (json{{"registration_code", "CODE-9"}, {"agent_name", "front-desk"}, {"version", "0.4.30"}}));
  for (const auto& request : cp.requests()) {
    if (request.path != TestControlPlane::REGISTER) EXPECT_EQ(request.bearer_token(), "tok-secret-42");
  }
  EXPECT_EQ(results(), (std::vector<std::string>{"c1:succeeded:"}));

  {
    auto database = db();
    const auto stored = agent::get_state(database, agent::ACCESS_TOKEN_KEY);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("tok-secret-42"), std::string::npos);
    platform::AesGcmSecrets secrets(dir / "config" / "kesu-agent" / "secret.key");
    EXPECT_TRUE(secrets.is_protected(*stored));
    EXPECT_EQ(secrets.unprotect(*stored), "tok-secret-42");
    EXPECT_EQ(agent::get_state(database, agent::AGENT_ID_KEY), "agent-42");
  }
  const auto activity = jsonx::parse_ordered(read_file(state / "worker-activity.json"));
  ASSERT_TRUE(activity);
  EXPECT_EQ((*activity)["stage"], "loop");
  EXPECT_EQ(activity->begin().key(), "at");

  // Enrolled: no code needed, no second enrolment, the default name unused.
  const WorkerRun second = run(once());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 1u);
}

TEST_F(WorkerProcess, UsageErrorsExitWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--once"}, "--server is required"},
      {{"--server", "", "--once"}, "--server is required"},
      {once({"--poll-seconds", "0"}), "error: --poll-seconds"},
      {once({"--poll-seconds", "61"}), "error: --poll-seconds"},
      {once({"--poll-seconds", "ten"}), "error: --poll-seconds"},
      {once({"--bogus"}), "error: "},
      {once(), "error: first run requires --registration-code"},
      {once({"--registration-code", ""}), "error: first run requires --registration-code"},
  };
  for (const auto& c : cases) {
    const WorkerRun result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--poll-seconds 1-60"), std::string::npos) << "usage text shown";
  }
  EXPECT_EQ(cp.requests().size(), 0u);
  EXPECT_EQ(run(once({"--poll-seconds", "60", "--registration-code", "x"})).status, 0);
}

TEST_F(WorkerProcess, SecondWorkerExitsWithoutTouchingItsDatabase) {
  enrol();
  const fs::path out = dir / "first.out", err = dir / "first.err";
  const auto first = start({"--server", cp.base_url(), "--poll-seconds", "60"}, state, out, err);
  // Running once its first pass has claimed.
  for (int i = 0; i < 500 && cp.count(TestControlPlane::CLAIM) == 0; ++i) platform::clock().sleep(0.01);
  ASSERT_GT(cp.count(TestControlPlane::CLAIM), 0u) << read_file(err);

  const fs::path other_state = dir / "other";
  {
    agent::Database other = agent::open_db(other_state);
    agent::set_state(other, "marker", "untouched");
  }
  const std::string before = read_file(other_state / "agent.db");
  const auto modified = fs::last_write_time(other_state / "agent.db");

  const WorkerRun second = run({"--server", cp.base_url(), "--once", "--registration-code", "x"}, other_state);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "Another Kesu Agent is already running in this Windows session; exiting.\n");
  EXPECT_EQ(read_file(other_state / "agent.db"), before);
  EXPECT_EQ(fs::last_write_time(other_state / "agent.db"), modified);
  EXPECT_FALSE(fs::exists(other_state / "worker-activity.json"));
  EXPECT_FALSE(fs::exists(other_state / "agent.db-journal"));

  platform::processes().kill(first);
  EXPECT_EQ(platform::processes().wait(first, 10), 128 + 9);
  // The lock went with its holder.
  EXPECT_EQ(run(once(), other_state).status, 2);  // not enrolled there: a usage error, not the lock
}

TEST_F(WorkerProcess, OnceSucceedsWhenTheControlPlaneIsDown) {
  enrol();
  cp.stop();
  const WorkerRun result = run(once());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err.rfind("Control-plane request failed: ", 0), 0u) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(read_file(state / "worker-activity.json").find(R"("stage":"loop")"), std::string::npos);
}

TEST_F(WorkerProcess, ResultNotAcceptedIsPostedByTheNextRunOldestFirst) {
  enrol();
  {
    auto database = db();
    for (const char* id : {"old", "new"}) {
      agent::store_claimed_command(database, {id, "health_check", "{}", "2099-01-01T00:00:00+00:00"});
    }
  }
  cp.script("POST", "/api/agents/me/commands/old/result", Reply::status_only(503));
  const WorkerRun first = run(once());
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.err.find("Control-plane request failed: HTTP 503"), std::string::npos) << first.err;
  EXPECT_TRUE(cp.results().empty());

  // The next run reports "old" before running "new", then reports "new".
  EXPECT_EQ(run(once()).status, 0);
  EXPECT_EQ(results(), (std::vector<std::string>{"old:succeeded:", "new:succeeded:"}));
}

TEST_F(WorkerProcess, CommandLeftRunningByAKilledWorkerIsReportedAsRestarted) {
  enrol();
  {
    // As a worker killed mid-command leaves it.
    auto database = db();
    agent::store_claimed_command(database, {"interrupted", "send_text", R"({"target":"a","message":"b"})",
                                            "2099-01-01T00:00:00Z"});
    agent::take_next_command(database);
  }
  EXPECT_EQ(run(once()).status, 0);
  EXPECT_EQ(results(), (std::vector<std::string>{"interrupted:failed:AgentRestarted"}));
  EXPECT_EQ(cp.results()[0].result["message"], "worker stopped before completion");
}

TEST_F(WorkerProcess, BadCommandsFailAloneAndBadRepliesEndTheWorkerWithTheDatabaseIntact) {
  enrol();
  cp.queue_command("not-object", "send_text", json::array({"a"}));
  cp.queue_command("no-offset", "health_check", json::object(), "2099-01-01T00:00:00");
  cp.queue_command("garbled", "health_check", json::object(), "next week");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run(once()).status, 0);
  EXPECT_EQ(results(), (std::vector<std::string>{"not-object:failed:ValueError", "no-offset:failed:ValueError",
                                                 "garbled:failed:ValueError"}));

  json missing{{"command_id", "m"}, {"command_type", "health_check"}, {"payload", json::object()}};
  const std::string not_json = "reply to POST " + cp.base_url() + "/api/agents/me/commands/claim is not a JSON object";
  struct Fatal {
    const char* name;
    Reply reply;
    std::string message;
  };
  const std::vector<Fatal> fatal = {
      {"not JSON", Reply::text(200, "<html>proxy error</html>"), not_json},
      {"missing member", Reply::json(200, json{{"command", missing}}), "claimed command lacks expires_at"},
      {"not UTF-8", Reply::text(200, "{\"command\":{\"command_id\":\"\xc3\x28\"}}", "application/json"), not_json},
      {"10 MB of noise", Reply::text(200, std::string(10 * 1024 * 1024, '['), "application/json"), not_json},
  };
  for (const auto& [name, reply, message] : fatal) {
    cp.script("POST", TestControlPlane::CLAIM, reply);
    const WorkerRun result = run(once());
    EXPECT_EQ(result.status, 3) << name << ": " << result.err;
    EXPECT_NE(result.err.find(message), std::string::npos) << name << ": " << result.err;
    auto database = db();
    agent::Statement check(database, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    EXPECT_EQ(agent_test::command_rows(database).size(), 3u) << name;
  }
  EXPECT_EQ(cp.results().size(), 3u);
}

TEST_F(WorkerProcess, RejectedEnrolmentEndsTheWorker) {
  cp.require_registration_code("RIGHT");
  const WorkerRun result = run(once({"--registration-code", "WRONG"}));
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("Agent registration was rejected: invalid registration code"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("WRONG"), std::string::npos);
  auto database = db();
  EXPECT_EQ(agent::get_state(database, agent::ACCESS_TOKEN_KEY), std::nullopt);
}

}  // namespace
