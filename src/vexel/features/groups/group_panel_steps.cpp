// Reaching a group's detail panel, Tab navigation in it, and the raw key,
// click, walk and wheel steps the group page is built from.
#include <array>
#include <exception>
#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_input.h"
#include "vexel/core/element_walk.h"
#include "vexel/core/landmarks.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/features/chat/search_results.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/features/groups/group_page_steps.h"

namespace vexel {
namespace {

using uia::ControlType;

// Alternatives for one landmark, tried in order until one is found.
constexpr auto kChatInfoButtons = landmarks::CHAT_INFO_BUTTON.values;
constexpr auto kDetailPanelClasses = landmarks::GROUP_PANEL.values;
constexpr double kLandmarkLimit = 0.5;
constexpr double kButtonPollSeconds = 0.2;

void sleep(double seconds) { platform::clock().sleep(seconds); }

// Turns a failed search into an empty element, so callers can try the next landmark or report the
// miss themselves. An absent name or class is passed on as absent.
uia::Element find_below(const uia::Element& start, ControlType type, std::optional<std::string> name,
                        std::optional<std::string> class_name, double limit) {
  try {
    uia::Conditions conditions;
    conditions.control_type = type;
    conditions.name = std::move(name);
    conditions.class_name = std::move(class_name);
    return uia::Locator(start, std::move(conditions)).find(limit);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// --- Reaching the panel ---

bool GroupManager::_open_group_chat(const std::string& group_name) {
  // The target type is given so that the name is opened as a group and not as a contact.
  ChatWindow chat(window());
  if (!chat.open_chat(group_name, std::string(TARGET_GROUP))) {
    group_page_log().error("打开群聊失败: " + group_name);
    return false;
  }
  sleep(1.0);
  return true;
}

// Triggers the first chat-info button found. True means that the button was triggered and 1.5 s
// have passed; whether the panel is there is left to _get_group_detail_view.
bool GroupManager::_open_group_detail() {
  uia::Element button;
  for (auto name : kChatInfoButtons) {
    button = find_below(root(), ControlType::Button, std::string(name), std::nullopt, kLandmarkLimit);
    if (button) break;
  }
  if (!button) {
    group_page_log().error("聊天信息 button not found");
    return false;
  }
  try {
    button.click(false);
  } catch (const std::exception&) {
    // Second way in when the click throws: focus the button and press Return. Only a failure of
    // this one too makes the method return false.
    try {
      button.set_focus();
      uia::press_key(platform::vk::kReturn, 0.05);
    } catch (const std::exception& e) {
      group_page_log().error(std::string("打开群详情失败: ") + e.what());
      return false;
    }
  }
  sleep(1.5);
  return true;
}

// Searches from the page's root for each known panel class and returns the first hit. A miss is
// not logged here; it gives an empty element that callers must test.
uia::Element GroupManager::_get_group_detail_view() {
  for (auto cls : kDetailPanelClasses) {
    if (auto panel = find_below(root(), ControlType::Group, std::nullopt, std::string(cls), kLandmarkLimit)) {
      return panel;
    }
  }
  return {};
}

// The usual entry to the panel: open the chat, open the panel, put the focus in it. Callers go on
// with Tab presses, which need that focus. A chat, button or panel that was not reached gives an
// empty element, while a panel that cannot take the focus throws.
uia::Element GroupManager::_open_and_focus_group_detail(const std::string& group_name) {
  if (!_open_group_chat(group_name) || !_open_group_detail()) return {};
  uia::Element panel = _get_group_detail_view();
  if (!panel) {
    group_page_log().error("未找到 ChatRoomMemberInfoView");
    return {};
  }
  // A client without SetFocus would focus the panel by a click at its
  // centre, where one of its switches may lie; its own search box takes a
  // click harmlessly, and Tab goes on from there.
  if (!panel.set_focus_if_supported()) {
    const uia::Element box = find_below(panel, ControlType::Edit, std::string(landmarks::SEARCH_BOX.value()),
                                        std::nullopt, kLandmarkLimit);
    if (!box) throw uia::Error("cannot focus the group detail panel: no SetFocus and no search box in it");
    box.click(false);
  }
  sleep(0.3);
  return panel;
}

// Presses first and reads afterwards, so an element that already has the focus at the start is not
// tested before Tab comes round to it. The name need only contain the target, which lets a row
// match that also shows its value. A full miss with 30 presses takes at least 30 × 0.3 = 9 s.
TabHit tab_until_focused(std::string_view target_name, int max_tabs) {
  for (int n = 1; n <= max_tabs; ++n) {
    GroupManager::_press_key(platform::vk::kTab, 0.05);
    sleep(0.3);
    const uia::Element focused = uia::focused_element();
    try {
      if (focused && text::contains(focused.name(), target_name)) return {focused, n};
    } catch (const std::exception&) {
      // the focus moved on while it was read
    }
  }
  // An empty element with press 0; callers test the element.
  return {};
}

// Wraps tab_until_focused with logging and drops the press count. On success the focus is on the
// returned element, so a raw Return acts on it.
uia::Element GroupManager::_tab_to_control(std::string_view target_name, int max_tabs) {
  if (TabHit hit = tab_until_focused(target_name, max_tabs); hit.element) {
    group_page_log().info("在第 " + std::to_string(hit.press) + " 次 Tab 找到 '" + std::string(target_name) + "'");
    return hit.element;
  }
  group_page_log().error("经过 " + std::to_string(max_tabs) + " 次 Tab 后未找到 '" + std::string(target_name) + "'");
  return {};
}

// Polls until the button turns up, for dialogs that appear some time after a key press. The
// deadline is tested only before each search, so the last round may run past it, and a timeout of
// zero or less returns empty without searching.
uia::Element GroupManager::_find_button_with_deadline(const std::string& button_name, double timeout) {
  const double deadline = platform::clock().monotonic() + timeout;
  while (platform::clock().monotonic() < deadline) {
    if (auto button = find_below(root(), ControlType::Button, button_name, std::nullopt, kButtonPollSeconds)) {
      return button;
    }
    sleep(kButtonPollSeconds);
  }
  return {};
}

// --- Raw input ---

void GroupManager::_press_key(std::uint8_t virtual_key, double hold_time) {
  uia::press_key(virtual_key, hold_time);
}

// The settle time lets the window in front act on the combination before the next step, such as
// Ctrl+V after Ctrl+A, follows.
void GroupManager::_send_ctrl_combo(std::uint8_t virtual_key, double settle_time) {
  uia::press_key_combo(platform::vk::kControl, virtual_key, 0.05);
  sleep(settle_time);
}

// Takes screen coordinates and moves the real cursor, so the click lands on whatever is topmost
// there.
void GroupManager::_click_at_position(int x, int y) {
  group_page_log().debug("在屏幕位置 (" + std::to_string(x) + ", " + std::to_string(y) + ") 点击");
  platform::desktop().set_cursor_pos(x, y);
  sleep(0.2);
  uia::press_left_button(0.1);
}

// Gives the focus by a real click, which also triggers any control lying at the centre. Use it
// only where that does no harm.
void GroupManager::_focus_control_center(const uia::Element& element) {
  const platform::Rect r = element.bounding_rectangle();
  _click_at_position((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  sleep(0.3);
}

// Collects a flat snapshot of the tree; the visitor accepts every element, so it never ends the
// walk itself.
std::vector<uia::Element> GroupManager::_walk_controls(const uia::Element& root, int max_depth) {
  std::vector<uia::Element> out;
  walk_elements(root, max_depth, true, [&](const uia::Element& element, int) {
    out.push_back(element);
    return true;
  });
  return out;
}

void GroupManager::_scroll_list(const uia::Element& element, int delta, int steps, double step_delay,
                                double settle_time) {
  const platform::Rect r = element.bounding_rectangle();
  // The wheel acts where the cursor is, so it must be over the list first. For a list from 100 to
  // 300 across and 200 to 800 down that is (200, 500).
  platform::desktop().set_cursor_pos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // A positive delta scrolls up and a negative one down: get_group_members first goes up with 360
  // in 10 steps, then down one notch at a time.
  uia::turn_wheel(delta, steps, step_delay);
  // A virtualised list needs time to fill in the cells that came into view before they are read.
  sleep(settle_time);
}

}  // namespace vexel
