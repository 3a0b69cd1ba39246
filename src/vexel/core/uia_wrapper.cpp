#include "vexel/core/uia_wrapper.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/text.h"
#include "vexel/core/errors.h"
#include "vexel/settings.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.uia_wrapper"); }

constexpr double kFindAllDefaultTimeout = 5.0;

uia::Conditions conditions_for(const ControlQuery& query) {
  uia::Conditions conditions;
  if (!query.control_type.empty()) conditions.control_type = uia::control_type_from_name(query.control_type);
  if (!query.name.empty()) conditions.name = query.name;
  if (!query.class_name.empty()) conditions.class_name = query.class_name;
  if (!query.automation_id.empty()) conditions.automation_id = query.automation_id;
  return conditions;
}

}  // namespace

UIAWrapper::UIAWrapper(platform::WindowHandle hwnd) { bind(hwnd); }

void UIAWrapper::bind(platform::WindowHandle hwnd) {
  uia::Element element = uia::from_handle(hwnd);
  if (element.empty()) {
    throw ControlNotFoundError("无法从句柄 " + std::to_string(hwnd) + " 获取 UIAutomation 控件");
  }
  root_ = std::move(element);
  std::string name;
  try {
    name = root_.name();
  } catch (const std::exception&) {
    // The name only decorates the log line.
  }
  logger().debug("已绑定窗口: " + name);
}

uia::Element UIAWrapper::search(const ControlQuery& query, double default_timeout) const {
  if (root_.empty()) return {};
  uia::Locator locator(root_, conditions_for(query), UIA_SEARCH_DEPTH);
  return locator.find(query.timeout > 0 ? query.timeout : default_timeout);
}

uia::Element UIAWrapper::find_control(const ControlQuery& query) const {
  uia::Element found = search(query, SEARCH_TIMEOUT);
  if (found) return found;
  const std::string type = query.control_type.empty() ? "Control" : query.control_type;
  throw ControlNotFoundError("控件未找到: type=" + type + ", name=" + query.name +
                             ", class=" + query.class_name + ", id=" + query.automation_id);
}

std::vector<uia::Element> UIAWrapper::find_all_controls(const ControlQuery& query) const {
  uia::Element found = search(query, kFindAllDefaultTimeout);
  if (!found) return {};
  try {
    return found.children();
  } catch (const uia::ElementNotAvailable&) {
    return {};
  }
}

bool UIAWrapper::click(const uia::Element& element) const {
  try {
    // Read before the click: a click may close what it clicked.
    const std::string name = element.name();
    element.click(true);
    logger().debug("已点击控件: " + name);
    return true;
  } catch (const std::exception& e) {
    logger().error(std::string("点击控件失败: ") + e.what());
    return false;
  }
}

bool UIAWrapper::send_keys(const uia::Element& element, std::string_view text) const {
  try {
    element.send_keys(text);
    logger().debug("已发送按键到控件: " + text::cut(text, 20) + "...");
    return true;
  } catch (const std::exception& e) {
    logger().error(std::string("发送按键失败: ") + e.what());
    return false;
  }
}

int count_uia_nodes(const uia::Element& root) {
  try {
    // One request; what it lists below the cap is the count.
    const auto entries = root.read_subtree(0, UIA_NODE_COUNT_DEPTH, true);
    return std::min(static_cast<int>(entries.size()), UIA_NODE_COUNT_CAP);
  } catch (const uia::ElementNotAvailable&) {
    return 1;
  } catch (const std::exception&) {
    // A busy client: count element by element, each failure ending a branch.
  }
  std::vector<std::pair<uia::Element, int>> stack{{root, 0}};
  int count = 0;
  while (!stack.empty()) {
    auto [element, depth] = std::move(stack.back());
    stack.pop_back();
    if (++count >= UIA_NODE_COUNT_CAP) return count;
    if (depth >= UIA_NODE_COUNT_DEPTH) continue;
    std::vector<uia::Element> children;
    try {
      children = element.children();
    } catch (const std::exception&) {
      continue;  // counts alone
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth + 1});
  }
  return count;
}

}  // namespace vexel
