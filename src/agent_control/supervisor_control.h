#pragma once
// Finding, starting and stopping the supervisor from outside it (the
// controller window does this).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent_control/state_files.h"
#include "platform/processes.h"

namespace agent_control {

// Process-alive test: an id of 0 or less is never running.
bool process_running(platform::ProcessId pid);

// The supervisor named by supervisor.pid when that process runs and is this
// program. Ids are reused and a killed supervisor leaves its file behind, so
// the id alone could name an unrelated process.
std::optional<platform::ProcessId> running_supervisor(const std::filesystem::path& state_dir);

// The supervisor's arguments for the saved settings: "--supervisor",
// "--state-dir", D, "--server", S, "--name", N, "--poll-seconds", P,
// "--watchdog-seconds", W, ["--registration-code", C when C is not empty,]
// "--new-friend-monitor".
std::vector<std::string> supervisor_args(const std::filesystem::path& state_dir, const ControllerSettings& settings);

// Starts a supervisor for the settings, detached, without a console window
// and with every standard stream on the null device; returns its id.
platform::ProcessId launch_supervisor(const std::filesystem::path& state_dir, const ControllerSettings& settings);

// Kills the running supervisor's whole tree (it and its worker); false when
// none runs.
bool stop_supervisor(const std::filesystem::path& state_dir);

}  // namespace agent_control
