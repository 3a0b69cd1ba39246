#pragma once
// Window mode of kesu-agent: the controller window.
#include <filesystem>

namespace agent_control {

// Shows the controller window for the state directory and returns when it
// closes: 0, or 1 when no window can be shown (no display).
int run_gui(const std::filesystem::path& state_dir);

}  // namespace agent_control
