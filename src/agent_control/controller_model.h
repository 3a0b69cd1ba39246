#pragma once
// What the controller window does, without the window: the values it holds,
// saving them, starting, restarting and stopping the supervisor, and the
// status line. A toolkit only draws the fields and forwards button presses.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "agent_control/state_files.h"

namespace agent_control {

// Status line texts.
inline constexpr const char* STATUS_STOPPED = "已停止";
inline constexpr const char* STATUS_SAVED = "设置已保存";
inline constexpr const char* STATUS_RESTARTING = "正在用当前设置重启 Agent…";
inline constexpr const char* STATUS_START_FAILED_PREFIX = "启动失败：";
inline constexpr const char* STATUS_START_FAILED_DEFAULT = "请检查设置";
// "运行中（监督进程 {pid}）"
std::string running_status(long long pid);

inline constexpr const char* SETTINGS_ERROR_TITLE = "设置错误";
inline constexpr const char* EMPTY_NAME_MESSAGE = "设备名称不能为空";
// Followed by the reason controller.json could not be written.
inline constexpr const char* SAVE_FAILED_PREFIX = "设置无法保存：";

// How long after a start the status is read again, so that a supervisor that
// has written its pid file by then shows as running.
inline constexpr double START_REFRESH_DELAY_SECONDS = 0.8;
// How often an open window reads the status again: a supervisor ends or a
// worker fails without telling the window.
inline constexpr double STATUS_REFRESH_SECONDS = 2;

// The settings in the fields cannot be saved; the message is for the operator.
class InvalidSettings : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the model needs from the window it sits behind.
class ControllerView {
 public:
  virtual ~ControllerView() = default;
  virtual void show_status(const std::string& text) = 0;
  // A modal error dialog owned by the window.
  virtual void show_error(const std::string& title, const std::string& message) = 0;
  // Runs `task` once, `delay_seconds` from now, on the window's event thread.
  virtual void schedule(double delay_seconds, std::function<void()> task) = 0;
};

class ControllerModel {
 public:
  // Takes the initial values from controller.json in `state_dir`: the server
  // (else DEFAULT_SERVER), the device name (else $COMPUTERNAME, else
  // DEFAULT_NAME) and the registration code (else empty). A `server` given
  // (the installed program's entries pass the control plane's address, for
  // which the window has no field) takes the place of the saved one and is
  // saved with the next save. The status starts as "已停止"; the window
  // starts watching it when it opens.
  ControllerModel(std::filesystem::path state_dir, ControllerView& view,
                  const std::optional<std::string>& server = std::nullopt);
  ControllerModel(const ControllerModel&) = delete;
  ControllerModel& operator=(const ControllerModel&) = delete;

  const std::filesystem::path& state_dir() const { return state_dir_; }
  const std::string& server() const { return server_; }
  const std::string& device_name() const { return device_name_; }
  const std::string& registration_code() const { return registration_code_; }
  const std::string& status() const { return status_; }
  void set_device_name(std::string name) { device_name_ = std::move(name); }
  void set_registration_code(std::string code) { registration_code_ = std::move(code); }

  // The settings the fields stand for, trimmed; a blank server becomes
  // DEFAULT_SERVER. Throws InvalidSettings for a blank device name.
  ControllerSettings values() const;

  // "保存设置": writes controller.json and shows "设置已保存". Invalid
  // settings, and a write that fails, show the error dialog instead (the
  // status keeps its text). Either way yields nothing.
  std::optional<ControllerSettings> save();
  // "开启": saves; kills a running supervisor's tree; forgets an earlier
  // run's failed worker start; starts a new supervisor with the saved
  // settings; reads the status again after START_REFRESH_DELAY_SECONDS.
  void start();
  // "停止": kills a running supervisor's tree; forgets an earlier run's
  // failed worker start; shows "已停止".
  void stop();
  // Shows the agent's state: a failed worker start first, then a running
  // supervisor, else stopped.
  void refresh_status();
  // Refreshes the status now and every STATUS_REFRESH_SECONDS for as long
  // as the model lives.
  void watch_status();

 private:
  void set_status(std::string text);
  // Runs `task` later on the window's thread unless the model is gone by then.
  void schedule(double delay_seconds, std::function<void()> task);
  // A failure the action cannot go on from: noted on standard error, and the
  // window stays usable.
  void note_failure(const char* action, const std::exception& e);

  std::filesystem::path state_dir_;
  ControllerView& view_;
  std::string server_;
  std::string device_name_;
  std::string registration_code_;
  std::string status_ = STATUS_STOPPED;
  // Expires with the model; scheduled tasks check it first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace agent_control
