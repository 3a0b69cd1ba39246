#include "agent_control/gui/run_gui.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <iostream>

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
  // The toolkit's own messages go to standard error: its default would put
  // them in a dialog, which cannot be shown when the toolkit failed to start
  // (no display), and the program would abort instead of saying so.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  char program[] = "kesu-agent";
  char* argv[] = {program, nullptr};
  int argc = 1;
  // The loop ends when the window is closed.
  const int status = wxEntry(argc, argv);
  if (status < 0) {
    std::cerr << "kesu-agent: the controller window cannot be shown" << std::endl;
    return 1;
  }
  return status;
}

}  // namespace agent_control
