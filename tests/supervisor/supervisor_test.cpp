// The watchdog with real child processes: small shell scripts stand in for
// the worker, and the loop runs with short limits. Its timing rules run on
// virtual time with the product's own limits (WatchdogTiming).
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
#include "virtual_workers.h"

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
          ("kesu-supervisor-test-" + std::to_string(platform::native_processes().own_pid()) + "-" +
           std::to_string(counter++));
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
    const auto began = std::chrono::steady_clock::now();
    const int status = run(worker("echo $$ > \"$S/pid$n\"\nif [ $n -ge 2 ]; then exit 2; fi\n" + hang));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(status, 2);
    const std::string text = read_file(log);
    std::smatch inactive;
    ASSERT_TRUE(std::regex_match(text, inactive,
                                 std::regex("Supervisor starting worker; watchdog=1s\r\n"
                                            "Supervisor watchdog: worker inactive for ([0-9]+)s; terminating\\.\r\n"
                                            "Supervisor starting worker; watchdog=1s\r\n"
                                            "Supervisor observed worker exit code 2; restarting\\.\r\n")))
        << text;
    // Past the limit, and never longer than the worker has lived (however
    // late a loaded machine lets the check come); the exact moments are
    // WatchdogTiming's.
    EXPECT_GE(std::stoi(inactive[1]), kWatchdog);
    EXPECT_LE(std::stoi(inactive[1]), took + 0.5);
    const ProcessId hung = std::stoll(read_file(state / "pid1"));
    EXPECT_FALSE(platform::processes().is_running(hung));
    EXPECT_FALSE(fs::exists(state / "supervisor.pid"));
  }
}

// The watchdog's timing with the product's pacing and a 180-second limit,
// on virtual time (virtual_workers.h): a check every 2 seconds, 12 seconds
// for a terminated worker to end, 8 seconds before the next start.
class WatchdogTiming : public Supervisor {
 protected:
  platform::VirtualClock clock;
  supervisor_test::VirtualWorkers workers{clock};
  platform::ScopedPlatform installed{platform::Platform{.clock = &clock, .processes = &workers}};

  void SetUp() override {
    Supervisor::SetUp();
    workers.activity_file = state / supervisor::ACTIVITY_FILE_NAME;
  }

  // Runs the supervisor until a worker ends with 2; a second worker does so at once.
  int run_defaults(std::function<void(platform::ProcessId)> first_worker) {
    int started = 0;
    workers.script = [&](platform::ProcessId pid) {
      if (++started == 1) {
        first_worker(pid);
      } else {
        workers.exit_at(pid, 0, 2);
      }
    };
    return supervisor::run_supervisor({"/opt/kesu/kesu-agent", "--worker"}, state, log);
  }
  static std::string watchdog_line(int seconds) {
    return "Supervisor watchdog: worker inactive for " + std::to_string(seconds) + "s; terminating.\r\n";
  }
};

TEST_F(WatchdogTiming, HangingWorkerIsEndedAtTheFirstCheckPastTheLimit) {
  using Events = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(supervisor_test::VirtualWorkers&, platform::ProcessId)> life;
    int reported;  // the line's whole seconds of inactivity
    Events events;
  };
  const Case cases[] = {
      // Checks at 180 (179.6 s inactive) and 182 (181.6 s).
      {"wrote its file 0.4 s after its start", [](auto& w, auto pid) { w.write_activity(pid, 0.4); }, 182,
       {"start 0", "terminate 182", "start 190"}},
      {"wrote it last at 1.2 s", [](auto& w, auto pid) {
         w.write_activity(pid, 0.3);
         w.write_activity(pid, 1.2);
       },
       181,
       {"start 0", "terminate 182", "start 190"}},
      {"wrote it last at 1.9 s", [](auto& w, auto pid) { w.write_activity(pid, 1.9); }, 180,
       {"start 0", "terminate 182", "start 190"}},
      // Without its file the worker's age counts: at 202 it is 202 s old.
      {"deleted its file at 201.3 s", [](auto& w, auto pid) {
         w.write_activity_every(pid, 0.5, 2, 200.5);
         w.delete_activity(pid, 201.3);
       },
       202, {"start 0", "terminate 202", "start 210"}},
      {"ignores the request to end", [](auto& w, auto pid) {
         w.write_activity(pid, 0.4);
         w.ignore_terminate(pid);
       },
       182, {"start 0", "terminate 182", "kill 194", "start 202"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    workers.events.clear();
    const double began = clock.monotonic();
    EXPECT_EQ(run_defaults([&](platform::ProcessId pid) { c.life(workers, pid); }), 2);
    Events events = workers.events;
    // Moments from the run's start.
    for (auto& event : events) {
      const auto space = event.find(' ');
      char moment[32];
      std::snprintf(moment, sizeof moment, "%g", std::stod(event.substr(space + 1)) - began);
      event = event.substr(0, space + 1) + moment;
    }
    EXPECT_EQ(events, c.events);
    const std::string starting = "Supervisor starting worker; watchdog=180s\r\n";
    EXPECT_EQ(read_file(log), starting + watchdog_line(c.reported) + starting + exited(2));
  }
}

TEST_F(WatchdogTiming, WorkerWithAFreshActivityFileIsNeverTerminated) {
  struct Case {
    const char* what;
    std::function<void(supervisor_test::VirtualWorkers&, platform::ProcessId)> life;
  };
  const Case cases[] = {
      {"rewrites it every 2 s for twice the limit", [](auto& w, auto pid) {
         w.write_activity_every(pid, 0.7, 2, 400);
         w.exit_at(pid, 401, 2);
       }},
      {"its time lies an hour ahead", [](auto& w, auto pid) {
         w.write_activity(pid, 0.5, 3600);
         w.exit_at(pid, 401, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    workers.events.clear();
    EXPECT_EQ(run_defaults([&](platform::ProcessId pid) { c.life(workers, pid); }), 2);
    EXPECT_EQ(workers.events.size(), 1u) << "only started";
    EXPECT_EQ(read_file(log), "Supervisor starting worker; watchdog=180s\r\n" + exited(2));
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
