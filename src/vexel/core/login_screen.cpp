#include "vexel/core/login_screen.h"

#include <cmath>
#include <exception>
#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_input.h"
#include "platform/uia.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.login_screen"); }

constexpr double kRawPressSeconds = 0.1;

bool is_login_button(const uia::Element& element) {
  try {
    return element.control_type() == uia::ControlType::Button &&
           text::contains(element.name(), LOGIN_BUTTON_TEXT);
  } catch (const std::exception&) {
    return false;  // unreadable elements are passed over
  }
}

// The last resort: the cursor put at the centre and the button pressed by
// hand, whatever fails on the way.
void press_at_center(const uia::Element& button) {
  try {
    const platform::Rect r = button.bounding_rectangle();
    const int x = static_cast<int>(std::floor((r.left + r.right) / 2.0));
    const int y = static_cast<int>(std::floor((r.top + r.bottom) / 2.0));
    platform::desktop().set_cursor_pos(x, y);
    uia::press_left_button_for(button.process_id(), kRawPressSeconds);
  } catch (const std::exception&) {
    // Ignored: the caller waits for the main window either way.
  }
}

}  // namespace

bool click_login_button(platform::WindowHandle hwnd) {
  try {
    const uia::Element root = uia::from_handle(hwnd);
    if (root.empty()) return false;
    uia::Element button;
    root.walk(LOGIN_BUTTON_SEARCH_DEPTH, true, uia::kControlType | uia::kName,
              [&](const uia::Element& element, int depth) {
      if (!is_login_button(element)) return true;
      logger().debug("找到'进入微信'按钮，深度=" + std::to_string(depth));
      button = element.live();
      return false;
    });
    if (button.empty()) return false;

    logger().info("检测到登录界面，尝试点击'进入微信'按钮...");
    try {
      button.click(true);
    } catch (const std::exception&) {
      try {
        button.click(false);
      } catch (const std::exception&) {
        press_at_center(button);
      }
    }
    logger().info("已点击'进入微信'按钮，等待登录完成...");
    return true;
  } catch (const std::exception& e) {
    logger().debug(std::string("尝试点击登录按钮异常: ") + e.what());
    return false;
  }
}

}  // namespace vexel
