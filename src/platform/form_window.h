#pragma once
// A small fixed-size window drawn with the system's own controls: labelled
// entries, lines of text, a status line and a row of buttons. Where the
// system's controls are the toolkit (Windows), window mode draws its window
// with it; elsewhere the window comes from a toolkit module and
// `native_forms_available()` says false.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FormEntry {
  std::string label;
  std::string text;
  // Every character shows as `FormLayout::mask`.
  bool masked = false;
};

// Pixels at 96 dots per inch; the window scales them to the screen's.
struct FormLayout {
  int margin = 16;
  int entry_row_padding = 4;     // above and below each entry row
  int note_top_padding = 8;      // above the first note line
  int status_padding = 4;        // above and below the status line
  int buttons_top_padding = 6;   // above the button row
  int button_gap = 6;            // between neighbouring buttons
  int label_to_entry_gap = 8;
  int entry_width_chars = 42;
  char mask = '*';
};

struct FormSpec {
  std::string title;
  std::vector<FormEntry> entries;    // one row each: label, entry
  std::vector<std::string> notes;    // lines across both columns, below the entries
  std::string status;                // the status line, below the notes
  std::vector<std::string> buttons;  // one row, left to right
  FormLayout layout;
};

// What the window tells its owner, on the window's thread.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void entry_changed(std::size_t entry, const std::string& text) = 0;
  virtual void button_pressed(std::size_t button) = 0;
  // The title bar's close button.
  virtual void close_requested() = 0;
};

class FormWindow {
 public:
  virtual ~FormWindow() = default;
  // Replaces the status line and paints it at once, so that it is seen
  // while a long action holds the window's thread.
  virtual void set_status(const std::string& text) = 0;
  // A modal error dialog owned by the window.
  virtual void show_error(const std::string& title, const std::string& message) = 0;
  // Runs `task` once, `delay_seconds` from now, on the window's thread.
  virtual void schedule(double delay_seconds, std::function<void()> task) = 0;
  // Restores the window when minimised and puts it in front.
  virtual void bring_to_front() = 0;
  // Closes the window; `run` then returns.
  virtual void close() = 0;
  // Shows the window and handles its events until it is closed.
  virtual void run() = 0;
};

// Control ids of a form's controls, so that other programs (tests,
// accessibility tools) can tell them apart: entry i's label and entry, note
// line i, the status line, button i.
namespace form_ids {
inline constexpr int LABEL = 100;
inline constexpr int ENTRY = 200;
inline constexpr int NOTE = 300;
inline constexpr int STATUS = 400;
inline constexpr int BUTTON = 500;
}  // namespace form_ids

bool native_forms_available();

// Builds the window (not yet shown). Throws std::runtime_error when none can
// be made here.
std::unique_ptr<FormWindow> open_form_window(const FormSpec& spec, FormEvents& events);

}  // namespace platform
