#include "agent_control/gui/run_gui.h"

#include <wx/app.h>
#include <wx/init.h>

#include "agent_control/gui/controller_frame.h"

namespace agent_control {
namespace {

class ControllerApp : public wxApp {
 public:
  explicit ControllerApp(std::filesystem::path state_dir) : state_dir_(std::move(state_dir)) {}

  // The command line belongs to kesu-agent's own parser, so the toolkit's
  // default handling of it is skipped.
  bool OnInit() override {
    auto* frame = new ControllerFrame(state_dir_);
    frame->Show();
    return true;
  }

 private:
  std::filesystem::path state_dir_;
};

}  // namespace

int run_gui(const std::filesystem::path& state_dir) {
  wxApp::SetInstance(new ControllerApp(state_dir));
  char program[] = "kesu-agent";
  char* argv[] = {program, nullptr};
  int argc = 1;
  // The loop ends when the window is closed; a toolkit that cannot start
  // (no display) has already said why.
  const int status = wxEntry(argc, argv);
  return status < 0 ? 1 : status;
}

}  // namespace agent_control
