#pragma once
// Window mode: one controller window per user session.
#include <filesystem>
#include <optional>
#include <string>

namespace agent_control {

// The session-wide name of the controller window's role.
inline constexpr const char* CONTROLLER_INSTANCE_NAME = "Local\\Kesu-Agent-Controller";

// Shows the controller window for the state directory and returns when it
// closes (0): drawn with the system's controls where they are the toolkit
// (Windows), else by the window module. A `server` given takes the place of
// the saved one. When another controller window already runs in this
// session, asks it to come to the front and returns 0 without loading the
// toolkit. 1 when the window module cannot be loaded or no window can be
// shown.
int run_window_mode(const std::filesystem::path& state_dir, const std::optional<std::string>& server = std::nullopt);

// Where window mode looks for the window module: beside the executable.
std::filesystem::path window_module_path();

}  // namespace agent_control
