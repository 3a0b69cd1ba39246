// The listener's windows: finding a group's separate chat window (opening
// it from the main window's chat list when needed), its message list and
// input, and reading the list.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_input.h"
#include "vexel/client.h"
#include "vexel/core/element_walk.h"
#include "vexel/core/landmarks.h"
#include "vexel/core/window_discovery.h"
#include "vexel/features/messaging/group_listener.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.features.messaging.group_listener"); }

constexpr const char* WECHAT_EXE_NAMES[] = {"wechat.exe", "weixin.exe"};
constexpr double AFTER_OPEN_CHAT_SECONDS = 0.8;
constexpr double SUBWINDOW_WAIT_SECONDS = 5.0;
constexpr double SUBWINDOW_POLL_SECONDS = 0.2;
constexpr double LIST_LOOKUP_LIMIT = 1.0;
constexpr double INPUT_LOOKUP_LIMIT = 0.3;
constexpr auto INPUT_IDS = landmarks::CHAT_INPUT.values;
// Children of a list scored when looking for the message list.
constexpr std::size_t SCORED_CHILDREN = 12;

void sleep(double seconds) { platform::clock().sleep(seconds); }

// Support reads that never fail.
std::string read_text(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const std::exception&) {
    return "";
  }
}

bool is_message_class(const std::string& class_name) {
  return std::any_of(std::begin(MESSAGE_CLASSES), std::end(MESSAGE_CLASSES),
                     [&](std::string_view c) { return class_name == c; });
}

uia::Element find_by_id(const uia::Element& root, uia::ControlType type, const std::string& automation_id,
                        double limit) {
  uia::Conditions conditions;
  conditions.control_type = type;
  conditions.automation_id = automation_id;
  uia::Locator locator(root, std::move(conditions));
  return locator.find(limit);
}

// The element of a walk with the highest positive score, then the smallest
// depth, then the first in walk order; empty when none scores or the walk
// fails.
uia::Element best_scoring(const uia::Element& start, int max_depth, bool include_self,
                          const std::function<int(const uia::Element&)>& score_of,
                          uia::Properties properties = uia::kAllProperties) {
  uia::Element best;
  int best_score = 0, best_depth = 0;
  try {
    walk_elements(start, max_depth, include_self, [&](const uia::Element& e, int depth) {
      const int score = score_of(e);
      if (score > 0 && (!best || score > best_score || (score == best_score && depth < best_depth))) {
        best = e;
        best_score = score;
        best_depth = depth;
      }
      return true;
    }, properties);
  } catch (const std::exception&) {
    return {};
  }
  return best;
}

}  // namespace

std::string _VisibleItem::key() const {
  std::string out;
  for (int part : runtime_id) out += std::to_string(part) + ".";
  out += '\x1f';
  out += class_name;
  out += '\x1f';
  out += name;
  return out;
}

// --- WeChat's top-level windows ---

std::vector<WeChatGroupListener::WindowInfo> WeChatGroupListener::_find_wechat_windows() {
  std::vector<WindowInfo> out;
  platform::Desktop& desktop = platform::desktop();
  std::vector<platform::WindowHandle> handles;
  try {
    handles = desktop.enum_windows();
  } catch (const std::exception&) {
    return out;
  }
  for (platform::WindowHandle hwnd : handles) {
    try {
      const std::string exe = executable_name(_get_process_image_name(desktop.window_process_id(hwnd)));
      const bool wechat = std::any_of(std::begin(WECHAT_EXE_NAMES), std::end(WECHAT_EXE_NAMES),
                                      [&](const char* name) { return exe == name; });
      if (!wechat || !desktop.is_window_visible(hwnd)) continue;
      out.push_back({hwnd, desktop.window_text(hwnd), desktop.class_name(hwnd)});
    } catch (const std::exception&) {
    }
  }
  return out;
}

std::optional<platform::WindowHandle> WeChatGroupListener::_find_window_by_title(const std::string& keyword,
                                                                                 platform::WindowHandle excluded) {
  // A chat's own window is titled with the chat's name. Only that title
  // binds: a title that merely contains the name is another chat's window
  // ("运维群-值班" for "运维群"), whose messages would be reported under
  // this group and which would receive its replies.
  for (const auto& window : _find_wechat_windows()) {
    if (window.hwnd != excluded && window.title == keyword) return window.hwnd;
  }
  return std::nullopt;
}

// --- The group's separate window ---

void WeChatGroupListener::_open_chat_in_main_window(const std::string& group) {
  if (!client_->chat_window().open_chat(group, std::string(TARGET_GROUP)))
    throw std::runtime_error("打开群聊失败: " + group);
  sleep(AFTER_OPEN_CHAT_SECONDS);
}

platform::WindowHandle WeChatGroupListener::_ensure_subwindow(const std::string& group, bool chat_already_open) {
  if (!client_) throw std::runtime_error("打开独立聊天窗口失败: " + group);
  const platform::WindowHandle main = client_->window().hwnd();
  if (auto found = _find_window_by_title(group, main)) return *found;
  if (!chat_already_open) _open_chat_in_main_window(group);

  const uia::Element main_root = uia::from_handle(main);
  uia::Element item = _find_session_item(main_root, group);
  if (!item && chat_already_open) {
    logger().debug("当前会话项未找到，重新搜索打开群聊: " + group);
    _open_chat_in_main_window(group);
    item = _find_session_item(main_root, group);
  }
  if (!item || !_double_click_control(item)) throw std::runtime_error("打开独立聊天窗口失败: " + group);

  const double deadline = platform::clock().monotonic() + SUBWINDOW_WAIT_SECONDS;
  while (platform::clock().monotonic() < deadline) {
    if (auto found = _find_window_by_title(group, main)) return *found;
    sleep(SUBWINDOW_POLL_SECONDS);
  }
  throw std::runtime_error("等待独立聊天窗口超时: " + group);
}

