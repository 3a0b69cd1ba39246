// No native form here: the controller window comes from its toolkit module.
#include <stdexcept>

#include "platform/form_window.h"

namespace platform {

bool native_forms_available() { return false; }

std::unique_ptr<FormWindow> open_form_window(const FormSpec&, FormEvents&) {
  throw std::runtime_error("this system has no native form window; the window module draws it");
}

}  // namespace platform
