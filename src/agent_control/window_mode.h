#pragma once
// Window mode: one controller window per user session, drawn by the window
// module beside the executable.
#include <filesystem>

namespace agent_control {

// The session-wide name of the controller window's role.
inline constexpr const char* CONTROLLER_INSTANCE_NAME = "Local\\Kesu-Agent-Controller";

// Shows the controller window for the state directory and returns when it
// closes (0). When another controller window already runs in this session,
// asks it to come to the front and returns 0 without loading the toolkit.
// 1 when the window module cannot be loaded or no window can be shown.
int run_window_mode(const std::filesystem::path& state_dir);

// Where window mode looks for the window module: beside the executable.
std::filesystem::path window_module_path();

}  // namespace agent_control