uia::Element WeChatGroupListener::_find_session_list(const uia::Element& root) {
  if (auto list = find_by_id(root, uia::ControlType::List, std::string(landmarks::SESSION_LIST.value()), LIST_LOOKUP_LIMIT)) return list;
  uia::Element found;
  try {
    walk_elements(root, 6, true, [&](const uia::Element& e, int) {
      if (e.control_type() == uia::ControlType::List &&
          (e.automation_id() == landmarks::SESSION_LIST.value() || e.name() == landmarks::SESSION_LIST_NAME.value())) {
        found = e;
        return false;
      }
      return true;
    });
  } catch (const std::exception&) {
    return {};
  }
  return found;
}

uia::Element WeChatGroupListener::_find_session_item(const uia::Element& root, const std::string& group) {
  const uia::Element list = _find_session_list(root);
  if (!list) return {};
  bool selection_shown = false;
  std::vector<uia::Element> named_rows;
  const std::string group_row_id = std::string(landmarks::SESSION_ITEM.value()) + group;
  const uia::Element best = best_scoring(
      list, 3, false,
      [&](const uia::Element& e) {
        if (e.control_type() != uia::ControlType::ListItem) return 0;
        int score = 0;
        if (text::contains(read_text([&] { return e.name(); }), group)) score += 100;
        const std::string cls = read_text([&] { return e.class_name(); });
        if (text::contains(cls, "Session") || text::contains(cls, "Conversation") || text::contains(cls, "Cell"))
          score += 30;
        if (const std::optional<bool> selected = e.cached_selection()) {
          selection_shown = true;
          if (*selected) score += 80;
        }
        if (read_text([&] { return e.automation_id(); }) == group_row_id) named_rows.push_back(e);
        return score;
      },
      uia::kAllProperties | uia::kIsSelected);
  if (selection_shown) return best;
  // Without a selection state the chat just opened does not stand out from
  // rows that score alike ("运维群-值班" beside "运维群"): only the one row
  // whose id names the group will do.
  if (named_rows.size() == 1) return named_rows.front();
  logger().warning("会话列表没有选中状态，名为 '" + group + "' 的会话有 " + std::to_string(named_rows.size()) +
                   " 个，无法确定要打开的会话");
  return {};
}

bool WeChatGroupListener::_double_click_control(const uia::Element& element) {
  try {
    element.double_click();
    return true;
  } catch (const std::exception&) {
  }
  try {
    const platform::Rect r = element.bounding_rectangle();
    platform::desktop().set_cursor_pos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (int i = 0; i < 2; ++i) {
      uia::press_left_button(0.05);
      sleep(0.08);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- The message list and the input ---

uia::Element WeChatGroupListener::_find_message_list(const uia::Element& root) {
  if (auto list = find_by_id(root, uia::ControlType::List, std::string(landmarks::MESSAGE_LIST.value()), LIST_LOOKUP_LIMIT)) return list;
  return best_scoring(root, 8, true, [](const uia::Element& e) {
    if (e.control_type() != uia::ControlType::List) return 0;
    const std::vector<uia::Element> children = e.children();
    int score = 0;
    for (std::size_t i = children.size() > SCORED_CHILDREN ? children.size() - SCORED_CHILDREN : 0;
         i < children.size(); ++i) {
      const std::string cls = read_text([&] { return children[i].class_name(); });
      if (is_message_class(cls)) score += 10;
      if (cls == TIME_CLASS) score += 2;
    }
    return score;
  });
}

std::vector<_VisibleItem> WeChatGroupListener::_read_visible_items(const uia::Element& list) {
  try {
    return _read_list_items(list);
  } catch (const uia::ElementNotAvailable&) {
    // A window the user closed: its list shows nothing from now on.
    return {};
  }
}

std::vector<_VisibleItem> WeChatGroupListener::_read_list_items(const uia::Element& list) {
  // The whole list in one request, RuntimeIds included.
  std::vector<uia::Element> children = list.children(uia::kClassName | uia::kName | uia::kRuntimeId);
  std::vector<_VisibleItem> items;
  items.reserve(children.size());
  for (auto& child : children) {
    const std::string cls = read_text([&] { return child.class_name(); });
    std::string name = text::trim(read_text([&] { return child.name(); }));
    if (name.empty()) continue;
    std::string kind;
    if (cls == TIME_CLASS) {
      kind = "time/system";
    } else if (is_message_class(cls)) {
      kind = "message";
    } else {
      continue;
    }
    std::vector<int> runtime_id;
    try {
      runtime_id = child.runtime_id();
    } catch (const std::exception&) {
    }
    items.push_back({std::move(kind), std::move(name), cls, std::move(runtime_id), std::move(child)});
  }
  return items;
}

uia::Element WeChatGroupListener::_find_chat_input(const uia::Element& root) {
  for (std::string_view id : INPUT_IDS) {
    if (auto input = find_by_id(root, uia::ControlType::Edit, std::string(id), INPUT_LOOKUP_LIMIT)) return input;
  }
  try {
    const platform::Rect window = root.bounding_rectangle();
    const double lower_part = window.top + 0.55 * (window.bottom - window.top);
    uia::Element widest;
    int widest_width = 0;
    walk_elements(root, 8, true, [&](const uia::Element& e, int) {
      if (e.control_type() != uia::ControlType::Edit) return true;
      const platform::Rect r = e.bounding_rectangle();
      const int width = r.right - r.left;
      if (r.top >= lower_part && width > 100 && width > widest_width) {
        widest = e;
        widest_width = width;
      }
      return true;
    });
    return widest;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace vexel
