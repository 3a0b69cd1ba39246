#include "agent_control/options.h"

#include <gtest/gtest.h>

#include "control_fixture.h"

using agent_control::Options;
using agent_control::parse_args;
using agent_control::UsageError;
using control_test::ScopedEnv;

namespace {

struct CleanEnvironment {
  ScopedEnv server{"KESU_SERVER_URL", std::nullopt};
  ScopedEnv code{"KESU_REGISTRATION_CODE", std::nullopt};
  ScopedEnv computer{"COMPUTERNAME", std::nullopt};
};

}  // namespace

TEST(ParseArgs, ValuesFollowTheOptionOrAnEqualsSign) {
  CleanEnvironment env;
  const Options spaced = parse_args({"--supervisor", "--state-dir", "D", "--server", "http://cp", "--name", "前台",
                                     "--registration-code", "R-1", "--poll-seconds", "15", "--watchdog-seconds",
                                     "30", "--new-friend-monitor"});
  const Options joined = parse_args({"--supervisor", "--state-dir=D", "--server=http://cp", "--name=前台",
                                     "--registration-code=R-1", "--poll-seconds=15", "--watchdog-seconds=30",
                                     "--new-friend-monitor"});
  for (const Options& o : {spaced, joined}) {
    EXPECT_TRUE(o.supervisor);
    EXPECT_FALSE(o.worker);
    EXPECT_EQ(o.state_dir, "D");
    EXPECT_EQ(o.server, "http://cp");
    EXPECT_EQ(o.name, "前台");
    EXPECT_EQ(o.registration_code, "R-1");
    EXPECT_EQ(o.poll_seconds, 15);
    EXPECT_EQ(o.watchdog_seconds, 30);
    EXPECT_TRUE(o.new_friend_monitor);
  }
  // A value may itself hold "=" or be empty.
  const Options odd = parse_args({"--registration-code=a=b", "--server=", "--name", "", "--poll-seconds= 7 "});
  EXPECT_EQ(odd.registration_code, "a=b");
  EXPECT_EQ(odd.server, "");
  EXPECT_EQ(odd.name, "");
  EXPECT_EQ(odd.poll_seconds, 7);
  // Out-of-range numbers are the worker's to reject.
  EXPECT_EQ(parse_args({"--poll-seconds", "-3"}).poll_seconds, -3);
  // The last of a repeated option counts.
  EXPECT_EQ(parse_args({"--name", "a", "--name", "b"}).name, "b");
}

TEST(ParseArgs, DefaultsComeFromTheEnvironment) {
  {
    CleanEnvironment env;
    const Options o = parse_args({});
    EXPECT_FALSE(o.worker);
    EXPECT_FALSE(o.supervisor);
    EXPECT_EQ(o.state_dir, std::nullopt);
    EXPECT_EQ(o.server, "");
    EXPECT_EQ(o.name, "windows-agent");
    EXPECT_EQ(o.registration_code, "");
    EXPECT_EQ(o.poll_seconds, 10);
    EXPECT_EQ(o.watchdog_seconds, 180);
    EXPECT_TRUE(o.new_friend_monitor);
  }
  ScopedEnv server("KESU_SERVER_URL", "https://from-env");
  ScopedEnv code("KESU_REGISTRATION_CODE", "ENV-CODE");
  ScopedEnv computer("COMPUTERNAME", "OFFICE-PC");
  const Options o = parse_args({"--worker"});
  EXPECT_TRUE(o.worker);
  EXPECT_EQ(o.server, "https://from-env");
  EXPECT_EQ(o.registration_code, "ENV-CODE");
  EXPECT_EQ(o.name, "OFFICE-PC");
  // The command line wins over the environment.
  EXPECT_EQ(parse_args({"--server", "https://given", "--name", "n"}).server, "https://given");
}

TEST(ParseArgs, UsageErrors) {
  CleanEnvironment env;
  const std::vector<std::vector<std::string>> bad = {
      {"--worker", "--supervisor"},
      {"--supervisor", "--worker", "--server", "x"},
      {"--poll-seconds", "ten"},
      {"--poll-seconds", "1.5"},
      {"--watchdog-seconds", ""},
      {"--watchdog-seconds=3x"},
      {"--watchdog-seconds", "99999999999"},
      {"--poll-seconds", "+-1"},
      {"--bogus"},
      {"stray"},
      {"--server"},
      {"--supervisor", "--once"},
  };
  for (const auto& args : bad) {
    EXPECT_THROW(parse_args(args), UsageError) << ::testing::PrintToString(args);
  }
  EXPECT_THROW(parse_args({"--help"}), agent_control::HelpRequested);
  EXPECT_TRUE(parse_args({"--worker", "--once"}).once);
}
