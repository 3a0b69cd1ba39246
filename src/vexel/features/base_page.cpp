/*
 * Reaches the UI Automation tree through the referenced window on each call and keeps no element
 * or wrapper of its own, so page steps built on it need that window alive and connected.
 */
#include "vexel/features/base_page.h"

#include <exception>

#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/core/window_discovery.h"
#include "vexel/settings.h"

namespace vexel {

std::shared_ptr<UIAWrapper> BasePage::uia() const { return window_.uia(); }

uia::Element BasePage::root() const { return window_.uia()->root(); }

BasePage& BasePage::wait(double seconds) {
  // A negative value takes OPERATION_INTERVAL too, just as 0 does.
  platform::clock().sleep(seconds > 0 ? seconds : OPERATION_INTERVAL);
  return *this;
}

uia::Element BasePage::find_control(const ControlQuery& query) const { return uia()->find_control(query); }

bool BasePage::_minimize_window() {
  try {
    if (!window_.is_connected()) return false;
    return minimize_window(window_.hwnd());
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vexel
