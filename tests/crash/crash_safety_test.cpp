// Crash safety of the command queue, measured: the real supervisor loop
// keeps the real worker program running against the test control plane and
// the simulated WeChat while the test kills the worker with SIGKILL at
// random moments over a stream of send_text and health_check commands.
//
// The supervisor runs in this process with short pacing (as its own tests
// do), so a kill costs a fraction of a second instead of the 8-second
// restart delay. After each kill the test takes the worker's single-instance
// lock, the guard that keeps every worker away from agent.db, and checks the
// database's integrity while no worker can open it; a worker started
// meanwhile finds the lock taken, exits with 1 and is started again.
//
// A send through WeChat takes about ten seconds of real time (the search
// and send pauses), so the 200 kills are shared by four independent stacks
// (agent, control plane, WeChat) that ctest runs side by side; each prints
// its figures. KESU_CRASH_KILLS overrides the kills per stack (default 50)
// for a quick run by hand. Each stack prints the seed of its kill moments;
// KESU_CRASH_SEED gives it again to replay a failing stack's moments.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "agent/worker.h"
#include "agent_control/control_fixture.h"
#include "agent_control/modes.h"
#include "agent_control/options.h"
#include "common/json.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "supervisor/supervisor.h"
#include "support/child_processes.h"
#include "support/control_plane.h"

namespace fs = std::filesystem;
using control_test::eventually;
using control_test::read_file;
using control_test::ScopedEnv;
using control_test::TempDir;
using jsonx::json;
using platform::ProcessId;
using testsupport::TestControlPlane;

namespace {

platform::Processes& processes() { return platform::native_processes(); }

void pause_real(double seconds) { platform::native_clock().sleep(seconds); }

int kills_wanted() {
  const char* value = std::getenv("KESU_CRASH_KILLS");
  return value && *value ? std::atoi(value) : 50;
}

// KESU_CRASH_SEED when set (a decimal number; anything else is refused
// rather than read as some other seed), otherwise a fresh one.
unsigned kill_seed() {
  const char* value = std::getenv("KESU_CRASH_SEED");
  if (!value || !*value) return std::random_device{}();
  unsigned seed = 0;
  const char* end = value + std::strlen(value);
  const auto [stop, error] = std::from_chars(value, end, seed);
  if (error != std::errc() || stop != end) throw std::invalid_argument(std::string("KESU_CRASH_SEED is not a seed: ") + value);
  return seed;
}

// PRAGMA integrity_check's answer, opened for writing as the next worker
// would open it, so that an interrupted write is rolled back first.
std::string integrity(const fs::path& db_path) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* query = nullptr;
    answer = "cannot check";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &query, nullptr) == SQLITE_OK) {
      answer.clear();
      while (sqlite3_step(query) == SQLITE_ROW) {
        if (!answer.empty()) answer += "; ";
        answer += reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
      }
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return answer;
}

// The worker the supervisor runs now: the one child of this process other
// than those already killed.
std::optional<ProcessId> live_worker(const std::set<ProcessId>& killed) {
  for (ProcessId pid : testsupport::children_of(processes().own_pid())) {
    if (!killed.contains(pid)) return pid;
  }
  return std::nullopt;
}

// The commands the test hands out, and what became of each.
class CommandStream {
 public:
  explicit CommandStream(TestControlPlane& cp) : cp_(cp) {}

  // Keeps a few commands waiting so that every worker life has work.
  void top_up() {
    while (cp_.queued_commands() < 2) {
      const std::string id = "c" + std::to_string(issued_.size());
      if (issued_.size() % 3 == 2) {
        cp_.queue_command(id, "health_check");
        issued_[id] = "";
      } else {
        const std::string message = "消息 " + id + " crash test";
        cp_.queue_command(id, "send_text",
                          {{"target", kTargets[issued_.size() % 2]}, {"message", message}, {"target_type", "contact"}});
        issued_[id] = message;
      }
    }
  }
  const std::map<std::string, std::string>& issued() const { return issued_; }  // id -> sent text ("" for none)

 private:
  static constexpr const char* kTargets[] = {"Alice", "Tom"};
  TestControlPlane& cp_;
  std::map<std::string, std::string> issued_;
};

}  // namespace

// Seconds from a worker's appearance to its kill. Most kills fall into its
// first second and a half: start-up and restart recovery, enrolment, the
// first pass with its heartbeat, claim and report, health checks and the
// scans; the rest are spread over a whole send through WeChat, up to the
// writes that finish and report it.
double kill_moment(std::mt19937& random) {
  if (std::uniform_real_distribution<double>(0, 1)(random) < 0.6) {
    return std::uniform_real_distribution<double>(0.0, 1.5)(random);
  }
  return std::uniform_real_distribution<double>(1.5, 11.0)(random);
}

class CrashSafety : public ::testing::TestWithParam<int> {};

