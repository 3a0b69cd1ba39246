#include "gui_driver.h"

#include "x11_windows.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
  return save_screen_area(window.GetScreenRect(), png);
}

bool save_screen_area(const wxRect& area, const std::filesystem::path& png) {
  // Read from the X server itself: what is on the screen, not what the
  // toolkit believes it drew.
  const auto rgb = read_screen(area.x, area.y, area.width, area.height);
  if (!rgb) return false;
  wxImage image(area.width, area.height, false);
  std::copy(rgb->begin(), rgb->end(), image.GetData());
  std::filesystem::create_directories(png.parent_path());
  return image.SaveFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG);
}

std::optional<char32_t> mask_character(wxWindow& entry) {
  // GTK is loaded with the toolkit; its headers are not needed for one call.
  using TypeFunction = unsigned long (*)();
  using IsA = int (*)(void*, unsigned long);
  using GetInvisibleChar = std::uint32_t (*)(void*);
  const auto entry_type = reinterpret_cast<TypeFunction>(::dlsym(RTLD_DEFAULT, "gtk_entry_get_type"));
  const auto is_a = reinterpret_cast<IsA>(::dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  const auto invisible_char =
      reinterpret_cast<GetInvisibleChar>(::dlsym(RTLD_DEFAULT, "gtk_entry_get_invisible_char"));
  void* native = entry.GetHandle();
  if (!entry_type || !is_a || !invisible_char || !native || !is_a(native, entry_type())) return std::nullopt;
  return static_cast<char32_t>(invisible_char(native));
}

std::filesystem::path artifact_dir() {
  const char* given = std::getenv("KESU_ARTIFACT_DIR");
  return given && *given ? std::filesystem::path(given) : std::filesystem::current_path() / "artifacts";
}

}  // namespace gui_test
