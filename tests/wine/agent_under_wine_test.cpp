// The agent as a Windows program: the cross-built kesu-agent.exe runs under
// Wine against the test control plane on loopback. Run through
// scripts/with-wine, which gives the whole program one fresh prefix; the
// cases run one after another because the workers share the Windows session
// (and so its single-instance mutex).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "agent/database.h"
#include "agent/state_store.h"
#include "common/json.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/control_plane.h"
#include "wine_programs.h"

namespace {

using testsupport::TestControlPlane;
using namespace wine_test;

const fs::path kAgentExe = KESU_WINDOWS_AGENT_EXE;
const fs::path kHelperExe = KESU_WINDOWS_HELPER_EXE;

struct Child {
  platform::ProcessId pid = 0;
  fs::path out;
};

class AgentUnderWine : public ::testing::Test {
 protected:
  fs::path dir;
  fs::path state;
  TestControlPlane cp;
  int started = 0;

  void SetUp() override {
    if (!std::getenv("WINEPREFIX")) GTEST_SKIP() << "run through scripts/with-wine";
    if (!fs::exists(kAgentExe)) FAIL() << kAgentExe << " is missing: run scripts/build-windows";
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("kesu-wine-test-" + std::to_string(platform::processes().own_pid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    state = dir / "state";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }

  // `wine kesu-agent.exe <args>`; standard output and error go to one file.
  Child start(std::vector<std::string> args) {
    Child child;
    child.out = dir / ("out" + std::to_string(started++));
    std::vector<std::string> command{"wine", kAgentExe.string()};
    command.insert(command.end(), args.begin(), args.end());
    child.pid = platform::processes().spawn(platform::SpawnOptions{command, child.out.string(), false});
    return child;
  }
  Child worker(const fs::path& state_dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--worker", "--state-dir", windows_path(state_dir), "--server",
                                  cp.base_url() + "/", "--poll-seconds", "1", "--name", "wine-pc"};
    args.insert(args.end(), extra.begin(), extra.end());
    return start(args);
  }

  int finish(const Child& child) {
    auto status = platform::processes().wait(child.pid, 120);
    if (!status) {
      stop(child);
      ADD_FAILURE() << "kesu-agent.exe did not end";
    }
    return status.value_or(-1);
  }
  void stop(const Child& child) {
    platform::processes().kill(child.pid);
    platform::processes().wait(child.pid, 20);
  }

  // Runs the Windows test helper to its end and returns its exit status.
  int helper(std::vector<std::string> args) {
    std::vector<std::string> command{"wine", kHelperExe.string()};
    command.insert(command.end(), args.begin(), args.end());
    const auto pid = platform::processes().spawn(platform::SpawnOptions{command, (dir / "helper.out").string(), false});
    return platform::processes().wait(pid, 60).value_or(-1);
  }

  std::optional<std::string> stored(const std::string& key) {
    auto db = agent::Database::open(state / "agent.db");
    return agent::get_state(db, key);
  }
};

TEST_F(AgentUnderWine, EnrolsKeepsTheTokenWithDpapiHeartbeatsAndReportsAClaimedHealthCheck) {
  cp.set_enrolment("agent-w", "tok-wine-7");
  cp.queue_command("c1", "health_check");
  const Child first = worker(state, {"--registration-code", "CODE-W"});
  ASSERT_TRUE(wait_until([&] { return !cp.results().empty(); })) << read_file(first.out);
  stop(first);

  const auto registration = cp.requests_to(TestControlPlane::REGISTER);
  ASSERT_EQ(registration.size(), 1u);
  EXPECT_EQ(*registration[0].json,
            (jsonx::json{{"registration_code", "CODE-W"}, {"agent_name", "wine-pc"}, {"version", "0.4.30"}}));
  EXPECT_GE(cp.count(TestControlPlane::HEARTBEAT), 1u);
  ASSERT_EQ(cp.results().size(), 1u);
  EXPECT_EQ(cp.results()[0].command_id, "c1");
  EXPECT_EQ(cp.results()[0].status, "succeeded");
  EXPECT_EQ(cp.results()[0].result, (jsonx::json{{"agent_version", "0.4.30"}, {"worker", "available"}}));
  const std::string out = read_file(first.out);
  EXPECT_NE(out.find("Agent registered: agent-w"), std::string::npos) << out;
  EXPECT_EQ(out.find("tok-wine-7"), std::string::npos) << out;

  // Stored protected for the Windows user, never in the clear.
  const auto token = stored(agent::ACCESS_TOKEN_KEY);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->rfind("kesu-dpapi:v1:", 0), 0u) << *token;
  EXPECT_EQ(token->find("tok-wine-7"), std::string::npos);

  // A second run reads the token back through DPAPI: no new enrolment, and
  // its heartbeats carry the token.
  cp.clear_recorded();
  const Child second = worker(state);
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(second.out);
  stop(second);
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 0u);
  const auto heartbeats = cp.requests_to(TestControlPlane::HEARTBEAT);
  ASSERT_FALSE(heartbeats.empty());
  EXPECT_EQ(heartbeats[0].bearer_token(), "tok-wine-7");
}

TEST_F(AgentUnderWine, TheSessionMutexRefusesASecondWorker) {
  const Child first = worker(state, {"--registration-code", "CODE"});
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(first.out);

  const Child second = worker(dir / "other", {"--registration-code", "CODE"});
  EXPECT_EQ(finish(second), 1);
  EXPECT_NE(read_file(second.out).find("Another Kesu Agent is already running in this Windows session; exiting."),
            std::string::npos)
      << read_file(second.out);
  EXPECT_FALSE(fs::exists(dir / "other" / "agent.db"));
  stop(first);
}

TEST_F(AgentUnderWine, SupervisorRestartsAWorkerThatTerminateProcessEnded) {
  const Child supervisor = start({"--supervisor", "--state-dir", windows_path(state), "--server",
                                  cp.base_url() + "/", "--registration-code", "CODE", "--poll-seconds", "1"});
  const fs::path log = state / "logs" / "agent.log";
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(supervisor.out);
  ASSERT_TRUE(wait_until([&] { return fs::exists(state / "supervisor.pid"); }));
  const std::string supervisor_pid = read_file(state / "supervisor.pid");

  // The helper ends the supervisor's child, the worker, with TerminateProcess
  // and exit code 9.
  EXPECT_EQ(helper({"terminate-children", supervisor_pid, "9"}), 0) << read_file(dir / "helper.out");
  const auto starts = [&] {
    const std::string text = read_file(log);
    int count = 0;
    for (auto at = text.find("Supervisor starting worker"); at != std::string::npos;
         at = text.find("Supervisor starting worker", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(wait_until([&] { return starts() >= 2; })) << read_file(log);
  EXPECT_NE(read_file(log).find("Supervisor observed worker exit code 9; restarting.\r\n"), std::string::npos)
      << read_file(log);
  // The new worker is enrolled already and claims again.
  cp.clear_recorded();
  EXPECT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(log);
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 0u);

  stop(supervisor);
  helper({"terminate-children", supervisor_pid, "1"});
}

}  // namespace
