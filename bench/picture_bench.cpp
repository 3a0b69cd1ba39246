// Cost of drawing the simulated desktop as a picture (SVG): WeChat with a
// 500-row chat list and a chat open, as the demo and a failing test's
// pictures draw it after every step. Reports CPU time per picture and the
// picture's size.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sim/desktop_picture.h"
#include "platform/sim/world.h"

namespace {

void BM_DesktopPicture500Rows(benchmark::State& state) {
  sim::WeChatScenario wechat;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "联系人" + std::to_string(i);
    wechat.session(name, name + " 最近的一条消息预览 " + std::to_string(i % 24) + ":15");
  }
  for (int i = 0; i < 40; ++i) wechat.message("联系人0", "text", "第 " + std::to_string(i) + " 条消息，内容稍长一些");
  sim::DesktopScenario scenario;
  scenario.wechat = wechat;
  platform::VirtualClock clock;
  sim::World world(clock, scenario);
  platform::ScopedPlatform guard(world.bundle());
  // Open the first chat as a click would.
  platform::desktop().set_cursor_pos(400, 200);
  platform::desktop().mouse_event(platform::mouse::kLeftDown | platform::mouse::kLeftUp, 0);

  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string svg = sim::desktop_svg(world.desktop(), "benchmark");
    bytes = svg.size();
    benchmark::DoNotOptimize(svg);
  }
  state.counters["picture_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DesktopPicture500Rows)->Unit(benchmark::kMillisecond);

}  // namespace
