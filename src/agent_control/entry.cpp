#include "agent_control/entry.h"

#include <iostream>

#include "agent_control/headless_control.h"
#include "agent_control/locations.h"
#include "agent_control/modes.h"
#include "agent_control/options.h"

namespace agent_control {

int main(const std::vector<std::string>& args, const WindowMode& run_gui) {
  Options options;
  try {
    options = parse_args(args);
  } catch (const HelpRequested&) {
    std::cout << usage_text() << std::flush;
    return 0;
  } catch (const UsageError& e) {
    std::cerr << usage_line() << "\nkesu-agent: error: " << e.what() << std::endl;
    return 2;
  }
  const auto state_dir = resolve_state_dir(options.state_dir);
  if (options.worker) return run_worker(options, state_dir);
  if (options.supervisor) {
    if (options.server.empty()) {
      std::cerr << "--server is required for supervisor mode" << std::endl;
      return 1;
    }
    return run_supervisor_mode(options, state_dir);
  }
  const std::optional<std::string> server =
      options.server_given ? std::optional<std::string>(options.server) : std::nullopt;
  if (options.start) return start_saved_agent(state_dir, server);
  if (options.stop) return stop_agent(state_dir);
  return run_gui(state_dir, server);
}

}  // namespace agent_control
