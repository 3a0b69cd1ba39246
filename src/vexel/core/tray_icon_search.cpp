#include "vexel/core/tray_icon_search.h"

#include <algorithm>
#include <exception>
#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.tray_icon_search"); }

constexpr int kTrayPaneDepth = 3;
constexpr int kOverflowDepth = 1;
constexpr int kTraySubtreeDepth = 6;
constexpr const char* kExpandAction = "点击托盘展开按钮";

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
  for (const uia::Element& child : parent.children()) {
    if (test(child)) return child;
  }
  return {};
}

uia::Element look_in_container(const uia::Element& container) {
  try {
    for (const uia::Element& child : container.children()) {
      const bool toolbar =
          class_of(child) == "ToolbarWindow32" || type_of(child) == uia::control_type_name(uia::ControlType::ToolBar);
      if (toolbar) {
        if (uia::Element icon = first_child_where(child, is_tray_icon)) return icon;
      } else if (is_tray_icon(child)) {
        return child;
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

uia::Element find_below_desktop(uia::ControlType type, const char* class_name, int depth) {
  uia::Conditions conditions;
  conditions.control_type = type;
  conditions.class_name = class_name;
  uia::Locator locator(uia::desktop_root(), conditions, depth);
  return locator.find(_TRAY_SEARCH_TIMEOUT_SECONDS);
}

uia::Element overflow_window() {
  if (uia::Element pane = find_below_desktop(uia::ControlType::Pane, "NotifyIconOverflowWindow", kOverflowDepth)) {
    return pane;
  }
  return find_below_desktop(uia::ControlType::Window, "NotifyIconOverflowWindow", kOverflowDepth);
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
  if (uia::Element pane = find_below_desktop(uia::ControlType::Pane, "TrayNotifyWnd", kTrayPaneDepth)) {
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
