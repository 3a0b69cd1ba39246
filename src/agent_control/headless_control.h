#pragma once
// The window's start and stop without a window: the logon entry starts the
// agent with the saved settings, the uninstaller stops it.
#include <filesystem>
#include <optional>
#include <string>

namespace agent_control {

// As "开启" with the saved settings (a `server` given takes the place of the
// saved one). Nothing is started before settings were saved once: the
// operator has not entered the device yet. 0 when started or nothing to
// start, 1 when the settings cannot be saved or the agent not started.
int start_saved_agent(const std::filesystem::path& state_dir, const std::optional<std::string>& server);

// As "停止": ends a running supervisor's tree. 0, also when none runs.
int stop_agent(const std::filesystem::path& state_dir);

}  // namespace agent_control
