#include "platform/uia_input.h"

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/foreground.h"
#include "platform/platform.h"

namespace uia {

void require_input_may_go_to(ProcessId target) {
  if (!platform::input_may_go_to(target)) {
    throw InputWithheld("input withheld: WeChat's window is not in the foreground");
  }
}

namespace {
ProcessId guarded() { return platform::guarded_input_process(); }
}  // namespace

void press_key(std::uint8_t virtual_key, double hold) {
  require_input_may_go_to(guarded());
  auto& desktop = platform::desktop();
  desktop.key_event(virtual_key, false);
  platform::clock().sleep(hold);
  desktop.key_event(virtual_key, true);
}

void press_key_combo(std::uint8_t modifier, std::uint8_t key, double step) {
  auto& desktop = platform::desktop();
  auto& clock = platform::clock();
  require_input_may_go_to(guarded());
  desktop.key_event(modifier, false);
  clock.sleep(step);
  try {
    // The foreground may have changed hands while the modifier was held.
    require_input_may_go_to(guarded());
  } catch (const InputWithheld&) {
    desktop.key_event(modifier, true);
    throw;
  }
  desktop.key_event(key, false);
  clock.sleep(step);
  desktop.key_event(key, true);
  clock.sleep(step);
  desktop.key_event(modifier, true);
}

void press_left_button_for(ProcessId target, double hold) {
  require_input_may_go_to(target);
  auto& desktop = platform::desktop();
  desktop.mouse_event(platform::mouse::kLeftDown);
  platform::clock().sleep(hold);
  desktop.mouse_event(platform::mouse::kLeftUp);
}

void press_left_button(double hold) { press_left_button_for(guarded(), hold); }

void turn_wheel(int delta, int steps, double step_delay) {
  auto& desktop = platform::desktop();
  for (int i = 0; i < steps; ++i) {
    require_input_may_go_to(guarded());
    desktop.mouse_event(platform::mouse::kWheel, delta);
    platform::clock().sleep(step_delay);
  }
}

}  // namespace uia
