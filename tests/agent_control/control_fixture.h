#pragma once
// Shared pieces of the controller tests: a private folder, environment
// variables set for one test, and kesu-agent run as a real child process
// with a clean environment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_processes.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace control_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("kesu-control-test-" + std::to_string(platform::native_processes().own_pid()) + "-" +
             std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Sets (or, with no value, removes) one environment variable until the end
// of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

using testsupport::children_of;

// Polls `done` on the real clock (the processes under test run in real
// time) for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    platform::native_clock().sleep(0.02);
  }
  return done();
}

// kesu-agent with only the environment given here (plus a private session
// lock folder and key folder under `home`), standard output and standard
// error in separate files.
struct ProgramRun {
  platform::ProcessId pid = 0;
  fs::path out;
  fs::path err;
  std::string stdout_text() const { return read_file(out); }
  std::string stderr_text() const { return read_file(err); }
};

inline ProgramRun start_program(const fs::path& home, const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {}) {
  static std::atomic<int> runs{0};
  const std::string n = std::to_string(runs++);
  ProgramRun run{0, home / ("stdout" + n), home / ("stderr" + n)};
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> command{"sh",
                                   "-c",
                                   "err=$1; shift; exec \"$@\" 2>\"$err\"",
                                   "sh",
                                   run.err.string(),
                                   "env",
                                   "-i",
                                   "PATH=/usr/bin:/bin",
                                   "HOME=" + home.string(),
                                   "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                   "XDG_CONFIG_HOME=" + (home / "config").string()};
  command.insert(command.end(), env.begin(), env.end());
  command.push_back(KESU_AGENT_EXE);
  command.insert(command.end(), args.begin(), args.end());
  run.pid = platform::native_processes().spawn(platform::SpawnOptions{command, run.out.string(), false});
  return run;
}

// Runs the program to its end (at most a minute) and returns its status.
inline int run_program(ProgramRun& run) {
  auto& processes = platform::native_processes();
  auto status = processes.wait(run.pid, 60);
  if (!status) {
    processes.kill_tree(run.pid);
    status = processes.wait(run.pid, 10);
    ADD_FAILURE() << "kesu-agent did not end";
  }
  return status.value_or(-1);
}

}  // namespace control_test
