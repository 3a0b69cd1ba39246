#pragma once
// What the executable and the controller window's module share. The window
// toolkit lives only in the module, so the supervisor and the worker never
// map it; the executable loads the module in window mode alone. The module
// holds its own copy of the controller's code and meets the executable only
// through this plain C entry.

// The module's file name without the ending, beside the executable.
#define KESU_WINDOW_MODULE_NAME "kesu-agent-window"
// The module's one exported function, a KesuWindowEntry.
#define KESU_WINDOW_ENTRY_NAME "kesu_agent_window_main"

extern "C" {

struct KesuWindowHost {
  // The state directory, UTF-8.
  const char* state_dir;
  // Non-zero once a later start of window mode asked this window to come to
  // the front (since the last call); never blocks.
  int (*raise_requested)(void* context);
  void* context;
  // The control plane's address given on the command line, UTF-8, which
  // takes the place of the saved one; null when none was given.
  const char* server;
};

// Shows the controller window and returns window mode's exit status when it
// closes: 0, or 1 when no window can be shown.
typedef int (*KesuWindowEntry)(const KesuWindowHost* host);

}
