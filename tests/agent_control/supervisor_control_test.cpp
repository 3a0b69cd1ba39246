// Finding and stopping the supervisor named by supervisor.pid. "This
// program" is the test program here, so a copy of it that lingers (see
// LingeringCopy below) plays the running supervisor.
#include "agent_control/supervisor_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "control_fixture.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace fs = std::filesystem;
using control_test::read_file;
using control_test::TempDir;
using control_test::write_file;
using platform::ProcessId;

namespace {

constexpr const char* kLingerFolder = "KESU_TEST_LINGER_IN";

platform::Processes& processes() { return platform::native_processes(); }

// Starts a copy of this test program that starts a child of its own and then
// waits; returns the copy's id and its child's id.
std::pair<ProcessId, ProcessId> start_lingering_copy(const fs::path& folder) {
  const ProcessId copy = processes().spawn(platform::SpawnOptions{
      {"env", std::string(kLingerFolder) + "=" + folder.string(), processes().own_executable(),
       "--gtest_filter=LingeringCopy.Linger"},
      (folder / "copy.log").string()});
  const bool ready = control_test::eventually([&] { return !read_file(folder / "child.pid").empty(); });
  EXPECT_TRUE(ready) << read_file(folder / "copy.log");
  return {copy, ready ? std::stoll(read_file(folder / "child.pid")) : 0};
}

}  // namespace

// Only does something inside the copy started above.
TEST(LingeringCopy, Linger) {
  const char* folder = std::getenv(kLingerFolder);
  if (!folder) GTEST_SKIP() << "helper for SupervisorControl tests";
  const ProcessId child = processes().spawn(platform::SpawnOptions{{"sleep", "60"}});
  write_file(fs::path(folder) / "child.pid", std::to_string(child) + "\n");
  platform::native_clock().sleep(60);
}

TEST(SupervisorControl, ProcessRunningTest) {
  EXPECT_TRUE(agent_control::process_running(processes().own_pid()));
  for (ProcessId pid : {ProcessId{0}, ProcessId{-1}}) EXPECT_FALSE(agent_control::process_running(pid));
  const ProcessId ended = processes().spawn(platform::SpawnOptions{{"true"}});
  processes().wait(ended, 10);
  EXPECT_FALSE(agent_control::process_running(ended));
}

TEST(SupervisorControl, OnlyARunningCopyOfThisProgramCountsAsTheSupervisor) {
  TempDir dir;
  const fs::path state = dir / "state";
  EXPECT_EQ(agent_control::running_supervisor(state), std::nullopt);  // no pid file

  write_file(state / "supervisor.pid", std::to_string(processes().own_pid()));
  EXPECT_EQ(agent_control::running_supervisor(state), processes().own_pid());

  // A reused id: the process runs, but it is another program.
  const ProcessId stranger = processes().spawn(platform::SpawnOptions{{"sleep", "30"}});
  control_test::eventually([&] { return processes().image_path(stranger).ends_with("/sleep"); });
  write_file(state / "supervisor.pid", std::to_string(stranger));
  EXPECT_EQ(agent_control::running_supervisor(state), std::nullopt);
  EXPECT_FALSE(agent_control::stop_supervisor(state));
  EXPECT_TRUE(processes().is_running(stranger));
  processes().kill(stranger);
  processes().wait(stranger, 10);

  // A stale file of a supervisor that is gone.
  write_file(state / "supervisor.pid", std::to_string(stranger));
  EXPECT_EQ(agent_control::running_supervisor(state), std::nullopt);
  EXPECT_FALSE(agent_control::stop_supervisor(state));
  write_file(state / "supervisor.pid", "garbage");
  EXPECT_FALSE(agent_control::stop_supervisor(state));
}

TEST(SupervisorControl, StoppingKillsTheSupervisorWithItsWorker) {
  TempDir dir;
  const auto [copy, child] = start_lingering_copy(dir.path());
  ASSERT_NE(child, 0);
  write_file(dir / "state" / "supervisor.pid", std::to_string(copy));
  EXPECT_EQ(agent_control::running_supervisor(dir / "state"), copy);

  EXPECT_TRUE(agent_control::stop_supervisor(dir / "state"));
  EXPECT_FALSE(processes().is_running(copy));
  EXPECT_FALSE(processes().is_running(child));
  EXPECT_TRUE(processes().wait(copy, 10).has_value());
  EXPECT_EQ(agent_control::running_supervisor(dir / "state"), std::nullopt);
}
