#pragma once
// The controller window drawn with the system's own controls (Windows):
// the native form of platform/form_window.h over ControllerModel, which
// does all the work; this only fills the form and forwards its events.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent_control/controller_model.h"
#include "platform/form_window.h"

namespace agent_control {

// The form the controller window is: title, the two entries, the version,
// the status line and the four buttons (controller_layout.h).
platform::FormSpec controller_form(const ControllerModel& model);

using FormOpener =
    std::function<std::unique_ptr<platform::FormWindow>(const platform::FormSpec&, platform::FormEvents&)>;

class NativeControllerWindow : private ControllerView, private platform::FormEvents {
 public:
  // A `server` given takes the place of the saved one. `raise_requested` is
  // asked a few times a second whether a later start wants the window in
  // front. Throws when no window can be made.
  NativeControllerWindow(const std::filesystem::path& state_dir, const std::optional<std::string>& server,
                         std::function<bool()> raise_requested, const FormOpener& open = platform::open_form_window);
  NativeControllerWindow(const NativeControllerWindow&) = delete;
  NativeControllerWindow& operator=(const NativeControllerWindow&) = delete;

  // Shows the window until it is closed.
  void run();
  const ControllerModel& model() const { return model_; }

 private:
  void show_status(const std::string& text) override;
  void show_error(const std::string& title, const std::string& message) override;
  void schedule(double delay_seconds, std::function<void()> task) override;
  void entry_changed(std::size_t entry, const std::string& text) override;
  void button_pressed(std::size_t button) override;
  void close_requested() override;
  void watch_raise_requests();

  ControllerModel model_;
  std::function<bool()> raise_requested_;
  std::unique_ptr<platform::FormWindow> form_;
};

// Window mode with the native window: 0 when it closes, 1 when none can be shown.
int run_native_window(const std::filesystem::path& state_dir, const std::optional<std::string>& server,
                      std::function<bool()> raise_requested);

}  // namespace agent_control
