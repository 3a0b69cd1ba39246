#include "agent_control/controller_model.h"

#include <iostream>

#include "agent_control/supervisor_control.h"
#include "common/errors.h"
#include "common/text.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/program_environment.h"

namespace agent_control {
namespace {

// The first of the candidates that holds any text.
std::string first_given(std::initializer_list<std::optional<std::string>> candidates, const char* fallback) {
  for (const auto& candidate : candidates) {
    if (candidate && !candidate->empty()) return *candidate;
  }
  return fallback;
}

}  // namespace

std::string running_status(long long pid) { return "运行中（监督进程 " + std::to_string(pid) + "）"; }

ControllerModel::ControllerModel(std::filesystem::path state_dir, ControllerView& view,
                                 const std::optional<std::string>& server)
    : state_dir_(std::move(state_dir)), view_(view) {
  const StoredSettings stored = load_config(state_dir_);
  server_ = first_given({server ? std::optional(text::trim(*server)) : std::nullopt, stored.server}, DEFAULT_SERVER);
  device_name_ = first_given({stored.name, platform::environment_variable("COMPUTERNAME")}, DEFAULT_NAME);
  registration_code_ = stored.registration_code.value_or("");
}

ControllerSettings ControllerModel::values() const {
  ControllerSettings settings;
  settings.server = text::trim(server_);
  if (settings.server.empty()) settings.server = DEFAULT_SERVER;
  settings.name = text::trim(device_name_);
  if (settings.name.empty()) throw InvalidSettings(EMPTY_NAME_MESSAGE);
  settings.registration_code = text::trim(registration_code_);
  settings.poll_seconds = DEFAULT_POLL_SECONDS;
  settings.watchdog_seconds = DEFAULT_WATCHDOG_SECONDS;
  settings.new_friend_monitor = true;
  return settings;
}

std::optional<ControllerSettings> ControllerModel::save() {
  ControllerSettings settings;
  try {
    settings = values();
  } catch (const InvalidSettings& e) {
    view_.show_error(SETTINGS_ERROR_TITLE, e.what());
    return std::nullopt;
  }
  try {
    save_config(state_dir_, settings);
  } catch (const std::exception& e) {
    // Whoever uses the window sees no standard error.
    note_failure("saving the settings", e);
    view_.show_error(SETTINGS_ERROR_TITLE, SAVE_FAILED_PREFIX + text::sanitize_utf8(e.what()));
    return std::nullopt;
  }
  set_status(STATUS_SAVED);
  return settings;
}

void ControllerModel::start() {
  const auto settings = save();
  if (!settings) return;
  try {
    if (const auto pid = running_supervisor(state_dir_)) {
      set_status(STATUS_RESTARTING);
      platform::processes().kill_tree(*pid);
    }
    // The new run must not show the failure of an earlier one.
    clear_worker_status(state_dir_);
    launch_supervisor(state_dir_, *settings);
  } catch (const std::exception& e) {
    note_failure("starting the agent", e);
    // Whatever the restart left behind, the line should not claim a restart.
    refresh_status();
    return;
  }
  schedule(START_REFRESH_DELAY_SECONDS, [this] { refresh_status(); });
}

void ControllerModel::stop() {
  try {
    stop_supervisor(state_dir_);
    // A failure of the stopped run would otherwise be shown again as soon
    // as the status is read.
    clear_worker_status(state_dir_);
  } catch (const std::exception& e) {
    note_failure("stopping the agent", e);
  }
  set_status(STATUS_STOPPED);
}

void ControllerModel::watch_status() {
  refresh_status();
  schedule(STATUS_REFRESH_SECONDS, [this] { watch_status(); });
}

void ControllerModel::refresh_status() {
  const WorkerStatus worker = worker_status(state_dir_);
  if (worker.state == "error") {
    set_status(STATUS_START_FAILED_PREFIX + worker.message.value_or(STATUS_START_FAILED_DEFAULT));
    return;
  }
  // Only a running copy of this program counts: the pid file outlives a
  // killed supervisor and its id may since name another process.
  if (const auto pid = running_supervisor(state_dir_)) {
    set_status(running_status(*pid));
    return;
  }
  set_status(STATUS_STOPPED);
}

void ControllerModel::schedule(double delay_seconds, std::function<void()> task) {
  view_.schedule(delay_seconds, [alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
    if (!alive.expired()) task();
  });
}

void ControllerModel::set_status(std::string text) {
  status_ = std::move(text);
  view_.show_status(status_);
}

void ControllerModel::note_failure(const char* action, const std::exception& e) {
  std::cerr << "kesu-agent: " << action << " failed: " << errors::kind_name(e) << ": "
            << text::sanitize_utf8(e.what()) << std::endl;
}

}  // namespace agent_control
