#pragma once
// Taking the foreground for a window, and the check that guards input.
// Windows refuses SetForegroundWindow to a background process (the worker,
// while someone uses the PC) and then the keys and clicks that follow land
// in whatever window is in front; so the foreground is taken the documented
// way, and input meant for a program goes only where it is in front.
#include "platform/desktop_types.h"

namespace platform {

// Restores nothing; makes `window` (a top-level window) the foreground one:
// SetForegroundWindow, and when that is refused, once more after a
// synthetic key press (input the system sees lifts its foreground lock for
// the caller). True when `window` is in front afterwards.
bool take_foreground(WindowHandle window);

// Whether the foreground window belongs to process `pid`.
bool process_has_foreground(ProcessId pid);

// Input to the elements of the guarded process (the connected WeChat) is
// sent only while that process has the foreground; clicks and keys for
// other programs (the taskbar) are not held back. 0: none guarded.
void guard_input_to(ProcessId pid);
// Ends the guard of `pid`, when it is the guarded one.
void end_input_guard(ProcessId pid);
ProcessId guarded_input_process();
// False when `pid` is the guarded process and another window is in front.
bool input_may_go_to(ProcessId pid);

}  // namespace platform
