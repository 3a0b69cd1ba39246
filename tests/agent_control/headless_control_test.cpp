// The window's start and stop without the window, as the installed
// program's logon entry (--start) and its uninstaller (--stop) use them:
// the real program, its real supervisor and worker, the test control plane.
#include <gtest/gtest.h>

#include "agent_control/state_files.h"
#include "common/json.h"
#include "control_fixture.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/control_plane.h"

namespace fs = std::filesystem;
using control_test::eventually;
using control_test::read_file;
using control_test::run_program;
using control_test::start_program;
using control_test::TempDir;
using control_test::write_file;
using testsupport::TestControlPlane;

namespace {

// Ends a supervisor the test leaves running, with its worker.
struct TreeReaper {
  fs::path state;
  ~TreeReaper() {
    if (const auto pid = agent_control::supervisor_pid(state); pid && platform::processes().is_running(*pid)) {
      platform::processes().kill_tree(*pid);
    }
  }
};

}  // namespace

TEST(HeadlessControl, StartRunsTheSavedSettingsWithTheGivenServerAndStopEndsTheAgent) {
  TempDir dir;
  TestControlPlane cp;
  const fs::path state = dir / "state";
  TreeReaper reaper{state};
  const std::string server = cp.base_url() + "/";

  // Before the operator saved anything there is nothing to start.
  auto nothing = start_program(dir.path(), {"--start", "--state-dir", state.string(), "--server", server});
  EXPECT_EQ(run_program(nothing), 0) << nothing.stderr_text();
  EXPECT_NE(nothing.stdout_text().find("no settings saved yet"), std::string::npos) << nothing.stdout_text();
  EXPECT_FALSE(fs::exists(state / "controller.json"));

  // A code of an earlier version, in the clear: it is saved protected on the way.
  write_file(state / "controller.json",
             R"({"server": "http://127.0.0.1:9/", "name": "前台电脑", "registration_code": "REG-LOGON"})");
  auto start = start_program(dir.path(), {"--start", "--state-dir", state.string(), "--server", server});
  EXPECT_EQ(run_program(start), 0) << start.stderr_text();
  ASSERT_TRUE(eventually([&] { return cp.count(TestControlPlane::CLAIM) > 0; }, 30)) << start.stderr_text();
  const auto enrolment = cp.requests_to(TestControlPlane::REGISTER);
  ASSERT_EQ(enrolment.size(), 1u);
  EXPECT_EQ(enrolment[0].json->at("registration_code"), "REG-LOGON");
  EXPECT_EQ(enrolment[0].json->at("agent_name"), "前台电脑");
  const std::string config = read_file(state / "controller.json");
  EXPECT_EQ(jsonx::json::parse(config)["server"], server);
  EXPECT_EQ(config.find("REG-LOGON"), std::string::npos) << config;

  ASSERT_TRUE(eventually([&] { return agent_control::supervisor_pid(state).has_value(); }));
  const auto supervisor = *agent_control::supervisor_pid(state);
  auto stop = start_program(dir.path(), {"--stop", "--state-dir", state.string()});
  EXPECT_EQ(run_program(stop), 0) << stop.stderr_text();
  EXPECT_FALSE(platform::processes().is_running(supervisor));
  // The worker went with it: the control plane hears nothing more.
  cp.clear_recorded();
  platform::clock().sleep(1.5);
  EXPECT_EQ(cp.requests_to(TestControlPlane::CLAIM).size() + cp.requests_to(TestControlPlane::HEARTBEAT).size(), 0u);
}
