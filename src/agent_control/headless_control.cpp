#include "agent_control/headless_control.h"

#include <iostream>

#include "agent_control/controller_model.h"
#include "agent_control/state_files.h"
#include "agent_control/supervisor_control.h"

namespace agent_control {
namespace {

// Says on the console what the window would show; nothing is shown later,
// since the process ends once the action is done.
class ConsoleView : public ControllerView {
 public:
  void show_status(const std::string& text) override { std::cout << "kesu-agent: " << text << std::endl; }
  void show_error(const std::string& title, const std::string& message) override {
    failed = true;
    std::cerr << "kesu-agent: " << title << ": " << message << std::endl;
  }
  void schedule(double, std::function<void()>) override {}

  bool failed = false;
};

}  // namespace

int start_saved_agent(const std::filesystem::path& state_dir, const std::optional<std::string>& server) {
  if (!std::filesystem::exists(config_path(state_dir))) {
    std::cout << "kesu-agent: no settings saved yet; open the window to enter the device name and code" << std::endl;
    return 0;
  }
  ConsoleView view;
  ControllerModel model(state_dir, view, server);
  model.start();
  if (view.failed) return 1;
  return model.status() == STATUS_SAVED || model.status() == STATUS_RESTARTING ? 0 : 1;
}

int stop_agent(const std::filesystem::path& state_dir) {
  ConsoleView view;
  ControllerModel model(state_dir, view);
  model.stop();
  return 0;
}

}  // namespace agent_control
