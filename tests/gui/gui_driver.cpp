#include "gui_driver.h"

#include "x11_windows.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace gui_test {

void run_pending_events() {
  run_events_until([] { return false; }, 0);
}

bool run_events_until(const std::function<bool()>& done, double seconds) {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  std::unique_ptr<wxGUIEventLoop> own_loop;
  std::unique_ptr<wxEventLoopActivator> activation;
  if (!loop) {
    own_loop = std::make_unique<wxGUIEventLoop>();
    activation = std::make_unique<wxEventLoopActivator>(own_loop.get());
    loop = own_loop.get();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    while (loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->ProcessIdle()) {
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    loop->DispatchTimeout(10);
  }
}

std::string text_of(const wxWindow& window) { return window.GetLabel().utf8_string(); }

void press(wxWindow& button) {
  wxCommandEvent click(wxEVT_BUTTON, button.GetId());
  click.SetEventObject(&button);
  button.GetEventHandler()->ProcessEvent(click);
}

int DialogCatcher::Enter(wxDialog* dialog) {
  Dialog record{dialog->GetTitle().utf8_string(), "", dialog->GetParent()};
  if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog)) record.message = message->GetMessage().utf8_string();
  seen.push_back(record);
  return wxID_OK;
}

bool save_screenshot(wxWindow& window, const std::filesystem::path& png) {
  // Read from the X server itself: what is on the screen, not what the
  // toolkit believes it drew.
  const wxRect area = window.GetScreenRect();
  const auto rgb = read_screen(area.x, area.y, area.width, area.height);
  if (!rgb) return false;
  wxImage image(area.width, area.height, false);
  std::copy(rgb->begin(), rgb->end(), image.GetData());
  std::filesystem::create_directories(png.parent_path());
  return image.SaveFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG);
}

std::filesystem::path artifact_dir() {
  const char* given = std::getenv("KESU_ARTIFACT_DIR");
  return given && *given ? std::filesystem::path(given) : std::filesystem::current_path() / "artifacts";
}

}  // namespace gui_test
