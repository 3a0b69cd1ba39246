// The watchdog with real child processes: small shell scripts stand in for
// the worker, and the loop runs with short limits.
#include "supervisor/supervisor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace fs = std::filesystem;
using platform::ProcessId;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr int kWatchdog = 1;
constexpr double kRestartDelay = 0.2;
const supervisor::Pacing kPacing{0.1, 0.3};

class Supervisor : public ::testing::Test {
 protected:
  fs::path dir;
  fs::path state;
  fs::path log;

  void SetUp() override {
    static std::atomic<int> counter{0};
    dir = fs::temp_directory_path() /
          ("kesu-supervisor-test-" + std::to_string(platform::processes().own_pid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    state = dir / "state";
    log = dir / "logs" / "agent.log";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // A fake worker: the script runs with S set to the state directory and
  // n to the number of this run (1, 2, ...).
  std::vector<std::string> worker(const std::string& body) {
    fs::create_directories(dir);
    const fs::path script = dir / "worker.sh";
    std::ofstream(script) << "S=\"$1\"\n"
                             "n=$(($(cat \"$S/runs\" 2>/dev/null || echo 0)+1)); echo $n > \"$S/runs\"\n"
                          << body << "\n";
    return {"sh", script.string(), state.string()};
  }

  int run(const std::vector<std::string>& command) {
    return supervisor::run_supervisor(command, state, log, kWatchdog, kRestartDelay, kPacing);
  }
};

const std::string kStarting = "Supervisor starting worker; watchdog=1s\r\n";
std::string exited(int code) { return "Supervisor observed worker exit code " + std::to_string(code) + "; restarting.\r\n"; }

}  // namespace

TEST_F(Supervisor, WorkerExitingWithTwoEndsItAfterOnePairOfLines) {
  const int status = run(worker("echo \"worker sees supervisor $(cat \"$S/supervisor.pid\")\"; exit 2"));
  EXPECT_EQ(status, 2);
  // The worker's own output stands between the supervisor's lines.
  EXPECT_EQ(read_file(log), kStarting + "worker sees supervisor " +
                                std::to_string(platform::processes().own_pid()) + "\n" + exited(2));
  EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
}

TEST_F(Supervisor, WorkerThatExitsIsRestartedWithoutItsOldActivityFile) {
  const int status = run(worker(
      "[ -e \"$S/worker-activity.json\" ] && echo stale-activity-file\n"
      "echo '{}' > \"$S/worker-activity.json\"; echo \"run $n\"\n"
      "if [ $n -ge 3 ]; then exit 2; fi; exit 1"));
  EXPECT_EQ(status, 2);
  EXPECT_EQ(read_file(log), kStarting + "run 1\n" + exited(1) + kStarting + "run 2\n" + exited(1) + kStarting +
                                "run 3\n" + exited(2));
  EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
}

TEST_F(Supervisor, InactiveWorkerIsTerminatedAndRestarted) {
  const std::pair<const char*, std::string> cases[] = {
      {"wrote its activity file once", "echo '{}' > \"$S/worker-activity.json\"; exec sleep 30"},
      {"never wrote an activity file", "exec sleep 30"},
      {"ignores the request to end", "trap '' TERM; while :; do sleep 0.05; done"},
  };
  for (const auto& [what, hang] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(dir);
    const int status = run(worker("echo $$ > \"$S/pid$n\"\nif [ $n -ge 2 ]; then exit 2; fi\n" + hang));
    EXPECT_EQ(status, 2);
    const std::string text = read_file(log);
    EXPECT_TRUE(std::regex_match(text, std::regex("Supervisor starting worker; watchdog=1s\r\n"
                                                  "Supervisor watchdog: worker inactive for [12]s; terminating\\.\r\n"
                                                  "Supervisor starting worker; watchdog=1s\r\n"
                                                  "Supervisor observed worker exit code 2; restarting\\.\r\n")))
        << text;
    const ProcessId hung = std::stoll(read_file(state / "pid1"));
    EXPECT_FALSE(platform::processes().is_running(hung));
    EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
  }
}

TEST_F(Supervisor, WorkerWithAFreshActivityFileIsNeverTerminated) {
  const std::pair<const char*, std::string> cases[] = {
      {"rewrites it every 0.2 s for twice the limit",
       "i=0; while [ $i -lt 12 ]; do echo '{}' > \"$S/worker-activity.json\"; sleep 0.2; i=$((i+1)); done; exit 2"},
      {"its time lies in the future", "touch -d '+1 hour' \"$S/worker-activity.json\"; sleep 1.6; exit 2"},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(dir);
    EXPECT_EQ(run(worker(body)), 2);
    EXPECT_EQ(read_file(log), kStarting + exited(2));
  }
}

TEST_F(Supervisor, AgentLogRollsOverBetweenWorkersKeepingTheNewestFiles) {
  // Each worker's share of the log is about 100 bytes, past the limit, so
  // the log rolls before every start after the first.
  ::setenv("KESU_AGENT_LOG_MAX_BYTES", "60", 1);
  ::setenv("KESU_AGENT_LOG_BACKUP_COUNT", "2", 1);
  const int status = run(worker("echo \"run $n\"; if [ $n -ge 6 ]; then exit 2; fi; exit 1"));
  ::unsetenv("KESU_AGENT_LOG_MAX_BYTES");
  ::unsetenv("KESU_AGENT_LOG_BACKUP_COUNT");
  EXPECT_EQ(status, 2);
  const fs::path logs = log.parent_path();
  EXPECT_EQ(read_file(log), kStarting + "run 6\n" + exited(2));
  EXPECT_EQ(read_file(logs / "agent.1.log"), kStarting + "run 5\n" + exited(1));
  EXPECT_EQ(read_file(logs / "agent.2.log"), kStarting + "run 4\n" + exited(1));
  EXPECT_FALSE(fs::exists(logs / "agent.3.log"));
}

// The loop runs on a thread of its own here, which stands for the supervisor
// process: its worker is bound to it and ends when it ends.
TEST_F(Supervisor, InterruptEndsItWithZeroAndTheWorkerWithIt) {
  const auto command = worker("echo $$ > \"$S/worker.pid\"; exec sleep 30");
  std::atomic<int> status{-1};
  std::thread loop([&] { status = run(command); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read_file(state / "worker.pid").empty() && std::chrono::steady_clock::now() < deadline) {
    platform::native_clock().sleep(0.01);
  }
  ASSERT_TRUE(fs::exists(state / "supervisor.pid"));
  std::raise(SIGINT);
  loop.join();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
  EXPECT_EQ(read_file(log), kStarting);

  const ProcessId worker_pid = std::stoll(read_file(state / "worker.pid"));
  EXPECT_TRUE(platform::processes().wait(worker_pid, 10).has_value()) << "the worker outlived its supervisor";
}

TEST_F(Supervisor, FailuresToStartEscapeAndRemoveThePidFile) {
  EXPECT_ANY_THROW(run({(dir / "no-such-worker").string()}));
  EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
  EXPECT_EQ(read_file(log), kStarting);

  // A log that cannot be opened (its folder is a file).
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "logs") << "not a folder";
  EXPECT_ANY_THROW(run(worker("exit 2")));
  EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
}
