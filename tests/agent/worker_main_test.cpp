// The worker's entry run in this process with --once (the executable has
// no --once: it is the worker's own option), on a virtual clock with the
// fake secret store.
#include <gtest/gtest.h>

#include <fstream>

#include "agent/command_queue.h"
#include "agent/state_store.h"
#include "agent/worker.h"
#include "agent_fixture.h"
#include "support/control_plane.h"

namespace {

using testsupport::Reply;
using testsupport::TestControlPlane;
namespace fs = std::filesystem;

struct MainRun {
  int status = -1;
  std::string out;
  std::string err;
};

class WorkerMain : public ::testing::Test {
 protected:
  agent_test::VirtualPlatform platform;
  agent_test::TempDir dir;
  fs::path state = dir / "state";
  TestControlPlane cp;
  agent_test::ScopedEnvironment environment{{"KESU_STATE_DIR", state.string()},
                                            {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
                                            {"KESU_SERVER_URL", ""},
                                            {"KESU_REGISTRATION_CODE", ""},
                                            {"COMPUTERNAME", "test-pc"}};

  void SetUp() override {
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }

  MainRun run(const std::vector<std::string>& args) {
    MainRun result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      result.status = agent::main(args);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "main failed: " << e.what();
    }
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  std::vector<std::string> once(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--server", cp.base_url() + "//", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  void enrol() {
    ASSERT_EQ(run(once({"--registration-code", "CODE"})).status, 0);
    cp.clear_recorded();
  }

  std::vector<std::string> results() { return agent_test::result_lines(cp); }
};

TEST_F(WorkerMain, UsageErrorsPrintUsageAndReturn2) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--once"}, "error: --server is required"},
      {{"--server", "", "--once"}, "error: --server is required"},
      {once({"--poll-seconds", "0"}), "error: --poll-seconds: must be from 1 to 60, not 0"},
      {once({"--poll-seconds", "61"}), "error: --poll-seconds: must be from 1 to 60, not 61"},
      {once({"--poll-seconds", "ten"}), "error: --poll-seconds: must be an integer from 1 to 60, not ten"},
      {once({"--bogus"}), "error: The following argument was not expected: --bogus"},
      {once(), "error: first run requires --registration-code"},
      {once({"--registration-code", ""}), "error: first run requires --registration-code"},
  };
  for (const auto& c : cases) {
    const MainRun result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_NE(result.err.find(c.error + "\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--poll-seconds 1-60"), std::string::npos) << "usage text shown";
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(cp.requests().size(), 0u);
  EXPECT_EQ(run(once({"--poll-seconds", "60", "--registration-code", "x"})).status, 0);
}

TEST_F(WorkerMain, ServerCodeAndNameComeFromTheEnvironment) {
  agent_test::ScopedEnvironment from_environment{{"KESU_SERVER_URL", cp.base_url() + "/"},
                                                 {"KESU_REGISTRATION_CODE", "ENV-CODE"}};
  EXPECT_EQ(run({"--once"}).status, 0);
  const auto registration = cp.requests_to(TestControlPlane::REGISTER).at(0);
  EXPECT_EQ((*registration.json)["registration_code"], "ENV-CODE");
  EXPECT_EQ((*registration.json)["agent_name"], "test-pc");
  // The command line wins over the environment.
  EXPECT_EQ(run({"--once", "--server", "http://127.0.0.1:1"}).status, 0);  // unreachable: pass fails
  EXPECT_EQ(cp.count(TestControlPlane::HEARTBEAT), 1u);
}

TEST_F(WorkerMain, OnceReturns0AlsoWhenTheControlPlaneIsDown) {
  enrol();
  cp.stop();
  const MainRun result = run(once());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err.rfind("Control-plane request failed: ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
  EXPECT_EQ(result.out, "");
  std::ifstream activity(state / "worker-activity.json");
  std::string content((std::istreambuf_iterator<char>(activity)), {});
  EXPECT_NE(content.find(R"("stage":"loop")"), std::string::npos);
}

TEST_F(WorkerMain, ResultNotAcceptedIsPostedByTheNextPassOldestFirst) {
  enrol();
  {
    auto db = agent::open_db(state);
    for (const char* id : {"old", "new"}) {
      agent::store_claimed_command(db, {id, "health_check", "{}", "2099-01-01T00:00:00+00:00"});
    }
  }
  cp.script("POST", "/api/agents/me/commands/old/result", Reply::status_only(503));
  const MainRun first = run(once());
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.err.find("Control-plane request failed: HTTP 503"), std::string::npos) << first.err;
  EXPECT_TRUE(cp.results().empty());

  // The next pass reports "old" before it runs "new", then reports "new".
  EXPECT_EQ(run(once()).status, 0);
  EXPECT_EQ(results(), (std::vector<std::string>{"old:succeeded:", "new:succeeded:"}));
}

TEST_F(WorkerMain, TokenThatCanNoLongerBeDecryptedCountsAsAbsent) {
  enrol();
  platform.secrets.lose_key();

  // Without a registration code the worker cannot recover by itself: it
  // names the fix and ends with the status that stops the supervisor.
  const MainRun stopped = run(once());
  EXPECT_EQ(stopped.status, 2);
  EXPECT_NE(stopped.err.find("The stored access token can no longer be decrypted"), std::string::npos)
      << stopped.err;
  EXPECT_NE(stopped.err.find("--registration-code"), std::string::npos) << stopped.err;
  EXPECT_EQ(cp.requests().size(), 0u);

  // With a code it enrols again and works with the new token.
  cp.set_enrolment("agent-2", "token-2");
  const MainRun enrolled = run(once({"--registration-code", "CODE"}));
  EXPECT_EQ(enrolled.status, 0);
  EXPECT_NE(enrolled.out.find("enrolling again"), std::string::npos) << enrolled.out;
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 1u);
  ASSERT_EQ(cp.count(TestControlPlane::HEARTBEAT), 1u);
  EXPECT_EQ(cp.requests_to(TestControlPlane::HEARTBEAT)[0].bearer_token(), "token-2");
  EXPECT_EQ(run(once()).status, 0);  // the new token is readable: no third enrolment
  EXPECT_EQ(cp.count(TestControlPlane::REGISTER), 1u);
}

TEST_F(WorkerMain, EnrolmentWaitsUntilTheTokenCanBeStoredProtected) {
  platform.secrets.broken = true;
  const MainRun result = run(once({"--registration-code", "CODE"}));
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("Cannot store the access token protected (the secret key file is damaged)"),
            std::string::npos)
      << result.err;
  // The control plane was not asked: a token it hands out is never lost.
  EXPECT_EQ(cp.requests().size(), 0u);
}

}  // namespace
