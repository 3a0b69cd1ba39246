// wechat-sim.exe: the simulated WeChat of the scenario named by
// KESU_SIM_SCENARIO, played with Windows' own parts on the system clock;
// what it receives goes to KESU_SIM_TRANSCRIPT, as on the Linux desktop.
// Ends when the scene's WeChat quits (status 0); 2 for a scenario it
// cannot play.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "image_identity.h"
#include "platform/clock.h"
#include "platform/sim/world.h"
#include "walk_fault.h"
#include "window_host.h"

namespace {

jsonx::json read_scenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the scenario file " + path);
  std::stringstream text;
  text << in.rdbuf();
  auto document = jsonx::parse(text.str());
  if (!document) throw std::invalid_argument("scenario: " + path + " is not JSON");
  return *document;
}

int play(const jsonx::json& document, const sim::DesktopScenario& scenario) {
  // Scene coordinates are screen pixels, whatever the display's scaling.
  SetProcessDPIAware();
  // Providers are called on COM's threads; the scene's lock guards it.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const char* transcript = std::getenv("KESU_SIM_TRANSCRIPT");
  platform::SystemClock clock;
  sim::World world(clock, scenario, transcript ? transcript : "");
  // The real foreground decides; the scene follows it.
  world.desktop().foreground_lock = false;
  wechat_sim::WindowHost host(world, clock, wechat_sim::vanish_after_reads_of(document));
  const int status = host.run();
  // Clients may still be calling providers on COM's threads, which use the
  // scene: the process ends here, before anything is torn down under them.
  // The transcript was flushed line by line.
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace

int main() {
  try {
    const char* path = std::getenv("KESU_SIM_SCENARIO");
    if (!path || !*path) {
      std::fprintf(stderr, "wechat-sim: KESU_SIM_SCENARIO names no scenario\n");
      return 2;
    }
    const jsonx::json document = read_scenario(path);
    const sim::DesktopScenario scenario = sim::scenario_from_json(document);
    wechat_sim::vanish_after_reads_of(document);  // refused before anything starts
    if (!scenario.wechat || !scenario.wechat->running) {
      std::fprintf(stderr, "wechat-sim: the scenario's WeChat is not running\n");
      return 0;
    }
    if (auto status = wechat_sim::run_as_image(scenario.wechat->image_path)) return *status;
    return play(document, scenario);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wechat-sim: %s\n", e.what());
    return 2;
  }
}
