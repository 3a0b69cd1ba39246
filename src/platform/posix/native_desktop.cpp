// Without Windows the native desktop is the simulated one, so the whole
// agent runs here end to end against the WeChat of a scenario file.
#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/sim/picture_file.h"
#include "platform/sim/world.h"

namespace sim {
namespace {

const DesktopScenario& native_scenario() {
  static const DesktopScenario scenario = [] {
    const char* path = std::getenv("KESU_SIM_SCENARIO");
    return path && *path ? load_scenario(path) : DesktopScenario{};
  }();
  return scenario;
}

}  // namespace

World& native_world() {
  static World world = [] {
    const char* transcript_path = std::getenv("KESU_SIM_TRANSCRIPT");
    return World(platform::native_clock(), native_scenario(), transcript_path ? transcript_path : "");
  }();
  // KESU_SIM_PICTURE: the desktop drawn after every input, for people
  // watching the agent work.
  static const std::unique_ptr<PictureFile> picture = [] {
    const char* picture_path = std::getenv("KESU_SIM_PICTURE");
    return picture_path && *picture_path ? std::make_unique<PictureFile>(world.desktop(), picture_path) : nullptr;
  }();
  return world;
}

}  // namespace sim

namespace platform {

// A scenario with `virtual_time` runs the program's pauses at once: the
// simulated desktop is the only thing that waits on it.
Clock& native_clock() {
  static SystemClock system;
  static VirtualClock virtual_time(system.wall());
  static Clock& clock = sim::native_scenario().virtual_time ? static_cast<Clock&>(virtual_time) : system;
  return clock;
}

Desktop& native_desktop() { return sim::native_world().desktop(); }

}  // namespace platform
