#pragma once
// The controller's small state files in the state directory:
// controller.json (the window's settings), worker-status.json (what worker
// mode last said about its start) and supervisor.pid.
#include <filesystem>
#include <optional>
#include <string>

#include "agent_control/constants.h"
#include "platform/processes.h"

namespace agent_control {

inline constexpr const char* CONFIG_FILE_NAME = "controller.json";
inline constexpr const char* WORKER_STATUS_FILE_NAME = "worker-status.json";
inline constexpr const char* SUPERVISOR_PID_FILE_NAME = "supervisor.pid";

// The settings the window saves, in the file's member order.
struct ControllerSettings {
  std::string server;
  std::string name;
  std::string registration_code;  // plain here; stored protected
  int poll_seconds = DEFAULT_POLL_SECONDS;
  int watchdog_seconds = DEFAULT_WATCHDOG_SECONDS;
  bool new_friend_monitor = true;
};

// What is read back from controller.json: the members that are present as
// text. A file that is missing, unreadable, not JSON or not an object gives
// nothing; a registration code that cannot be unprotected (another user's,
// or the key is gone) counts as absent.
struct StoredSettings {
  std::optional<std::string> server;
  std::optional<std::string> name;
  std::optional<std::string> registration_code;  // unprotected
};

std::filesystem::path config_path(const std::filesystem::path& state_dir);
StoredSettings load_config(const std::filesystem::path& state_dir);
// Pretty-printed (two-space indent, no trailing newline), non-ASCII text as
// itself, the registration code protected for the current user (empty stays
// empty); written atomically, creating the directory first.
void save_config(const std::filesystem::path& state_dir, const ControllerSettings& settings);

// worker-status.json: {"state": "starting"} or {"state": "error", "message": ...}.
struct WorkerStatus {
  std::optional<std::string> state;
  std::optional<std::string> message;
};

inline constexpr std::size_t WORKER_STATUS_MESSAGE_LIMIT = 400;

// One line, members in the order state, message (message only when given);
// written atomically, creating the directory first.
void write_worker_status(const std::filesystem::path& state_dir, const WorkerStatus& status);
// Removes worker-status.json, so that what an earlier run said is not taken
// for the next one's; a missing file or a failure to remove it is ignored.
void clear_worker_status(const std::filesystem::path& state_dir);
// Missing, unreadable or non-object content gives an empty status; members
// that are not text are left out.
WorkerStatus worker_status(const std::filesystem::path& state_dir);

// The supervisor's process id from supervisor.pid: ASCII decimal, surrounding
// whitespace ignored; absent on any read or parse failure.
std::optional<platform::ProcessId> supervisor_pid(const std::filesystem::path& state_dir);

}  // namespace agent_control
