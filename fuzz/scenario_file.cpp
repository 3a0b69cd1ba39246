// A scenario file for the simulated desktop: it is read, or refused with
// std::invalid_argument naming the member; a scenario that is read builds a
// desktop whose timed events all run.
#include <stdexcept>

#include "common/json.h"
#include "platform/sim/wechat_scenario.h"
#include "platform/sim/world.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = jsonx::parse(fuzzing::as_text(data, size));
  if (!document) return 0;
  sim::DesktopScenario scenario;
  try {
    scenario = sim::scenario_from_json(*document);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  platform::VirtualClock clock;
  sim::World world(clock, scenario);
  clock.advance(3600.0);
  return 0;
}
