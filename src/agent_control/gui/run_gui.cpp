#include "agent_control/gui/run_gui.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <iostream>

#include "agent_control/gui/controller_frame.h"

namespace agent_control {
namespace {

constexpr int RAISE_CHECK_MILLISECONDS = static_cast<int>(layout::RAISE_CHECK_SECONDS * 1000);

class ControllerApp : public wxApp {
 public:
  ControllerApp(std::filesystem::path state_dir, std::function<bool()> raise_requested,
                std::optional<std::string> server)
      : state_dir_(std::move(state_dir)), raise_requested_(std::move(raise_requested)), server_(std::move(server)) {}

  // The command line belongs to kesu-agent's own parser, so the toolkit's
  // default handling of it is skipped.
  bool OnInit() override {
    auto* frame = new ControllerFrame(state_dir_, server_);
    frame->Show();
    if (raise_requested_) {
      raise_check_.Bind(wxEVT_TIMER, [this, frame](wxTimerEvent&) {
        if (raise_requested_()) frame->bring_to_front();
      });
      raise_check_.Start(RAISE_CHECK_MILLISECONDS);
      // The frame goes first when it closes; nothing is left to raise.
      frame->Bind(wxEVT_DESTROY, [this, frame](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) raise_check_.Stop();
        event.Skip();
      });
    }
    return true;
  }

 private:
  std::filesystem::path state_dir_;
  std::function<bool()> raise_requested_;
  std::optional<std::string> server_;
  wxTimer raise_check_;
};

}  // namespace

int run_gui(const std::filesystem::path& state_dir, std::function<bool()> raise_requested,
            std::optional<std::string> server) {
  wxApp::SetInstance(new ControllerApp(state_dir, std::move(raise_requested), std::move(server)));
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
