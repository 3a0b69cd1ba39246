#include "agent_control/native_controller_window.h"

#include <iostream>

#include "agent_control/controller_layout.h"
#include "common/text.h"

namespace agent_control {
namespace {

enum Entry { DEVICE_NAME, REGISTRATION_CODE };

}  // namespace

platform::FormSpec controller_form(const ControllerModel& model) {
  using namespace layout;
  platform::FormSpec spec;
  spec.title = WINDOW_TITLE;
  spec.entries = {{DEVICE_NAME_LABEL, model.device_name(), false},
                  {REGISTRATION_CODE_LABEL, model.registration_code(), true}};
  spec.notes = {version_label()};
  spec.status = model.status();
  spec.buttons.assign(std::begin(BUTTON_LABELS), std::end(BUTTON_LABELS));
  spec.layout = {OUTER_MARGIN,       FIELD_ROW_PADDING, VERSION_TOP_PADDING, STATUS_PADDING,
                 BUTTON_ROW_TOP_PADDING, BUTTON_GAP,    LABEL_TO_ENTRY_GAP,  ENTRY_WIDTH_CHARS,
                 MASK_CHARACTER};
  return spec;
}

NativeControllerWindow::NativeControllerWindow(const std::filesystem::path& state_dir,
                                               const std::optional<std::string>& server,
                                               std::function<bool()> raise_requested, const FormOpener& open)
    : model_(state_dir, *this, server), raise_requested_(std::move(raise_requested)) {
  form_ = open(controller_form(model_), *this);
}

void NativeControllerWindow::run() {
  model_.watch_status();
  if (raise_requested_) watch_raise_requests();
  form_->run();
}

void NativeControllerWindow::watch_raise_requests() {
  if (raise_requested_()) form_->bring_to_front();
  form_->schedule(layout::RAISE_CHECK_SECONDS, [this] { watch_raise_requests(); });
}

void NativeControllerWindow::show_status(const std::string& text) { form_->set_status(text); }

void NativeControllerWindow::show_error(const std::string& title, const std::string& message) {
  form_->show_error(title, message);
}

void NativeControllerWindow::schedule(double delay_seconds, std::function<void()> task) {
  form_->schedule(delay_seconds, std::move(task));
}

void NativeControllerWindow::entry_changed(std::size_t entry, const std::string& text) {
  if (entry == DEVICE_NAME) model_.set_device_name(text);
  if (entry == REGISTRATION_CODE) model_.set_registration_code(text);
}

void NativeControllerWindow::button_pressed(std::size_t button) {
  switch (button) {
    case layout::SAVE:
      model_.save();
      break;
    case layout::START:
      model_.start();
      break;
    case layout::STOP:
      model_.stop();
      break;
    case layout::EXIT:
      form_->close();
      break;
    default:
      break;
  }
}

// The title bar's close button is "退出": the window goes, the agent stays.
void NativeControllerWindow::close_requested() { form_->close(); }

int run_native_window(const std::filesystem::path& state_dir, const std::optional<std::string>& server,
                      std::function<bool()> raise_requested) {
  try {
    NativeControllerWindow window(state_dir, server, std::move(raise_requested));
    window.run();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kesu-agent: the controller window cannot be shown: " << text::sanitize_utf8(e.what()) << std::endl;
    return 1;
  }
}

}  // namespace agent_control
