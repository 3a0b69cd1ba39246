#pragma once
// Real input to a hosted window as the scene's input: the pointer's point
// and buttons, wheel turns, virtual keys (modifiers included, so the
// scene's modifier state follows) and the characters that Unicode key
// events type. Double clicks are the scene's to tell (the windows' classes
// have no CS_DBLCLKS). Only VK_PACKET key presses are translated into
// characters, so no key reaches the scene twice.
#include <windows.h>

#include "platform/clock.h"
#include "platform/sim/sim_desktop.h"

namespace wechat_sim {

class WindowInput {
 public:
  WindowInput(sim::Desktop& desktop, platform::Clock& clock) : desktop_(desktop), clock_(clock) {}

  // Hands an input message of `window` to the scene; false for messages
  // that are not input.
  bool handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Whether the message loop should translate this message into characters.
  static bool types_characters(const MSG& message);

 private:
  void pointer(HWND window, LPARAM client_point, unsigned mouse_flags);
  void character(wchar_t unit);

  sim::Desktop& desktop_;
  platform::Clock& clock_;
  // The first half of a surrogate pair, until its second half arrives.
  wchar_t high_surrogate_ = 0;
};

}  // namespace wechat_sim
