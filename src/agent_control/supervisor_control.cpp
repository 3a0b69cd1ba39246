#include "agent_control/supervisor_control.h"

#include "agent_control/locations.h"
#include "common/path_text.h"
#include "platform/platform.h"

namespace agent_control {

bool process_running(platform::ProcessId pid) { return pid > 0 && platform::processes().is_running(pid); }

std::optional<platform::ProcessId> running_supervisor(const std::filesystem::path& state_dir) {
  const auto pid = supervisor_pid(state_dir);
  if (!pid || !process_running(*pid) || !platform::processes().runs_own_program(*pid)) return std::nullopt;
  return pid;
}

std::vector<std::string> supervisor_args(const std::filesystem::path& state_dir, const ControllerSettings& settings) {
  std::vector<std::string> args = {"--supervisor",
                                   "--state-dir",
                                   fileio::path_to_utf8(state_dir),
                                   "--server",
                                   settings.server,
                                   "--name",
                                   settings.name,
                                   "--poll-seconds",
                                   std::to_string(settings.poll_seconds),
                                   "--watchdog-seconds",
                                   std::to_string(settings.watchdog_seconds)};
  if (!settings.registration_code.empty()) {
    args.push_back("--registration-code");
    args.push_back(settings.registration_code);
  }
  args.push_back("--new-friend-monitor");
  return args;
}

platform::ProcessId launch_supervisor(const std::filesystem::path& state_dir, const ControllerSettings& settings) {
  std::vector<std::string> command = self_command();
  const auto args = supervisor_args(state_dir, settings);
  command.insert(command.end(), args.begin(), args.end());
  return platform::processes().spawn(platform::SpawnOptions{command, "", true});
}

bool stop_supervisor(const std::filesystem::path& state_dir) {
  const auto pid = running_supervisor(state_dir);
  if (!pid) return false;
  platform::processes().kill_tree(*pid);
  return true;
}

}  // namespace agent_control
