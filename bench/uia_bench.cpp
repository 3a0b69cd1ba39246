// Cost of reading a large UI Automation tree on the simulated desktop: a
// full walk of a 2,000-element tree, and a locator search that finds
// nothing and gives up after its time limit (on virtual time, so the
// figure is the searching alone), and the batched read of the whole tree
// with Names. Reports CPU time, heap allocations and UI Automation round
// trips (calls that would each cross into the client's process on Windows)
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

// Counts from the start of a benchmark's loop to its end, per call.
class PerCall {
 public:
  explicit PerCall(BigScene& scene)
      : scene_(scene), allocations_(g_allocations.load()), trips_(scene.world.desktop().automation_round_trips()) {}
  void report(benchmark::State& state) const {
    const double calls = static_cast<double>(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(g_allocations.load() - allocations_) / calls;
    state.counters["round_trips_per_call"] =
        static_cast<double>(scene_.world.desktop().automation_round_trips() - trips_) / calls;
  }

 private:
  BigScene& scene_;
  long long allocations_;
  long long trips_;
};

void BM_FullWalk(benchmark::State& state) {
  BigScene scene;
  const PerCall per_call(scene);
  for (auto _ : state) {
    int visited = 0;
    scene.root.walk(uia::Locator::kUnlimitedDepth, true, [&](const uia::Element&, int) {
      ++visited;
      return true;
    });
    if (visited != kElements) state.SkipWithError("walk missed elements");
    benchmark::DoNotOptimize(visited);
  }
  per_call.report(state);
}
BENCHMARK(BM_FullWalk)->Unit(benchmark::kMicrosecond);

void BM_FullWalkReadingNames(benchmark::State& state) {
  BigScene scene;
  const PerCall per_call(scene);
  for (auto _ : state) {
    std::size_t bytes = 0;
    scene.root.walk(uia::Locator::kUnlimitedDepth, true, [&](const uia::Element& e, int) {
      bytes += e.name().size();
      return true;
    });
    benchmark::DoNotOptimize(bytes);
  }
  per_call.report(state);
}
BENCHMARK(BM_FullWalkReadingNames)->Unit(benchmark::kMicrosecond);

void BM_SubtreeReadWithNames(benchmark::State& state) {
  BigScene scene;
  const PerCall per_call(scene);
  for (auto _ : state) {
    std::size_t bytes = 0;
    const auto entries = scene.root.read_subtree(uia::kName, uia::Locator::kUnlimitedDepth, true);
    for (const auto& entry : entries) bytes += entry.element.name().size();
    if (entries.size() != kElements) state.SkipWithError("read missed elements");
    benchmark::DoNotOptimize(bytes);
  }
  per_call.report(state);
}
BENCHMARK(BM_SubtreeReadWithNames)->Unit(benchmark::kMicrosecond);

void BM_FailingLocatorSearch(benchmark::State& state) {
  BigScene scene;
  uia::Conditions missing;
  missing.control_type = uia::ControlType::List;
  missing.automation_id = "session_list";
  const PerCall per_call(scene);
  for (auto _ : state) {
    uia::Locator locator(scene.root, missing);
    const bool found = locator.exists(uia::Locator::kDefaultExistsLimit);
    if (found) state.SkipWithError("found what is not there");
  }
  per_call.report(state);
  state.counters["passes_per_call"] = 11;
}
BENCHMARK(BM_FailingLocatorSearch)->Unit(benchmark::kMillisecond);

}  // namespace
