// One send_to on the simulated WeChat with the virtual clock.
//
// CPU time per send is the library's own work plus the simulated desktop
// it drives (no real waiting: every pause runs on virtual time). Beside it
// the counters set the virtual time one send took against the floor: the
// sum of the fixed pauses prescribed for a send that succeeds at once
// (the chat page's own pauses and the UI Automation layer's waits after
// clicks, keys and between typed characters). What remains above the
// floor is the random pause before the attempt (0.2-0.6 s) and the cursor's
// visible travel to the result row. Each figure also counts the UI
// Automation round trips (calls that would each cross into WeChat on
// Windows), also on a client without patterns; a search whose popup lists
// 20 contacts is measured beside it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/random.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/world.h"
#include "vexel/core/wechat_window.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/settings.h"
#include "vexel/utils/logger.h"

namespace {

constexpr const char* kTarget = "Alice";
constexpr const char* kMessage = "会议改到三点，请准时参加";

// UI Automation layer: a click presses the button for 0.05 s and waits
// 0.5 s; a key sequence waits 0.01 s after each stroke and 0.5 s after all.
constexpr double kClick = 0.05 + 0.5;
double keys(int strokes) { return strokes * 0.01 + 0.5; }

struct Pause {
  const char* step;
  double seconds;
  bool page;  // the chat page's own pause (else the UI Automation layer's)
};

// The fixed pauses of one send_to that succeeds in its first attempt.
std::vector<Pause> fixed_pauses(const std::string& keyword) {
  const int keyword_strokes = static_cast<int>(text::length(keyword));
  return {
      // Open: typing the keyword.
      {"centre click on the search box", kClick, false},
      {"Ctrl+F into the window", keys(1), false},
      {"two waits after Ctrl+F", 0.3 + 0.3, true},
      {"Ctrl+A in the box", keys(1), false},
      {"wait", 0.1, true},
      {"Delete", keys(1), false},
      {"wait", 0.1, true},
      {"typing the keyword", keys(keyword_strokes), false},
      {"WeChat fills the popup", 1.0, true},
      // Open: the result row.
      {"click on the result row", kClick, false},
      {"wait after the click", 0.8, true},
      // Send: prepare, paste, Enter.
      {"centre click on the input", kClick, false},
      {"wait after focusing", 0.2, true},
      {"Ctrl+A in the input", keys(1), false},
      {"wait", 0.1, true},
      {"Delete", keys(1), false},
      {"wait", 0.1, true},
      {"Ctrl+V as raw key events", 3 * 0.05, true},
      {"wait after pasting", 0.3, true},
      {"Enter", keys(1), false},
      {"wait after Enter", 0.3, true},
  };
}

double sum(const std::vector<Pause>& pauses, bool page_only) {
  double total = 0;
  for (const auto& p : pauses) total += (!page_only || p.page) ? p.seconds : 0.0;
  return total;
}

sim::DesktopScenario office() {
  sim::WeChatScenario wechat;
  wechat.contact("Tom", "Tom Lee").contact(kTarget).contact("Bob");
  wechat.group("测试群", {kTarget, "Bob"});
  for (int i = 0; i < 20; ++i) {
    wechat.contact("客户" + std::to_string(i));
    wechat.session("客户" + std::to_string(i), "客户" + std::to_string(i) + " 你好");
  }
  sim::DesktopScenario scenario;
  scenario.wechat = wechat;
  return scenario;
}

// A connected chat page on a fresh simulated desktop.
struct Scene {
  platform::VirtualClock clock;
  sim::World world{clock, office()};
  platform::ScopedPlatform guard{world.bundle()};
  vexel::WeChatWindow window;
  std::unique_ptr<vexel::ChatWindow> page;

  Scene() {
    window.connect();
    page = std::make_unique<vexel::ChatWindow>(window);
  }
};

// The library's log and audit go to a scratch folder, warnings only, so
// the figure is not the terminal's.
class QuietLibrary {
 public:
  QuietLibrary() : dir_(std::filesystem::temp_directory_path() / "kesu-send-bench") {
    std::filesystem::create_directories(dir_);
    vexel::Settings s;
    s.LOG_LEVEL = "WARNING";
    s.LOG_FILE = (dir_ / "vexel.log").string();
    s.SEND_AUDIT_LOG_FILE = (dir_ / "audit.jsonl").string();
    vexel::reload_settings(s);
    vexel::forget_loggers_for_testing();
  }
  ~QuietLibrary() {
    vexel::forget_loggers_for_testing();
    vexel::reload_settings();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::filesystem::path dir_;
};

// state.range(0): 1 for a UI Automation client without patterns or SetFocus
// (Wine 10's), which verifies the opened chat by its title.
void BM_SendTo(benchmark::State& state) {
  const bool patternless = state.range(0) != 0;
  QuietLibrary quiet;
  randomness::seed(42);
  const auto pauses = fixed_pauses(kTarget);
  double virtual_seconds = 0;
  long long sends = 0;
  long long round_trips = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    if (patternless) scene->world.desktop().automation_client = sim::AutomationClient::like_wine();
    const double started = scene->clock.monotonic();
    const long long trips_before = scene->world.desktop().automation_round_trips();
    state.ResumeTiming();

    const bool sent = scene->page->send_to(kTarget, kMessage);

    state.PauseTiming();
    virtual_seconds += scene->clock.monotonic() - started;
    round_trips += scene->world.desktop().automation_round_trips() - trips_before;
    if (!sent || scene->world.wechat()->sent().size() != 1) {
      state.SkipWithError("the send did not reach WeChat");
      break;
    }
    ++sends;
    scene.reset();
    state.ResumeTiming();
  }
  if (sends == 0) return;
  const double floor = sum(pauses, false);
  const double per_send = virtual_seconds / static_cast<double>(sends);
  state.counters["virtual_s"] = per_send;
  state.counters["floor_s"] = floor;
  state.counters["page_pauses_s"] = sum(pauses, true);
  state.counters["uia_waits_s"] = floor - sum(pauses, true);
  state.counters["above_floor_s"] = per_send - floor;
  state.counters["round_trips"] = static_cast<double>(round_trips) / static_cast<double>(sends);
}

// One search whose popup lists the 20 "客户" contacts (and their web row).
void BM_SearchTwentyResults(benchmark::State& state) {
  QuietLibrary quiet;
  long long round_trips = 0;
  long long searches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    const long long trips_before = scene->world.desktop().automation_round_trips();
    state.ResumeTiming();

    const vexel::SearchResults results = scene->page->search("客户");

    state.PauseTiming();
    round_trips += scene->world.desktop().automation_round_trips() - trips_before;
    const auto* contacts = results.find("联系人");
    if (!contacts || contacts->size() != 20) {
      state.SkipWithError("the search did not list the 20 contacts");
      break;
    }
    ++searches;
    scene.reset();
    state.ResumeTiming();
  }
  if (searches > 0) state.counters["round_trips"] = static_cast<double>(round_trips) / static_cast<double>(searches);
}

}  // namespace

BENCHMARK(BM_SendTo)->ArgName("without_patterns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwentyResults)->Unit(benchmark::kMillisecond);
