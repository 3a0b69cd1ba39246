// The window module's one export: window mode's entry as the executable
// calls it (see agent_control/window_module.h).
#include <exception>
#include <iostream>

#include "agent_control/gui/run_gui.h"
#include "agent_control/window_module.h"
#include "common/path_text.h"

#if defined(_WIN32)
#define KESU_WINDOW_EXPORT __declspec(dllexport)
#else
#define KESU_WINDOW_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KESU_WINDOW_EXPORT int kesu_agent_window_main(const KesuWindowHost* host) {
  // Nothing may unwind into the executable, which holds other code.
  try {
    std::optional<std::string> server;
    if (host->server) server = host->server;
    return agent_control::run_gui(
        fileio::path_from_utf8(host->state_dir),
        [host] { return host->raise_requested && host->raise_requested(host->context) != 0; }, std::move(server));
  } catch (const std::exception& e) {
    std::cerr << "kesu-agent: the controller window failed: " << e.what() << std::endl;
    return 1;
  }
}