TEST_P(CrashSafety, WorkerKilledAtRandomMomentsLosesAndRepeatsNothing) {
  const unsigned seed = kill_seed();
  std::cout << "stack " << GetParam() << ": random seed " << seed << " (replay: KESU_CRASH_SEED=" << seed
            << " with only this stack)" << std::endl;
  TempDir home;
  const fs::path state = home / "state";
  const fs::path transcript = home / "transcript.jsonl";
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  control_test::write_file(
      home / "scenario.json",
      jsonx::dump(json{{"wechat",
                        {{"contacts", {{{"name", "Alice"}}, {{"name", "Tom"}}}},
                         {"sessions", {{{"name", "Alice"}, {"text", "Alice 早"}}, {{"name", "Tom"}, {"text", "Tom 早"}}}}}}}));
  // The worker inherits this environment from the supervisor; the lock
  // folder is shared with this process, so the test can take the lock.
  ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "runtime").string());
  ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  ScopedEnv scenario("KESU_SIM_SCENARIO", (home / "scenario.json").string());
  ScopedEnv sim_transcript("KESU_SIM_TRANSCRIPT", transcript.string());
  ScopedEnv library_log("WECHAT_LOG_FILE", (home / "logs" / "vexel.log").string());
  ScopedEnv audit("WECHAT_SEND_AUDIT_LOG_FILE", (home / "logs" / "send_audit.jsonl").string());

  TestControlPlane cp;
  cp.redeliver_until_reported(true);
  CommandStream stream(cp);
  stream.top_up();

  agent_control::Options options;
  options.worker = true;
  options.server = cp.base_url();
  options.name = "crash-pc";
  options.registration_code = "REG-1";
  options.poll_seconds = 1;
  std::vector<std::string> command{KESU_AGENT_EXE};
  for (const auto& arg : agent_control::worker_args(options, state)) command.push_back(arg);

  std::thread supervisor_thread([&] {
    supervisor::run_supervisor(command, state, home / "logs" / "agent.log", 60, 0.2, supervisor::Pacing{0.02, 1});
  });

  std::mt19937 random(seed);
  std::set<ProcessId> killed;
  const int wanted = kills_wanted();
  int kills = 0;
  int checks = 0;
  std::vector<std::string> damaged;
  while (kills < wanted) {
    stream.top_up();
    std::optional<ProcessId> worker;
    ASSERT_TRUE(eventually([&] { return (worker = live_worker(killed)).has_value(); }, 30))
        << read_file(home / "logs" / "agent.log");
    pause_real(kill_moment(random));
    processes().kill(*worker);
    killed.insert(*worker);
    ++kills;

    // No worker may touch agent.db while the lock is held here. A worker
    // started before the lock was taken is killed as well.
    std::unique_ptr<platform::SessionLock> lock;
    ASSERT_TRUE(eventually(
        [&] {
          lock = agent::acquire_agent_mutex();
          if (lock) return true;
          if (const auto next = live_worker(killed); next && processes().is_running(*next)) {
            processes().kill(*next);
            killed.insert(*next);
            ++kills;
          }
          return false;
        },
        30));
    if (fs::exists(state / "agent.db")) {
      const std::string answer = integrity(state / "agent.db");
      ++checks;
      if (answer != "ok") damaged.push_back("after kill " + std::to_string(kills) + ": " + answer);
    }
    lock.reset();
  }

  // Let the last worker finish and report everything that was handed out.
  ASSERT_TRUE(eventually([&] { return cp.queued_commands() == 0; }, 120)) << cp.queued_commands() << " unreported";
  std::raise(SIGINT);
  supervisor_thread.join();
  if (const auto worker = live_worker(killed)) {
    processes().kill(*worker);
    processes().wait(*worker, 10);
  }

  // Every command handed out has exactly one outcome. A result the control
  // plane accepted just before the kill, but that the worker had not yet
  // marked as reported, is posted again by the next worker: the same
  // outcome, which a control plane takes once by its command id.
  std::map<std::string, testsupport::ReceivedResult> outcome;
  int reposted = 0;
  for (const auto& result : cp.results()) {
    const auto [it, first] = outcome.emplace(result.command_id, result);
    if (!first) {
      ++reposted;
      EXPECT_EQ(it->second.status, result.status) << result.command_id;
      EXPECT_EQ(it->second.result, result.result) << result.command_id;
    }
  }
  std::map<std::string, int> sent_count;
  for (std::istringstream lines(read_file(transcript)); !lines.eof();) {
    std::string line;
    std::getline(lines, line);
    const auto event = jsonx::parse(line);
    if (event && event->value("event", "") == "sent") ++sent_count[event->value("text", "")];
  }

  int succeeded = 0, interrupted = 0, sent_twice = 0, interrupted_after_sending = 0;
  for (const auto& [id, message] : stream.issued()) {
    SCOPED_TRACE(id);
    const auto found = outcome.find(id);
    ASSERT_NE(found, outcome.end()) << "never reported";
    const auto& [_, result] = *found;
    const int sent = message.empty() ? 0 : sent_count[message];
    if (sent > 1) ++sent_twice;
    if (result.status == "succeeded") {
      ++succeeded;
      EXPECT_EQ(sent, message.empty() ? 0 : 1);
    } else {
      EXPECT_EQ(result.status, "failed");
      EXPECT_EQ(result.result, (json{{"error_type", "AgentRestarted"}, {"message", "worker stopped before completion"}}));
      ++interrupted;
      interrupted_after_sending += sent;
    }
  }
  EXPECT_EQ(sent_twice, 0);
  EXPECT_EQ(outcome.size(), stream.issued().size()) << "results for commands never handed out";
  EXPECT_TRUE(damaged.empty()) << ::testing::PrintToString(damaged);

  std::cout << "crash safety, stack " << GetParam() << ": kills " << kills << ", commands " << stream.issued().size() << ", succeeded "
            << succeeded << ", interrupted (AgentRestarted) " << interrupted << " (of which the text had reached "
            << "WeChat " << interrupted_after_sending << "), results posted again " << reposted
            << ", texts sent twice " << sent_twice << ", integrity checks " << checks << " (failed "
            << damaged.size() << ")" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(FourStacks, CrashSafety, ::testing::Range(0, 4));
