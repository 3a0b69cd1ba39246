// Cost of listening to groups: 55 groups, each in its own separate window
// of the simulated WeChat; 50 are idle, 5 are busy with one message per
// second each. One iteration is one second of listening (ten scheduling
// passes of 0.1 s) on virtual time, so the CPU time per iteration is the
// listener's own share of a core (together with the simulated desktop's
// work of answering it).
//
// Reported: CPU per second of listening (the benchmark's time), UI
// Automation round trips per second of listening (as the simulated
// desktop counts them: every call that would cross into WeChat on Windows), the latency from a message appearing to its callback (virtual
// clock), and, in a second benchmark, the listener's remembered keys and
// the process's resident memory over 100,000 messages.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/world.h"
#include "vexel/client.h"
#include "vexel/features/messaging/group_listener.h"
#include "vexel/settings.h"
#include "quiet_library_logs.h"
#include "vexel/utils/logger.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIdleGroups = 50;
constexpr int kBusyGroups = 5;
constexpr double kTick = 0.1;

double resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string group_name(int i) { return "群" + std::to_string(1000 + i); }

// The groups with their chat rows and a short history each. The simulated
// chat list does not scroll, so the main window is tall enough to show
// every row, and placed below the taskbar's reach.
sim::DesktopScenario many_groups(int count) {
  sim::WeChatScenario w;
  w.main_rect = {0, 1100, 1000, 1100 + 200 + 64 * count};
  for (int i = 0; i < count; ++i) {
    const std::string name = group_name(i);
    w.group(name, {"Alice"}).session(name, name + " Alice: 早");
    w.message(name, "time", "09:00").message(name, "text", "早").message(name, "text", "大家好");
  }
  sim::DesktopScenario scenario;
  scenario.wechat = w;
  return scenario;
}

struct ListenScene {
  fs::path dir = fs::temp_directory_path() / "kesu-listener-bench";
  platform::VirtualClock clock;
  sim::World world;
  std::unique_ptr<platform::ScopedPlatform> guard;
  std::unique_ptr<vexel::WeChatClient> client;
  std::unique_ptr<vexel::WeChatGroupListener> listener;
  // Virtual time each message appeared, by its text; latencies seen.
  std::vector<double> latencies;
  std::vector<std::pair<std::string, double>> pending;

  explicit ListenScene(int groups) : world(clock, many_groups(groups)) {
    fs::create_directories(dir);
    quiet_library_logs(dir);
    vexel::set_console_log(vexel::ConsoleLog::off);
    guard = std::make_unique<platform::ScopedPlatform>(world.bundle());
    client = std::make_unique<vexel::WeChatClient>();
    client->connect();
    vexel::ListenerOptions options;
    options.client = client.get();
    for (int i = 0; i < groups; ++i) options.groups.push_back(group_name(i));
    options.tick = kTick;
    options.on_message = [this](const vexel::MessageEvent& e) -> std::optional<std::string> {
      auto it = std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.first == e.content; });
      if (it != pending.end()) {
        latencies.push_back(clock.monotonic() - it->second);
        pending.erase(it);
      }
      return std::nullopt;
    };
    listener = std::make_unique<vexel::WeChatGroupListener>(std::move(options));
    listener->_open_sessions();
  }
  ~ListenScene() {
    listener.reset();
    client->disconnect();
    client.reset();
    guard.reset();
    vexel::reload_settings();
  }

  void say(int group, const std::string& text) {
    world.wechat()->add_message(group_name(group), "text", text);
    pending.emplace_back(text, clock.monotonic());
  }
  void listen_for(double seconds) {
    for (double t = 0; t < seconds; t += kTick) {
      listener->_run_pass();
      clock.advance(kTick);
    }
  }
};

void BM_Listen50Idle5Busy(benchmark::State& state) {
  ListenScene scene(kIdleGroups + kBusyGroups);
  scene.listen_for(130);  // the idle groups settle at their slowest interval
  scene.latencies.clear();
  long long messages = 0;
  const long long trips_before = scene.world.desktop().automation_round_trips();
  for (auto _ : state) {
    // One second: each busy group gets a message at a different moment.
    for (int step = 0; step < 10; ++step) {
      if (step < kBusyGroups) scene.say(kIdleGroups + step, "消息 " + std::to_string(messages++));
      scene.listener->_run_pass();
      scene.clock.advance(kTick);
    }
  }
  const double seconds = static_cast<double>(state.iterations());
  state.counters["uia_round_trips_per_s"] =
      static_cast<double>(scene.world.desktop().automation_round_trips() - trips_before) / seconds;
  state.counters["messages_per_s"] = static_cast<double>(messages) / seconds;
  double sum = 0, worst = 0;
  for (double l : scene.latencies) {
    sum += l;
    worst = std::max(worst, l);
  }
  state.counters["latency_ms_avg"] = scene.latencies.empty() ? 0 : 1000 * sum / scene.latencies.size();
  state.counters["latency_ms_max"] = 1000 * worst;
  state.counters["reported"] = static_cast<double>(scene.latencies.size());
}
BENCHMARK(BM_Listen50Idle5Busy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MemoryOver100kMessages(benchmark::State& state) {
  for (auto _ : state) {
    ListenScene scene(kBusyGroups);
    std::size_t most_keys = 0;
    double rss_at_10k = 0;
    for (int i = 0; i < 100000; ++i) {
      scene.say(i % kBusyGroups, "消息 " + std::to_string(i));
      if (i % kBusyGroups == kBusyGroups - 1) scene.listen_for(0.3);
      if (i % 1000 == 0) {
        std::size_t keys = 0;
        for (int g = 0; g < kBusyGroups; ++g) keys += scene.listener->session(group_name(g))->seen.size();
        most_keys = std::max(most_keys, keys);
      }
      if (i == 10000) rss_at_10k = resident_mb();
      if (scene.pending.size() > 64) scene.pending.clear();
    }
    std::size_t keys = 0;
    for (int g = 0; g < kBusyGroups; ++g) keys += scene.listener->session(group_name(g))->seen.size();
    state.counters["seen_keys_max"] = static_cast<double>(most_keys);
    state.counters["seen_keys_end"] = static_cast<double>(keys);
    state.counters["peak_rss_mb_at_10k"] = rss_at_10k;
    state.counters["peak_rss_mb_at_100k"] = resident_mb();
    state.counters["reported"] = static_cast<double>(scene.latencies.size());
  }
}
BENCHMARK(BM_MemoryOver100kMessages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
