#pragma once
// A key pressed and released through the platform desktop, with Ctrl held
// when asked, as the agent types.
#include <cstdint>

#include "platform/desktop.h"
#include "platform/platform.h"

namespace testsupport {

inline void press(std::uint8_t key, bool ctrl = false) {
  auto& desktop = platform::desktop();
  if (ctrl) desktop.key_event(platform::vk::kControl, false);
  desktop.key_event(key, false);
  desktop.key_event(key, true);
  if (ctrl) desktop.key_event(platform::vk::kControl, true);
}

}  // namespace testsupport
