// Throughput of the durable command queue in agent.db on a file database:
// one command's whole life per iteration (store the claim, take it, finish
// it, list unreported results, mark it reported), every step committed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "agent/command_queue.h"
#include "agent/state_store.h"

namespace {

std::filesystem::path fresh_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("kesu-queue-bench-" + name);
  std::filesystem::remove_all(dir);
  return dir;
}

void command_lifecycle(benchmark::State& state) {
  const auto dir = fresh_dir(std::to_string(state.range(0)));
  agent::Database db = agent::open_db(dir);
  const std::string payload =
      R"({"message":")" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + R"(","target":"某个群聊","target_type":"group"})";
  long long n = 0;
  for (auto _ : state) {
    const std::string id = "cmd-" + std::to_string(n++);
    agent::store_claimed_command(db, {id, "send_text", payload, "2099-01-01T00:00:00Z"});
    auto command = agent::take_next_command(db);
    agent::finish_command(db, command->command_id, "succeeded", R"({"sent":true})");
    auto unreported = agent::list_unreported_results(db);
    for (const auto& row : unreported) agent::mark_reported(db, row.command_id);
    benchmark::DoNotOptimize(unreported);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["commands_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}

// Payload sizes: a short text and a long one.
BENCHMARK(command_lifecycle)->Arg(64)->Arg(16 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
