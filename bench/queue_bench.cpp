// Throughput of the durable command queue in agent.db on a file database:
// one command's whole life per iteration, as the worker lives it (store
// the claim, take it, finish it with the heartbeat's error code, list
// unreported results, mark it reported), every step committed.
//
// A commit costs what the disk's flush costs, and that differs by machine
// and by the moment, so each life is paired with the same number of tiny
// commits on a file of its own in the same folder, in the same journal
// mode, timed right after it. `share_of_raw` is the life's commit rate
// over that raw rate: 1.0 would mean the queue adds nothing to its flushes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "agent/command_cycle.h"
#include "agent/command_queue.h"
#include "agent/state_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path fresh_dir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("kesu-queue-bench-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int count_commit(void* counter) {
  ++*static_cast<long long*>(counter);
  return 0;  // let the commit proceed
}

std::string journal_mode_of(agent::Database& db) {
  agent::Statement query(db, "PRAGMA journal_mode");
  return query.step() ? query.text(0).value_or("") : "";
}

// The floor: one tiny row rewritten per commit, with full synchronous
// commits, on a file of its own.
class RawCommits {
 public:
  RawCommits(const fs::path& dir, const std::string& journal_mode)
      : db_(agent::Database::open(dir / ("raw-" + journal_mode + ".db"))) {
    agent::Statement(db_, ("PRAGMA journal_mode = " + journal_mode).c_str()).run();
    db_.exec("PRAGMA synchronous = FULL");
    db_.exec("CREATE TABLE IF NOT EXISTS tick (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)");
  }
  void commit() {
    agent::Statement(db_, "INSERT OR REPLACE INTO tick (id, n) VALUES (1, ?1)").bind(1, next_++).run();
  }

 private:
  agent::Database db_;
  std::int64_t next_ = 0;
};

void raw_commit(benchmark::State& state, const char* journal_mode) {
  const auto dir = fresh_dir(std::string("raw-") + journal_mode);
  {
    RawCommits raw(dir, journal_mode);
    for (auto _ : state) raw.commit();
  }
  state.counters["commits_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}

void command_lifecycle(benchmark::State& state) {
  const auto dir = fresh_dir(std::to_string(state.range(0)));
  {
    agent::Database db = agent::open_db(dir);
    long long commits = 0;
    sqlite3_commit_hook(db.handle(), count_commit, &commits);
    RawCommits raw(dir, journal_mode_of(db));
    const std::string payload = R"({"message":")" + std::string(static_cast<std::size_t>(state.range(0)), 'x') +
                                R"(","target":"某个群聊","target_type":"group"})";
    const agent::CommandExecutor execute = [](const std::string&, const jsonx::json&) {
      return jsonx::json{{"sent", true}};
    };
    double command_seconds = 0, raw_seconds = 0;
    long long raw_commits = 0, n = 0;
    for (auto _ : state) {
      const long long commits_before = commits;
      const auto start = Clock::now();
      agent::store_claimed_command(db, {"cmd-" + std::to_string(n++), "health_check", payload, "2099-01-01T00:00:00Z"});
      agent::execute_next_command(db, execute);
      auto unreported = agent::list_unreported_results(db);
      for (const auto& row : unreported) agent::mark_reported(db, row.command_id);
      benchmark::DoNotOptimize(unreported);
      const double took = seconds_since(start);
      command_seconds += took;
      state.SetIterationTime(took);

      const auto raw_start = Clock::now();
      for (long long i = commits_before; i < commits; ++i) raw.commit();
      raw_seconds += seconds_since(raw_start);
      raw_commits += commits - commits_before;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double commands_per_second = iterations / command_seconds;
    const double commits_per_command = static_cast<double>(commits) / iterations;
    const double raw_per_second = static_cast<double>(raw_commits) / raw_seconds;
    state.counters["commands_per_second"] = commands_per_second;
    state.counters["commits_per_command"] = commits_per_command;
    state.counters["raw_commits_per_second"] = raw_per_second;
    state.counters["share_of_raw"] = commands_per_second * commits_per_command / raw_per_second;
  }
  fs::remove_all(dir);
}

BENCHMARK_CAPTURE(raw_commit, rollback_journal, "delete")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(raw_commit, write_ahead_log, "wal")->Unit(benchmark::kMillisecond)->UseRealTime();
// Payload sizes: a short text and a long one.
BENCHMARK(command_lifecycle)->Arg(64)->Arg(16 * 1024)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
