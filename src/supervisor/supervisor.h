#pragma once
// The watchdog that keeps the worker running: it starts the worker as a
// child with its output appended to the agent log, restarts it whenever it
// ends, and ends and restarts it when its activity file stops being
// rewritten.
#include <filesystem>
#include <string>
#include <vector>

namespace supervisor {

inline constexpr int DEFAULT_WATCHDOG_SECONDS = 180;
inline constexpr double DEFAULT_RESTART_DELAY_SECONDS = 8;
inline constexpr const char* ACTIVITY_FILE_NAME = "worker-activity.json";
inline constexpr const char* PID_FILE_NAME = "supervisor.pid";

// The fixed pacing of the loop; tests shorten it.
struct Pacing {
  double poll_interval_seconds = 2;      // how often the worker is looked at
  double termination_wait_seconds = 12;  // how long a terminated worker gets before it is killed
};

// Before each worker start the agent log rolls over by size (log_rolling.h,
// settings from the environment).
// Runs until the worker ends with status 2 (returns 2) or an interrupt
// arrives (returns 0). Writes its process id to supervisor.pid in the state
// directory and removes the file however it leaves. Failures to create the
// folders, write the pid file, open the log or start the worker escape.
int run_supervisor(const std::vector<std::string>& worker_command, const std::filesystem::path& state_dir,
                   const std::filesystem::path& log_path, int watchdog_seconds = DEFAULT_WATCHDOG_SECONDS,
                   double restart_delay_seconds = DEFAULT_RESTART_DELAY_SECONDS, const Pacing& pacing = {});

}  // namespace supervisor
