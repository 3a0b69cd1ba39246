#pragma once
// Raw keyboard and mouse input meant for a program, and the one check all
// of it passes.
//
// Raw keys, clicks at screen points and wheel turns reach whatever window
// is in front; element clicks aim at a point too. When the guarded program
// (the connected WeChat, see platform/foreground.h) has lost the foreground,
// a press meant for it would land in the operator's own program: a click in
// an editor, a paste of a customer's message into a document. So every
// press meant for the guarded program is checked just before it goes out,
// and withheld with InputWithheld when another window is in front. Releases
// always go out, so no key or button stays held down after a refusal.
#include <cstdint>

#include "platform/uia.h"

namespace uia {

// Input withheld: the program it was meant for is not in the foreground.
class InputWithheld : public Error {
 public:
  using Error::Error;
};

// The check: throws InputWithheld when `target` is the guarded process and
// another window is in front (input for other programs, such as the
// taskbar, is never held back).
void require_input_may_go_to(ProcessId target);

// Presses for the guarded program; each press is checked first.
// A key held `hold` seconds.
void press_key(std::uint8_t virtual_key, double hold);
// `modifier` held around `key`, `step` seconds between the four events.
void press_key_combo(std::uint8_t modifier, std::uint8_t key, double step);
// The left button at the cursor: down, `hold` seconds, up.
void press_left_button(double hold);
// `steps` wheel notches of `delta` at the cursor, `step_delay` after each.
void turn_wheel(int delta, int steps, double step_delay);

// The same presses for an element's program (`target`).
void press_left_button_for(ProcessId target, double hold);

}  // namespace uia
