#pragma once
// The worker as a real child process, `kesu-agent --worker`, against the
// test control plane. Each child gets its own state directory, session-lock
// folder and key folder. Workers that would run for ever are ended once the
// control plane has seen what the test waits for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "common/json.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/control_plane.h"

namespace agent_test {

namespace fs = std::filesystem;
using testsupport::TestControlPlane;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Child {
  platform::ProcessId pid = 0;
  fs::path out;
  fs::path err;
};

class WorkerProcess : public ::testing::Test {
 protected:
  agent_test::TempDir dir;
  fs::path state = dir / "state";
  fs::path runtime = dir / "runtime";
  TestControlPlane cp;
  int started = 0;
  // A program and its arguments the worker runs under (empty: none).
  std::vector<std::string> runner;

  void SetUp() override {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  }

  // `kesu-agent --worker --state-dir <state_dir> <args>` with a clean
  // environment, under `runner`; standard error goes to its own file.
  Child start(const std::vector<std::string>& args, const fs::path& state_dir,
              const std::vector<std::string>& env = {}) {
    Child child;
    const std::string n = std::to_string(started++);
    child.out = dir / ("out" + n);
    child.err = dir / ("err" + n);
    std::vector<std::string> command{"sh", "-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh",
                                     child.err.string(), "env", "-i", "PATH=/usr/bin:/bin",
                                     "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "XDG_CONFIG_HOME=" + (dir / "config").string(), "COMPUTERNAME=test-pc"};
    command.insert(command.end(), env.begin(), env.end());
    command.insert(command.end(), runner.begin(), runner.end());
    for (std::string tail : {std::string(KESU_AGENT_EXE), std::string("--worker"), std::string("--state-dir"),
                             state_dir.string()}) {
      command.push_back(tail);
    }
    command.insert(command.end(), args.begin(), args.end());
    child.pid = platform::processes().spawn(platform::SpawnOptions{command, child.out.string(), false});
    return child;
  }
  Child start(const std::vector<std::string>& args) { return start(args, state); }

  // Exit status of a worker that ends by itself.
  int finish(const Child& child) {
    auto status = platform::processes().wait(child.pid, 60);
    if (!status) {
      stop(child);
      ADD_FAILURE() << "worker did not end";
    }
    return status.value_or(-1);
  }

  void stop(const Child& child) {
    platform::processes().kill(child.pid);
    platform::processes().wait(child.pid, 10);
  }

  // Polls (really) until `done`; a worker's pass takes milliseconds.
  template <typename Done>
  bool wait_until(Done done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      platform::clock().sleep(0.01);
    }
    return false;
  }

  std::vector<std::string> connect(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--server", cp.base_url() + "/", "--poll-seconds", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  void enrol() {
    const Child child = start(connect({"--registration-code", "CODE"}));
    ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; })) << read_file(child.err);
    stop(child);
    cp.clear_recorded();
  }

  std::vector<std::string> results() { return agent_test::result_lines(cp); }
};

}  // namespace agent_test
