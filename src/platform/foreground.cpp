#include "platform/foreground.h"

#include <atomic>

#include "platform/desktop.h"
#include "platform/platform.h"

namespace platform {

bool take_foreground(WindowHandle window) {
  Desktop& desktop = platform::desktop();
  if (window == 0) return false;
  if (desktop.set_foreground_window(window) && desktop.foreground_window() == window) return true;
  // Alt pressed and released, the customary press for this: at most it
  // toggles the menu bar of the window in front, which then loses the
  // foreground.
  desktop.key_event(vk::kMenu, false);
  desktop.key_event(vk::kMenu, true);
  return desktop.set_foreground_window(window) && desktop.foreground_window() == window;
}

bool process_has_foreground(ProcessId pid) {
  Desktop& desktop = platform::desktop();
  const WindowHandle front = desktop.foreground_window();
  return front != 0 && pid != 0 && desktop.window_process_id(front) == pid;
}

namespace {
std::atomic<ProcessId> guarded{0};
}

void guard_input_to(ProcessId pid) { guarded = pid; }

void end_input_guard(ProcessId pid) {
  ProcessId expected = pid;
  guarded.compare_exchange_strong(expected, 0);
}

ProcessId guarded_input_process() { return guarded; }

bool input_may_go_to(ProcessId pid) {
  const ProcessId guarded_pid = guarded;
  return guarded_pid == 0 || pid != guarded_pid || process_has_foreground(guarded_pid);
}

}  // namespace platform
