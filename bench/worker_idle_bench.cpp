// What an idle worker costs: a real `kesu-agent --worker` process polling
// the test control plane every second with nothing to do. Reports its
// resident memory beside the memory floor (a program that only loads
// libcurl and SQLite, measured in the same run, so the figures share the
// machine's state), and the CPU time it spends per pass; time spent waiting
// on the network or sleeping is not CPU time, so it is left out by
// construction. Linux only (reads /proc). The UI Automation round trips of
// one whole idle pass (every scan due, each connecting to WeChat) are
// counted in this process against a simulated WeChat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "agent/state_store.h"
#include "agent/worker_loop.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/sim/world.h"
#include "support/control_plane.h"

namespace {

namespace fs = std::filesystem;

// CPU seconds of a process: nanoseconds from schedstat when the kernel
// keeps them, else clock ticks from stat.
double cpu_seconds(platform::ProcessId pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long on_cpu_ns = 0;
  if (schedstat >> on_cpu_ns && on_cpu_ns > 0) return static_cast<double>(on_cpu_ns) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Resident set size in megabytes.
double resident_mb(platform::ProcessId pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

void wait_for_claims(testsupport::TestControlPlane& cp, std::size_t count) {
  while (cp.count(testsupport::TestControlPlane::CLAIM) < count) platform::clock().sleep(0.005);
}

void idle_worker(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "kesu-worker-idle-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);

  testsupport::TestControlPlane cp(/*keep_alive=*/true);
  auto& processes = platform::processes();
  for (auto _ : state) {
    const auto floor = processes.spawn(platform::SpawnOptions{
        {"env", "-i", KESU_MEMORY_FLOOR_EXE, (dir / "floor.db").string()}, (dir / "floor.log").string(), false});
    const auto pid = processes.spawn(platform::SpawnOptions{
        {"env", "-i", "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
         "XDG_CONFIG_HOME=" + (dir / "config").string(), KESU_AGENT_EXE, "--worker", "--state-dir",
         (dir / "state").string(), "--server", cp.base_url(), "--registration-code", "BENCH",
         "--poll-seconds", "1"},
        (dir / "worker.log").string(), false});
    // Start-up, enrolment and the first passes (with their scans and
    // heartbeat) are not idle cost; measure from the third claim on.
    wait_for_claims(cp, 3);
    const double cpu_before = cpu_seconds(pid);
    wait_for_claims(cp, 3 + static_cast<std::size_t>(passes));
    const double cpu_after = cpu_seconds(pid);
    const double worker_mb = resident_mb(pid);
    const double floor_mb = resident_mb(floor);
    state.counters["resident_MB"] = worker_mb;
    state.counters["floor_MB"] = floor_mb;
    state.counters["x_floor"] = floor_mb > 0 ? worker_mb / floor_mb : 0.0;
    state.counters["cpu_ms_per_pass"] = (cpu_after - cpu_before) * 1000.0 / passes;
    for (const auto ended : {pid, floor}) {
      processes.kill(ended);
      processes.wait(ended, 10);
    }
  }
  fs::remove_all(dir);
}

// Passes measured; each takes a second of real time.
BENCHMARK(idle_worker)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The loop's own share of an idle pass, in this process with warm caches:
// activity file, heartbeat every 30 s, the report/claim/execute/report
// round and the queue check, with the WeChat scans left out. Sleeps run on
// a virtual clock; the CPU column is this thread's time only, so the
// control plane's threads are not counted.
void idle_pass_without_scans(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "kesu-worker-idle-pass-bench";
  fs::remove_all(dir);
  platform::VirtualClock clock;
  platform::ScopedPlatform virtual_time(platform::Platform{&clock});
  testsupport::TestControlPlane cp(/*keep_alive=*/true);
  {
    agent::Database db = agent::open_db(dir);
    agent::HttpClient client;
    agent::WorkerLoop loop(db, client, {dir, cp.base_url(), cp.access_token(), 1},
                           {[] { return false; }, [] {}, [] {}});
    for (auto _ : state) clock.sleep(loop.run_pass());
  }
  fs::remove_all(dir);
}
BENCHMARK(idle_pass_without_scans)->Unit(benchmark::kMillisecond);

// A busy office account: 500 chats, every tenth with a contact under
// automatic reply, and two pending friend requests.
sim::DesktopScenario office_wechat(std::vector<std::string>& contacts) {
  sim::WeChatScenario wechat;
  for (int i = 0; i < 500; ++i) {
    const bool configured = i % 10 == 0;
    const std::string name = (configured ? "客户" : "群聊") + std::to_string(i);
    if (configured) contacts.push_back(name);
    wechat.session(name, name + " 你好，请问今天下午的订单什么时候发货？");
  }
  wechat.friend_request("新朋友甲", "新朋友甲 等待验证").friend_request("新朋友乙", "新朋友乙 等待验证");
  sim::DesktopScenario scenario;
  scenario.wechat = wechat;
  return scenario;
}

// One whole idle pass with every scan due (automatic reply, greetings and
// friend requests, each through its own connection to WeChat) and nothing
// changed since the pass before: its UI Automation round trips.
void idle_pass_round_trips(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "kesu-worker-idle-trips-bench";
  fs::remove_all(dir);
  platform::VirtualClock clock;
  std::vector<std::string> contacts;
  sim::World world(clock, office_wechat(contacts));
  platform::ScopedPlatform guard(world.bundle());
  testsupport::TestControlPlane cp(/*keep_alive=*/true);
  cp.set_auto_reply(true, contacts);
  long long round_trips = 0;
  {
    agent::Database db = agent::open_db(dir);
    agent::HttpClient client;
    agent::WorkerLoop loop(db, client, {dir, cp.base_url(), cp.access_token(), 1});
    loop.run_pass();  // baselines
    for (auto _ : state) {
      clock.sleep(agent::NEW_FRIEND_SCAN_INTERVAL_SECONDS);
      const long long before = world.desktop().automation_round_trips();
      loop.run_pass();
      round_trips += world.desktop().automation_round_trips() - before;
    }
  }
  state.counters["round_trips_per_pass"] =
      static_cast<double>(round_trips) / static_cast<double>(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(idle_pass_round_trips)->Unit(benchmark::kMillisecond);

}  // namespace
