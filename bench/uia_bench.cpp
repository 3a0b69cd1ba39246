// Cost of reading a large UI Automation tree on the simulated desktop: a
// full walk of a 2,000-element tree, and a locator search that finds
// nothing and gives up after its time limit (on virtual time, so the
// figure is the searching alone). Reports CPU time and heap allocations
// per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/sim_automation.h"
#include "platform/sim/world.h"
#include "platform/uia.h"

#include "allocation_counter.h"

namespace {

constexpr int kElements = 2000;

// A window whose tree holds `kElements` elements (the window included),
// filled breadth first with 12 children per element, named like a chat
// list so property reads are not all short strings.
struct BigScene {
  platform::VirtualClock clock;
  sim::World world{clock, sim::DesktopScenario{}};
  platform::ScopedPlatform guard{world.bundle()};
  uia::Element root;

  BigScene() {
    sim::WindowSpec spec;
    spec.title = "big";
    spec.class_name = "Qt51514QWindowIcon";
    spec.pid = world.desktop().process_table().start("C:\\Apps\\big.exe");
    sim::Window& window = world.desktop().create_window(spec);
    std::deque<sim::Node*> open{window.root.get()};
    int count = 1;
    while (count < kElements) {
      sim::Node* parent = open.front();
      open.pop_front();
      for (int i = 0; i < 12 && count < kElements; ++i, ++count) {
        open.push_back(&parent->add(sim::ControlType::ListItem, "会话 " + std::to_string(count) + " 最近的消息预览",
                                    "session_item_" + std::to_string(count), "mmui::ChatSessionCell"));
      }
    }
    root = static_cast<sim::Automation&>(world.automation()).element_for(*window.root);
  }
};

void report_allocations(benchmark::State& state, long long before) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_FullWalk(benchmark::State& state) {
  BigScene scene;
  const long long before = g_allocations.load();
  for (auto _ : state) {
    int visited = 0;
    scene.root.walk(uia::Locator::kUnlimitedDepth, true, [&](const uia::Element&, int) {
      ++visited;
      return true;
    });
    if (visited != kElements) state.SkipWithError("walk missed elements");
    benchmark::DoNotOptimize(visited);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_FullWalk)->Unit(benchmark::kMicrosecond);

void BM_FullWalkReadingNames(benchmark::State& state) {
  BigScene scene;
  const long long before = g_allocations.load();
  for (auto _ : state) {
    std::size_t bytes = 0;
    scene.root.walk(uia::Locator::kUnlimitedDepth, true, [&](const uia::Element& e, int) {
      bytes += e.name().size();
      return true;
    });
    benchmark::DoNotOptimize(bytes);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_FullWalkReadingNames)->Unit(benchmark::kMicrosecond);

void BM_FailingLocatorSearch(benchmark::State& state) {
  BigScene scene;
  uia::Conditions missing;
  missing.control_type = uia::ControlType::List;
  missing.automation_id = "session_list";
  const long long before = g_allocations.load();
  for (auto _ : state) {
    uia::Locator locator(scene.root, missing);
    const bool found = locator.exists(uia::Locator::kDefaultExistsLimit);
    if (found) state.SkipWithError("found what is not there");
  }
  report_allocations(state, before);
  state.counters["passes_per_call"] = 11;
}
BENCHMARK(BM_FailingLocatorSearch)->Unit(benchmark::kMillisecond);

}  // namespace
