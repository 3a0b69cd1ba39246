#pragma once
// The controller window: device name, registration code, version, status and
// the four buttons, drawn with wxWidgets over ControllerModel.
#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_control/controller_layout.h"
#include "agent_control/controller_model.h"

class wxStaticText;
class wxTextCtrl;

namespace agent_control {

using layout::WINDOW_TITLE;

// Names of the window's controls (wxWindow::GetName), so that they can be
// found through the toolkit.
namespace control_names {
inline constexpr const char* DEVICE_NAME_LABEL = "device_name_label";
inline constexpr const char* DEVICE_NAME = "device_name";
inline constexpr const char* REGISTRATION_CODE_LABEL = "registration_code_label";
inline constexpr const char* REGISTRATION_CODE = "registration_code";
inline constexpr const char* VERSION = "version";
inline constexpr const char* STATUS = "status";
inline constexpr const char* SAVE = "save";
inline constexpr const char* START = "start";
inline constexpr const char* STOP = "stop";
inline constexpr const char* EXIT = "exit";
}  // namespace control_names

class ControllerFrame : public wxFrame, private ControllerView {
 public:
  // Builds the window for the state directory and watches the agent's
  // status while it is open; the caller shows it. A `server` given takes
  // the place of the saved one.
  explicit ControllerFrame(const std::filesystem::path& state_dir, const std::optional<std::string>& server = {});
  ~ControllerFrame() override;

  // Shows the window in front of the others, restored when minimised (a
  // second start of window mode asks for this).
  void bring_to_front();

 private:
  class DelayedTask;

  void build_layout();
  void bind_events();

  void show_status(const std::string& text) override;
  void show_error(const std::string& title, const std::string& message) override;
  void schedule(double delay_seconds, std::function<void()> task) override;

  ControllerModel model_;
  wxTextCtrl* name_entry_ = nullptr;
  wxTextCtrl* code_entry_ = nullptr;
  wxStaticText* status_line_ = nullptr;
  std::vector<std::unique_ptr<DelayedTask>> pending_;
};

}  // namespace agent_control
