#include <gtest/gtest.h>

#include "agent_control/modes.h"
#include "agent_control/supervisor_control.h"

using agent_control::ControllerSettings;
using agent_control::Options;

TEST(CommandLines, WorkerArgumentsCarryTheCodeOnlyWhenThereIsOne) {
  Options options;
  options.server = "https://cp";
  options.name = "前台";
  options.poll_seconds = 15;
  options.watchdog_seconds = 30;
  EXPECT_EQ(agent_control::worker_args(options, "/state"),
            (std::vector<std::string>{"--worker", "--server", "https://cp", "--name", "前台", "--poll-seconds", "15",
                                      "--state-dir", "/state", "--new-friend-monitor"}));
  options.registration_code = "R 1";
  EXPECT_EQ(agent_control::worker_args(options, "/state"),
            (std::vector<std::string>{"--worker", "--server", "https://cp", "--name", "前台", "--poll-seconds", "15",
                                      "--state-dir", "/state", "--registration-code", "R 1", "--new-friend-monitor"}));
}

TEST(CommandLines, SupervisorArgumentsFromTheSavedSettings) {
  ControllerSettings settings{"https://cp", "前台", ""};
  EXPECT_EQ(agent_control::supervisor_args("/state", settings),
            (std::vector<std::string>{"--supervisor", "--state-dir", "/state", "--server", "https://cp", "--name",
                                      "前台", "--poll-seconds", "10", "--watchdog-seconds", "180",
                                      "--new-friend-monitor"}));
  settings.registration_code = "CODE";
  EXPECT_EQ(agent_control::supervisor_args("/state", settings),
            (std::vector<std::string>{"--supervisor", "--state-dir", "/state", "--server", "https://cp", "--name",
                                      "前台", "--poll-seconds", "10", "--watchdog-seconds", "180",
                                      "--registration-code", "CODE", "--new-friend-monitor"}));
}
