#pragma once
// Driving wxWidgets windows from a test: running the event loop, finding
// controls, pressing buttons, catching modal dialogs, saving what the screen
// shows.
#include <wx/modalhook.h>
#include <wx/window.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gui_test {

// Dispatches pending events and idle work (deferred window deletion
// included) until `done` holds or `seconds` of real time have passed.
bool run_events_until(const std::function<bool()>& done, double seconds = 5);
// Dispatches what is pending now.
void run_pending_events();

// The descendant named `name` (the test fails by the exception when there
// is none).
template <typename Control>
Control* control(wxWindow& root, const std::string& name) {
  auto* found = dynamic_cast<Control*>(root.FindWindow(wxString::FromUTF8(name)));
  if (!found) throw std::runtime_error("no control named " + name);
  return found;
}

std::string text_of(const wxWindow& window);
// A click as the toolkit delivers it: a button event from the button.
void press(wxWindow& button);

// Answers every modal dialog with OK instead of showing it, and remembers it.
class DialogCatcher : public wxModalDialogHook {
 public:
  struct Dialog {
    std::string title;
    std::string message;
    wxWindow* parent = nullptr;
  };
  DialogCatcher() { Register(); }
  std::vector<Dialog> seen;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

// What the screen shows inside the window's outer rectangle, as a PNG.
// Returns false when the screen cannot be read.
bool save_screenshot(wxWindow& window, const std::filesystem::path& png);
// The same for a rectangle of the screen (another program's window).
bool save_screen_area(const wxRect& area, const std::filesystem::path& png);

// The character a GTK password entry shows for each typed one; absent when
// the entry is not a GTK entry.
std::optional<char32_t> mask_character(wxWindow& entry);

// Folder for files a test run leaves behind to look at.
std::filesystem::path artifact_dir();

}  // namespace gui_test
