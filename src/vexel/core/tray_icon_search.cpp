#include "vexel/core/tray_icon_search.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.tray_icon_search"); }

// The tray pane lies within three levels of the desktop, the taskbar's
// window being the first of them.
constexpr int kTrayPaneDepthBelowTaskbar = 2;
constexpr int kTraySubtreeDepth = 6;
constexpr const char* kExpandAction = "点击托盘展开按钮";
constexpr const char* kTaskbarClass = "Shell_TrayWnd";
constexpr const char* kOverflowClass = "NotifyIconOverflowWindow";
// What the icon and expand-button tests read of a container's children.
constexpr uia::Properties kTestedProperties = uia::kName | uia::kClassName | uia::kControlType;

// Properties read for the tests count as "" when they cannot be read.
template <typename Read>
std::string read_or_empty(Read read) {
  try {
    return read();
  } catch (const std::exception&) {
    return "";
  }
}

std::string name_of(const uia::Element& e) { return read_or_empty([&] { return e.name(); }); }
std::string class_of(const uia::Element& e) { return read_or_empty([&] { return e.class_name(); }); }
std::string type_of(const uia::Element& e) { return read_or_empty([&] { return e.control_type_name(); }); }

template <std::size_t N>
bool contains_any(const std::string& haystack, const std::array<std::string_view, N>& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view needle) { return text::contains(haystack, needle); });
}

uia::Element first_child_where(const uia::Element& parent, bool (*test)(const uia::Element&)) {
  for (const uia::Element& child : parent.children(kTestedProperties)) {
    if (test(child)) return child.live();
  }
  return {};
}

uia::Element look_in_container(const uia::Element& container) {
  try {
    for (const uia::Element& child : container.children(kTestedProperties)) {
      const bool toolbar =
          class_of(child) == "ToolbarWindow32" || type_of(child) == uia::control_type_name(uia::ControlType::ToolBar);
      if (toolbar) {
        if (uia::Element icon = first_child_where(child, is_tray_icon)) return icon;
      } else if (is_tray_icon(child)) {
        return child.live();
      }
    }
  } catch (const std::exception&) {
    // Fall back to walking the subtree.
  }
  uia::Element found;
  try {
    container.walk(kTraySubtreeDepth, true, [&](const uia::Element& element, int) {
      if (!is_tray_icon(element)) return true;
      found = element;
      return false;
    });
  } catch (const std::exception& e) {
    logger().debug(std::string("遍历托盘控件树失败: ") + e.what());
    return {};
  }
  return found;
}

// The element of Explorer's top-level window of this class while it is on
// the desktop (visible), as the desktop's children show it; empty otherwise.
// Found by its handle: the desktop's tree holds every program's windows.
uia::Element shell_window(const char* class_name) {
  auto& desktop = platform::desktop();
  const platform::WindowHandle window = desktop.find_window(std::string(class_name), std::nullopt);
  if (window == 0 || !desktop.is_window_visible(window)) return {};
  return uia::from_handle(window);
}

uia::Element within_search_limit(const std::function<uia::Element()>& find) {
  return uia::poll_for(_TRAY_SEARCH_TIMEOUT_SECONDS, uia::Locator::kSearchInterval, find);
}

uia::Element tray_pane() {
  return within_search_limit([] {
    const uia::Element taskbar = shell_window(kTaskbarClass);
    if (!taskbar) return uia::Element();
    uia::Conditions conditions;
    conditions.control_type = uia::ControlType::Pane;
    conditions.class_name = "TrayNotifyWnd";
    return uia::Locator(taskbar, conditions, kTrayPaneDepthBelowTaskbar, uia::Locator::Reading::LevelByLevel)
        .search_once();
  });
}

// A Pane, else a Window, each with its own existence limit.
uia::Element overflow_window() {
  for (const uia::ControlType type : {uia::ControlType::Pane, uia::ControlType::Window}) {
    uia::Element found = within_search_limit([type] {
      const uia::Element window = shell_window(kOverflowClass);
      return window && window.control_type() == type ? window : uia::Element();
    });
    if (found) return found;
  }
  return {};
}

}  // namespace

bool is_tray_icon(const uia::Element& element) {
  const std::string label = text::trim(name_of(element) + " " + class_of(element));
  return !label.empty() && contains_any(label, _TRAY_ICON_KEYWORDS);
}

bool is_tray_expand_button(const uia::Element& element) {
  const std::string name = name_of(element);
  const std::string cls = class_of(element);
  const std::string label = text::trim(name + " " + cls + " " + type_of(element));
  if (label.empty()) return false;
  if (contains_any(label, _TRAY_EXPAND_KEYWORDS)) return true;
  return (cls == "Button" || cls == "Chevron" || cls == "TrayChevron") && text::contains(name, "通知");
}

bool click_tray_element(const uia::Element& element, std::string_view action) {
  try {
    element.click(true);
    logger().debug(std::string(action) + "成功");
    return true;
  } catch (const std::exception& e) {
    logger().debug(std::string(action) + "失败: " + e.what());
    return false;
  }
}

uia::Element find_wechat_tray_icon() {
  auto& clock = platform::clock();
  if (uia::Element pane = tray_pane()) {
    if (uia::Element icon = look_in_container(pane)) return icon;
    uia::Element expand;
    try {
      expand = first_child_where(pane, is_tray_expand_button);
    } catch (const std::exception&) {
      // The pane went away: no expand button to try.
    }
    if (expand && click_tray_element(expand, kExpandAction)) {
      const double deadline = clock.monotonic() + _TRAY_OVERFLOW_WAIT_SECONDS;
      while (true) {
        if (uia::Element overflow = overflow_window()) {
          if (uia::Element icon = look_in_container(overflow)) return icon;
        }
        if (clock.monotonic() >= deadline) break;
        clock.sleep(TRAY_POLL_STEP_SECONDS);
      }
    }
  }
  if (uia::Element overflow = overflow_window()) return look_in_container(overflow);
  return {};
}

}  // namespace vexel
