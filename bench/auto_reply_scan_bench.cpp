// Cost of one auto-reply scan: WeChat's chat list holds 500 rows, 50 of
// them belong to configured contacts. A scan connects to the simulated
// WeChat through the client facade, reads every row's automation id, reads
// and hashes the Names of the configured rows and derives their previews;
// the whole pass adds the setting request, the tracking map in agent.db,
// the echo test of each changed row and its post.
//
// Runs on virtual time, so every UI pause costs nothing and the figures are
// the worker's own CPU. Reports CPU time per scan, heap allocations per
// scan, the process's peak resident memory and the UI Automation round
// trips per scan (calls that would each cross into WeChat on Windows).
// The greeting monitor's read of the same list is measured beside it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "agent/monitors/auto_reply_scanner.h"
#include "agent/monitors/new_friend_monitor.h"
#include "agent/recent_outgoing.h"
#include "agent/state_store.h"
#include "common/json.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/world.h"
#include "support/control_plane.h"
#include "vexel/settings.h"
#include "quiet_library_logs.h"
#include "vexel/utils/logger.h"

#include "allocation_counter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 500;
constexpr int kConfigured = 50;

double peak_resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// 500 chat rows; every tenth belongs to one of the 50 configured contacts,
// the rest to other chats, with previews of everyday length.
sim::WeChatScenario big_chat_list(std::vector<std::string>& contacts) {
  sim::WeChatScenario w;
  for (int i = 0; i < kRows; ++i) {
    const bool configured = i % (kRows / kConfigured) == 0;
    const std::string name = (configured ? "客户" : "群聊") + std::to_string(i);
    if (configured) contacts.push_back(name);
    w.session(name, name + " 你好，请问今天下午的订单什么时候发货？ 10:" + std::to_string(10 + i % 50));
  }
  return w;
}

struct ScanScene {
  fs::path dir = fs::temp_directory_path() / "kesu-auto-reply-scan-bench";
  std::vector<std::string> contacts;
  platform::VirtualClock clock;
  sim::World world{clock, [this] {
                     sim::DesktopScenario scenario;
                     scenario.wechat = big_chat_list(contacts);
                     return scenario;
                   }()};
  platform::ScopedPlatform guard{world.bundle()};

  ScanScene() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    quiet_library_logs(dir);
    vexel::forget_loggers_for_testing();
  }
  ~ScanScene() {
    vexel::forget_loggers_for_testing();
    vexel::reload_settings();
    fs::remove_all(dir);
  }
};

void report(benchmark::State& state, long long allocations, long long round_trips) {
  const auto per_scan = [&](long long total) {
    return benchmark::Counter(static_cast<double>(total) / static_cast<double>(state.iterations()));
  };
  state.counters["allocs_per_scan"] = per_scan(allocations);
  state.counters["round_trips_per_scan"] = per_scan(round_trips);
  state.counters["peak_rss_MB"] = peak_resident_mb();
}

// Runs one read of the list per iteration; `rows_counter` names the count
// of rows the read gave.
template <typename Read>
void measure_read(benchmark::State& state, const char* rows_counter, Read read) {
  ScanScene scene;
  std::size_t rows = 0;
  const long long before = g_allocations.load();
  const long long trips_before = scene.world.desktop().automation_round_trips();
  for (auto _ : state) {
    auto found = read(scene);
    rows = found.size();
    benchmark::DoNotOptimize(found);
  }
  report(state, g_allocations.load() - before, scene.world.desktop().automation_round_trips() - trips_before);
  state.counters[rows_counter] = static_cast<double>(rows);
}

// The WeChat side alone: connect, read the list, hash and preview.
void auto_reply_scan_read(benchmark::State& state) {
  measure_read(state, "configured_rows",
               [](ScanScene& scene) { return agent::detect_configured_session_updates(scene.contacts); });
}
BENCHMARK(auto_reply_scan_read)->Unit(benchmark::kMillisecond);

// The greeting monitor's read of the same 500-row list: every row with its
// greeting state.
void greeting_monitor_read(benchmark::State& state) {
  measure_read(state, "rows", [](ScanScene&) { return agent::detect_session_greeting_markers(); });
}
BENCHMARK(greeting_monitor_read)->Unit(benchmark::kMillisecond);

// The worker's pass against the test control plane on loopback (its own
// thread's CPU is not counted): the setting request, the read, the
// tracking map and, when a row changed, the echo test against a memory of
// 100 sent texts and one posted event. With `changes` 0 nothing changed
// since the last pass, the usual case.
void auto_reply_scan_pass(benchmark::State& state) {
  const bool one_message = state.range(0) != 0;
  ScanScene scene;
  testsupport::TestControlPlane cp(true);
  cp.set_auto_reply(true, scene.contacts);
  agent::HttpClient http;
  agent::Database db = agent::open_db(scene.dir / "state");
  for (int i = 0; i < 100; ++i) {
    agent::remember_recent_outgoing_message(db, scene.contacts[i % kConfigured],
                                            "已为您安排发货，单号 " + std::to_string(i));
  }
  const std::string base = cp.base_url();
  const std::string token = cp.access_token();
  agent::report_auto_reply_candidates(http, base, token, db);  // the baseline

  long long message = 0;
  const long long before = g_allocations.load();
  const long long trips_before = scene.world.desktop().automation_round_trips();
  for (auto _ : state) {
    if (one_message) {
      // Somebody writes; WeChat updates that row.
      const std::string& who = scene.contacts[static_cast<std::size_t>(message % kConfigured)];
      scene.world.wechat()->set_row_text(who, 0, who + " 第" + std::to_string(++message) + "条消息：在吗？");
    }
    benchmark::DoNotOptimize(agent::report_auto_reply_candidates(http, base, token, db));
  }
  report(state, g_allocations.load() - before, scene.world.desktop().automation_round_trips() - trips_before);
  state.counters["posted_per_scan"] = benchmark::Counter(
      static_cast<double>(cp.count(testsupport::TestControlPlane::INCOMING_MESSAGES)) /
      static_cast<double>(state.iterations()));
}
BENCHMARK(auto_reply_scan_pass)->ArgName("one_message")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
