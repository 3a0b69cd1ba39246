// Without Windows the native desktop is the simulated one, so the whole
// agent runs here end to end against the WeChat of a scenario file.
#include <cstdlib>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/sim/world.h"

namespace sim {

World& native_world() {
  static World world = [] {
    const char* scenario_path = std::getenv("KESU_SIM_SCENARIO");
    const char* transcript_path = std::getenv("KESU_SIM_TRANSCRIPT");
    DesktopScenario scenario;
    if (scenario_path && *scenario_path) scenario = load_scenario(scenario_path);
    return World(platform::native_clock(), scenario, transcript_path ? transcript_path : "");
  }();
  return world;
}

}  // namespace sim

namespace platform {

Desktop& native_desktop() { return sim::native_world().desktop(); }

}  // namespace platform
