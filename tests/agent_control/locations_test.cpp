#include "agent_control/locations.h"

#include <gtest/gtest.h>

#include "control_fixture.h"
#include "platform/platform.h"
#include "support/fake_processes.h"

namespace fs = std::filesystem;
using control_test::ScopedEnv;
using control_test::TempDir;

TEST(AgentLogPath, BesideAFolderNamedDataElseInside) {
  const std::pair<fs::path, fs::path> cases[] = {
      {"/x/Data", "/x/logs/agent.log"},
      {"/x/data", "/x/logs/agent.log"},
      {"/x/DATA", "/x/logs/agent.log"},
      {"/x/data2", "/x/data2/logs/agent.log"},
      {"/x/mydata", "/x/mydata/logs/agent.log"},
      {"/x/Kesu-Agent", "/x/Kesu-Agent/logs/agent.log"},
  };
  for (const auto& [state_dir, log] : cases) EXPECT_EQ(agent_control::agent_log_path(state_dir), log) << state_dir;
}

TEST(StateDir, GivenPathsBecomeAbsoluteAndCanonical) {
  TempDir dir;
  fs::create_directories(dir / "real" / "data");
  fs::create_symlink(dir / "real", dir / "link");
  const fs::path expected = fs::canonical(dir / "real" / "data");
  const auto previous = fs::current_path();
  fs::current_path(dir.path());
  const fs::path relative = agent_control::resolve_state_dir(std::string("link/./data/../data"));
  const fs::path trailing = agent_control::resolve_state_dir(std::string("real/data/"));
  const fs::path missing = agent_control::resolve_state_dir(std::string("link/new/state"));
  fs::current_path(previous);
  EXPECT_EQ(relative, expected);
  EXPECT_EQ(trailing, expected);
  EXPECT_EQ(agent_control::agent_log_path(trailing), expected.parent_path() / "logs" / "agent.log");
  EXPECT_EQ(missing, fs::canonical(dir / "real") / "new" / "state");
}

TEST(StateDir, DefaultsForPackagedAndDevelopmentBuilds) {
  // The program as if installed at a known place.
  fake::FakeProcesses processes;
  processes.own_path = "/opt/kesu/kesu-agent";
  platform::ScopedPlatform installed(platform::Platform{.processes = &processes});
  EXPECT_EQ(agent_control::self_command(), std::vector<std::string>{"/opt/kesu/kesu-agent"});
  EXPECT_EQ(agent_control::development_state_dir(), fs::path("/opt/kesu/data"));
  ScopedEnv home("HOME", "/home/op");
  for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv local("LOCALAPPDATA", unset);
    EXPECT_EQ(agent_control::packaged_state_dir(), fs::path("/home/op/Kesu-Agent"));
  }
  ScopedEnv local("LOCALAPPDATA", "/users/op/AppData/Local");
  EXPECT_EQ(agent_control::packaged_state_dir(), fs::path("/users/op/AppData/Local/Kesu-Agent"));
  // Without --state-dir the build's rule applies.
#if KESU_PACKAGED
  EXPECT_EQ(agent_control::resolve_state_dir(std::nullopt), fs::path("/users/op/AppData/Local/Kesu-Agent"));
#else
  EXPECT_EQ(agent_control::resolve_state_dir(std::nullopt), fs::path("/opt/kesu/data"));
#endif
}
