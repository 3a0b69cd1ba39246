// The secrets never stand in the clear anywhere the agent leaves them: the
// real supervisor and worker run a full cycle against the test control
// plane and the simulated WeChat (enrolment, commands, one of them failing,
// the monitors), then every file they wrote is searched for the access
// token and the registration code, and the worker's command line and
// environment for the token (the code is handed to the worker on its
// command line).
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json.h"
#include "control_fixture.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/child_processes.h"
#include "support/control_plane.h"

namespace fs = std::filesystem;
using control_test::eventually;
using control_test::read_file;
using control_test::start_program;
using control_test::TempDir;
using jsonx::json;
using testsupport::TestControlPlane;

TEST(SecretsScan, AccessTokenAndRegistrationCodeAreNowhereInTheClear) {
  TempDir home;
  TestControlPlane cp;
  const std::string token = "tok-7Qx9-secret-bearer-value";
  const std::string code = "reg-4Kw2-secret-enrolment-code";
  cp.require_registration_code(code);
  cp.set_enrolment("agent-42", token);
  const fs::path state = home / "state";
  control_test::write_file(
      home / "scenario.json",
      jsonx::dump(json{{"wechat",
                        {{"contacts", {{{"name", "Alice"}}}},
                         {"sessions",
                          {{{"name", "Alice"}, {"text", "Alice 早"}},
                           {{"name", "Zed"}, {"text", "Zed 以上是打招呼的消息"}}}},
                         {"friend_requests", {{{"name", "Amy"}, {"text", "Amy 等待验证"}}}}}}}));
  cp.queue_command("ok", "health_check");
  cp.queue_command("sent", "send_text", {{"target", "Alice"}, {"message", "你好"}, {"target_type", "contact"}});
  cp.queue_command("fails", "send_text", {{"target", "Nobody"}, {"message", "在吗"}, {"target_type", "contact"}});

  auto run = start_program(home.path(),
                           {"--supervisor", "--state-dir", state.string(), "--server", cp.base_url(),
                            "--registration-code", code, "--poll-seconds", "1"},
                           {"KESU_SIM_SCENARIO=" + (home / "scenario.json").string(),
                            "KESU_SIM_TRANSCRIPT=" + (home / "transcript.jsonl").string(),
                            "WECHAT_LOG_FILE=" + (home / "logs" / "vexel.log").string(),
                            "WECHAT_SEND_AUDIT_LOG_FILE=" + (home / "logs" / "send_audit.jsonl").string()});
  struct Reaper {
    platform::ProcessId pid;
    ~Reaper() {
      platform::native_processes().kill_tree(pid);
      platform::native_processes().wait(pid, 10);
    }
  } reaper{run.pid};

  ASSERT_TRUE(eventually([&] { return cp.results().size() == 3; }, 90)) << read_file(state / "logs" / "agent.log");
  // The monitors ran once the queue was empty.
  ASSERT_TRUE(eventually([&] { return read_file(state / "logs" / "agent.log").find("New-friend scan:") != std::string::npos; }, 60));
  ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::AUTO_REPLY) >= 1; }, 60));
  EXPECT_EQ(cp.results()[2].result.value("error_type", ""), "RuntimeError");
  // The control plane saw both: they are the ones to look for.
  EXPECT_EQ(cp.requests_to(TestControlPlane::HEARTBEAT).at(0).bearer_token(), token);
  EXPECT_EQ(cp.requests_to(TestControlPlane::REGISTER).at(0).json->value("registration_code", ""), code);

  const auto workers = testsupport::children_of(run.pid);
  ASSERT_EQ(workers.size(), 1u);
  for (const char* part : {"cmdline", "environ"}) {
    const std::string text = read_file(fs::path("/proc") / std::to_string(workers[0]) / part);
    EXPECT_FALSE(text.empty()) << part;
    EXPECT_EQ(text.find(token), std::string::npos) << "token in the worker's " << part;
  }
  platform::native_processes().kill_tree(run.pid);

  // The key file protects the token; everything else the agent wrote is
  // searched, the database included (the send audit too, should the worker
  // ever write one: its sends do not go through the audited pipeline).
  const fs::path key_file = home / "config" / "kesu-agent" / "secret.key";
  ASSERT_TRUE(fs::exists(key_file));
  std::vector<std::string> searched;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (!entry.is_regular_file() || entry.path() == key_file) continue;
    searched.push_back(fs::relative(entry.path(), home.path()).string());
    const std::string content = read_file(entry.path());
    EXPECT_EQ(content.find(token), std::string::npos) << "token in " << searched.back();
    EXPECT_EQ(content.find(code), std::string::npos) << "registration code in " << searched.back();
  }
  for (const char* written : {"state/agent.db", "state/worker-status.json", "state/worker-activity.json",
                              "state/logs/agent.log", "logs/vexel.log", "transcript.jsonl"}) {
    EXPECT_NE(std::find(searched.begin(), searched.end(), written), searched.end()) << written << " not written";
  }
}
