#pragma once
// The UI Automation root of one window and the searches and input the pages
// run below it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_types.h"
#include "platform/uia.h"

namespace vexel {

// What to look for below the root. Empty texts are not tested; the control
// type is named without its "Control" suffix ("Button", "Edit", ...), and
// an empty or unknown one matches any type. A timeout of 0 means the
// search's default limit.
struct ControlQuery {
  std::string control_type;
  std::string name;
  std::string class_name;
  std::string automation_id;
  double timeout = 0;
};

// Searches reach this far below the root.
inline constexpr int UIA_SEARCH_DEPTH = 10;
// A healthy tree has at least this many nodes; counting stops at the cap.
inline constexpr int _MIN_UIA_TREE_NODES = 5;
inline constexpr int UIA_NODE_COUNT_CAP = 20;
inline constexpr int UIA_NODE_COUNT_DEPTH = 4;

class UIAWrapper {
 public:
  UIAWrapper() = default;
  // Binds at once.
  explicit UIAWrapper(platform::WindowHandle hwnd);

  // Takes the window's element as root. Throws ControlNotFoundError
  // "无法从句柄 {hwnd} 获取 UIAutomation 控件" when it has none.
  void bind(platform::WindowHandle hwnd);
  const uia::Element& root() const { return root_; }

  // The first match within UIA_SEARCH_DEPTH, waiting up to the query's
  // timeout (SEARCH_TIMEOUT when 0). Throws ControlNotFoundError
  // "控件未找到: type=..., name=..., class=..., id=...".
  uia::Element find_control(const ControlQuery& query) const;
  // The children of the first match (waiting up to the timeout, 5 s when
  // 0); empty when nothing matches.
  std::vector<uia::Element> find_all_controls(const ControlQuery& query) const;

  // Clicks the element's centre with a visible cursor move; false (and an
  // ERROR line) when that fails.
  bool click(const uia::Element& element) const;
  // Types the key sequence into the element; false (and an ERROR line)
  // when that fails.
  bool send_keys(const uia::Element& element, std::string_view text) const;

 private:
  uia::Element search(const ControlQuery& query, double default_timeout) const;
  uia::Element root_;
};

// Nodes of the tree from `root` (depth 0), children taken only above
// UIA_NODE_COUNT_DEPTH, stopping at UIA_NODE_COUNT_CAP: between 1 and 20.
int count_uia_nodes(const uia::Element& root);

}  // namespace vexel
