#include "agent_control/gui/controller_frame.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

#include "agent_control/constants.h"
#include "platform/entry_mask.h"

namespace agent_control {
namespace {

using namespace layout;

wxString from_utf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string to_utf8(const wxString& text) { return text.utf8_string(); }

}  // namespace

// A task run once by a one-shot timer on the event thread.
class ControllerFrame::DelayedTask : public wxTimer {
 public:
  explicit DelayedTask(std::function<void()> task) : task_(std::move(task)) {}
  void Notify() override {
    task_();
    done_ = true;
  }
  bool done() const { return done_; }

 private:
  std::function<void()> task_;
  bool done_ = false;
};

ControllerFrame::ControllerFrame(const std::filesystem::path& state_dir, const std::optional<std::string>& server)
    : wxFrame(nullptr, wxID_ANY, from_utf8(WINDOW_TITLE), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)),
      model_(state_dir, *this, server) {
  build_layout();
  bind_events();
  model_.watch_status();
}

ControllerFrame::~ControllerFrame() = default;

void ControllerFrame::build_layout() {
  namespace names = control_names;
  auto* panel = new wxPanel(this);
  auto* grid = new wxGridBagSizer(0, LABEL_TO_ENTRY_GAP);

  auto label = [&](const char* text, const char* name, long style = 0) {
    return new wxStaticText(panel, wxID_ANY, from_utf8(text), wxDefaultPosition, wxDefaultSize, style, name);
  };
  auto entry = [&](const std::string& value, long style, const char* name) {
    auto* control = new wxTextCtrl(panel, wxID_ANY, from_utf8(value), wxDefaultPosition, wxDefaultSize, style,
                                   wxDefaultValidator, name);
    const wxSize text = control->GetTextExtent(wxString('0', ENTRY_WIDTH_CHARS));
    control->SetInitialSize(wxSize(control->GetSizeFromTextSize(text.x).x, -1));
    return control;
  };

  const int field_row = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM;
  grid->Add(label(DEVICE_NAME_LABEL, names::DEVICE_NAME_LABEL), wxGBPosition(0, 0), wxDefaultSpan, field_row,
            FIELD_ROW_PADDING);
  name_entry_ = entry(model_.device_name(), 0, names::DEVICE_NAME);
  grid->Add(name_entry_, wxGBPosition(0, 1), wxDefaultSpan, field_row, FIELD_ROW_PADDING);

  grid->Add(label(REGISTRATION_CODE_LABEL, names::REGISTRATION_CODE_LABEL), wxGBPosition(1, 0), wxDefaultSpan,
            field_row, FIELD_ROW_PADDING);
  code_entry_ = entry(model_.registration_code(), wxTE_PASSWORD, names::REGISTRATION_CODE);
  // Each character of the code shows as "*", not the toolkit's dot.
  platform::use_mask_character(code_entry_->GetHandle(), MASK_CHARACTER);
  grid->Add(code_entry_, wxGBPosition(1, 1), wxDefaultSpan, field_row, FIELD_ROW_PADDING);

  const std::string version = version_label();
  grid->Add(label(version.c_str(), names::VERSION), wxGBPosition(2, 0), wxGBSpan(1, 2), wxALIGN_LEFT | wxTOP,
            VERSION_TOP_PADDING);

  // The window keeps its size, so a long failure message is cut with an
  // ellipsis on the line and shown whole in the tooltip.
  status_line_ = label(STATUS_STOPPED, names::STATUS, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  grid->Add(status_line_, wxGBPosition(3, 0), wxGBSpan(1, 2), wxEXPAND | wxTOP | wxBOTTOM, STATUS_PADDING);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<const char*, const char*> labelled_buttons[] = {{BUTTON_LABELS[SAVE], names::SAVE},
                                                                  {BUTTON_LABELS[START], names::START},
                                                                  {BUTTON_LABELS[STOP], names::STOP},
                                                                  {BUTTON_LABELS[EXIT], names::EXIT}};
  for (const auto& [text, name] : labelled_buttons) {
    auto* button = new wxButton(panel, wxID_ANY, from_utf8(text), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, name);
    buttons->Add(button, 0, buttons->IsEmpty() ? 0 : wxLEFT, BUTTON_GAP);
  }
  grid->Add(buttons, wxGBPosition(4, 0), wxGBSpan(1, 2), wxALIGN_LEFT | wxTOP, BUTTON_ROW_TOP_PADDING);

  auto* margin = new wxBoxSizer(wxVERTICAL);
  margin->Add(grid, 1, wxEXPAND | wxALL, OUTER_MARGIN);
  panel->SetSizer(margin);

  auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
  frame_sizer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(frame_sizer);
  // Fixed size: the operator cannot resize it either way.
  SetSizeHints(GetSize(), GetSize());
}

void ControllerFrame::bind_events() {
  namespace names = control_names;
  name_entry_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { model_.set_device_name(to_utf8(name_entry_->GetValue())); });
  code_entry_->Bind(wxEVT_TEXT,
                    [this](wxCommandEvent&) { model_.set_registration_code(to_utf8(code_entry_->GetValue())); });
  auto on_press = [this](const char* name, std::function<void()> action) {
    FindWindow(name)->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
  };
  on_press(names::SAVE, [this] { model_.save(); });
  on_press(names::START, [this] { model_.start(); });
  on_press(names::STOP, [this] { model_.stop(); });
  on_press(names::EXIT, [this] { Close(); });
  // The title bar's close button is "退出": the window goes, the agent stays.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

void ControllerFrame::bring_to_front() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
}

void ControllerFrame::show_status(const std::string& text) {
  const wxString label = from_utf8(text);
  // The status is read every two seconds; an unchanged line is left alone.
  if (label == status_line_->GetLabelText()) return;
  status_line_->SetLabelText(label);
  status_line_->SetToolTip(label);
  // The system commands of start and stop block the event thread; paint the
  // line now so that "restarting" is seen while they run.
  status_line_->Refresh();
  status_line_->Update();
}

void ControllerFrame::show_error(const std::string& title, const std::string& message) {
  wxMessageDialog dialog(this, from_utf8(message), from_utf8(title), wxOK | wxICON_ERROR | wxCENTRE);
  dialog.ShowModal();
}

void ControllerFrame::schedule(double delay_seconds, std::function<void()> task) {
  std::erase_if(pending_, [](const auto& pending) { return pending->done(); });
  pending_.push_back(std::make_unique<DelayedTask>(std::move(task)));
  pending_.back()->StartOnce(static_cast<int>(std::lround(delay_seconds * 1000)));
}

}  // namespace agent_control
