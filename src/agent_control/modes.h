#pragma once
// The executable's roles below the controller window: worker mode and
// supervisor mode.
#include <filesystem>
#include <string>
#include <vector>

#include "agent_control/options.h"

namespace agent_control {

// The worker's command line as the supervisor starts it (after the
// executable): "--worker", "--server", S, "--name", N, "--poll-seconds", P,
// "--state-dir", D, ["--registration-code", C when C is not empty,]
// "--new-friend-monitor". The watchdog limit stays with the supervisor.
std::vector<std::string> worker_args(const Options& options, const std::filesystem::path& state_dir);

// Worker mode: points KESU_STATE_DIR at the state directory, records
// "starting", and runs the worker in this process. The worker's own exit
// statuses pass through; a failure that escapes it is recorded in
// worker-status.json (first 400 characters), printed, and gives status 3.
int run_worker(const Options& options, const std::filesystem::path& state_dir);

// Supervisor mode: keeps `self_command() + worker_args(...)` running with
// the agent log beside the state (see agent_log_path).
int run_supervisor_mode(const Options& options, const std::filesystem::path& state_dir);

}  // namespace agent_control
