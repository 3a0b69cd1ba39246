// WeChat's announcement window: opening it from the detail panel, finding
// it among the top-level windows, switching an existing announcement to
// editing, the content field, "完成", and the publish button of the
// confirmation dialog, which has no landmark and is clicked by position.
#include <exception>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/core/element_walk.h"
#include "vexel/core/landmarks.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/features/groups/group_page_steps.h"
#include "vexel/utils/clipboard.h"

namespace vexel {
namespace {

using uia::ControlType;

constexpr std::string_view kAnnouncementRow = landmarks::ANNOUNCEMENT_ROW.value();
constexpr std::string_view kWindowTitlePart = landmarks::ANNOUNCEMENT_WINDOW.value();
constexpr std::string_view kEditSwitch = landmarks::EDIT_ANNOUNCEMENT.value();
// Candidates are tried from first to last, ids before classes, so their order decides which field
// wins when several match.
constexpr auto kContentFieldIds = landmarks::ANNOUNCEMENT_FIELD.values;
constexpr auto kContentFieldClasses = landmarks::ANNOUNCEMENT_FIELD_CLASS.values;
constexpr std::string_view kDoneName = landmarks::ANNOUNCEMENT_DONE.value();
constexpr std::string_view kCancelName = landmarks::PUBLISH_CANCEL.value();
constexpr std::string_view kCancelId = landmarks::PUBLISH_CANCEL_ID.value();
// The publish button sits this far right of the cancel button, as wide.
constexpr int kPublishGap = 20;
// Virtual-key codes of letter keys equal the codes of their ASCII capitals, so 'A' is 65 and 'V'
// is 86.
constexpr std::uint8_t VK_A = 65;
constexpr std::uint8_t VK_V = 86;

void sleep(double seconds) { platform::clock().sleep(seconds); }

// The first element below `root` (to `depth`) that `test` accepts.
uia::Element first_in_tree(const uia::Element& root, int depth, const std::function<bool(const uia::Element&)>& test) {
  uia::Element found;
  walk_elements(root, depth, true, [&](const uia::Element& element, int) {
    // An element whose properties cannot be read counts as no match, so one that vanishes during
    // the walk does not end the search.
    try {
      if (test(element)) {
        found = element;
        return false;
      }
    } catch (const std::exception&) {
    }
    return true;
  });
  return found;
}

// The name must match exactly, down to depth 20; find_cancel_button is looser and accepts a name
// that merely contains its text.
bool has_name(const uia::Element& root, std::string_view name) {
  return bool(first_in_tree(root, 20, [&](const uia::Element& e) { return e.name() == name; }));
}

// A button: the dialog's text may itself mention "取消".
uia::Element find_cancel_button(const uia::Element& popup) {
  return first_in_tree(popup, 15, [](const uia::Element& e) {
    // The type test belongs to the name alone: an element with the cancel id is accepted whatever
    // its control type.
    return (e.control_type() == ControlType::Button && text::contains(e.name(), kCancelName)) ||
           e.automation_id() == kCancelId;
  });
}

// A failed search gives an empty element instead of an exception, which lets find_content_field go
// on to its next candidate.
uia::Element find_edit(const uia::Element& popup, std::optional<std::string> id, std::optional<std::string> cls) {
  try {
    uia::Conditions conditions;
    conditions.control_type = ControlType::Edit;
    conditions.automation_id = std::move(id);
    conditions.class_name = std::move(cls);
    return uia::Locator(popup, std::move(conditions)).find(0.5);
  } catch (const std::exception&) {
    return {};
  }
}

uia::Element find_content_field(const uia::Element& popup) {
  for (auto id : kContentFieldIds) {
    if (auto field = find_edit(popup, std::string(id), std::nullopt)) return field;
  }
  for (auto cls : kContentFieldClasses) {
    if (auto field = find_edit(popup, std::nullopt, std::string(cls))) return field;
  }
  return {};
}

}  // namespace

// True means that the row got the focus and Return was sent, not that the window opened;
// _get_announcement_popup finds that out after the 2 s wait here.
bool GroupManager::_click_announcement_button() {
  const uia::Element panel = _get_group_detail_view();
  if (!panel) return false;
  // Tab is a raw key and moves on from the current focus, so the panel must hold the focus before
  // the walk starts.
  panel.set_focus();
  sleep(0.3);
  group_page_log().info("通过 Tab 导航查找'群公告'按钮...");
  if (TabHit hit = tab_until_focused(kAnnouncementRow, 30); hit.element) {
    group_page_log().info("在第 " + std::to_string(hit.press) + " 次 Tab 找到'群公告'");
    _press_key(platform::vk::kReturn, 0.1);
    sleep(2.0);
    return true;
  }
  group_page_log().error("未找到'群公告'按钮");
  return false;
}

platform::WindowHandle GroupManager::_find_announcement_window() {
  platform::Desktop& desktop = platform::desktop();
  // WeChat's own window: an editor showing "群公告.md" has the title too.
  const platform::ProcessId wechat = desktop.window_process_id(window().hwnd());
  // The first match in enumeration order wins; 0 stands for no window, and the caller tests for
  // it.
  for (platform::WindowHandle hwnd : desktop.enum_windows()) {
    if (desktop.window_process_id(hwnd) == wechat && text::contains(desktop.window_text(hwnd), kWindowTitlePart)) {
      return hwnd;
    }
  }
  return 0;
}

// Gives the element for searching the window's tree together with the handle, from which
// _click_complete_button builds its own element later. On failure both are empty.
std::pair<uia::Element, platform::WindowHandle> GroupManager::_get_announcement_popup() {
  const platform::WindowHandle hwnd = _find_announcement_window();
  if (!hwnd) {
    group_page_log().error("未找到群公告弹窗");
    return {};
  }
  uia::Element popup = uia::from_handle(hwnd);
  if (!popup) {
    group_page_log().error("无法获取群公告弹窗控件");
    return {};
  }
  return {popup, hwnd};
}

// Returns straight after the Tab press that brought up the edit switch. modify_announcement_simple
// sends Return next and relies on the focus being there, so no key or click may come in between.
// Without an announcement all presses are used up: by default 15 × 0.2 s, 3 s of sleeps besides
// the searches.
bool GroupManager::_has_existing_announcement(const uia::Element& popup, int max_tabs) {
  _focus_control_center(popup);
  for (int n = 1; n <= max_tabs; ++n) {
    _press_key(platform::vk::kTab, 0.1);
    sleep(0.2);
    if (has_name(popup, kEditSwitch)) return true;
  }
  return false;
}

// Presses Tab up to 20 times and searches the whole window for the name after each press, rather
// than reading the focused element as tab_until_focused does. True says that the name turned up
// and the keys were sent; what the button did is not checked here.
bool GroupManager::_find_and_activate_button(const uia::Element& popup, const std::string& button_name) {
  group_page_log().info("通过 Tab 导航查找 '" + button_name + "' 按钮...");
  _focus_control_center(popup);
  sleep(0.2);
  for (int n = 1; n <= 20; ++n) {
    _press_key(platform::vk::kTab, 0.15);
    sleep(0.3);
    if (!has_name(popup, button_name)) continue;
    group_page_log().info("在第 " + std::to_string(n) + " 次 Tab 找到 '" + button_name + "' 按钮");
    const std::pair<const char*, std::uint8_t> keys[] = {{"Space", platform::vk::kSpace},
                                                         {"Return", platform::vk::kReturn}};
    // Space goes first and Return follows 0.5 s later in every case, with no look at the window in
    // between.
    for (const auto& [key_name, key] : keys) {
      group_page_log().info(std::string("按 ") + key_name + " 激活 '" + button_name + "'...");
      _press_key(key, 0.1);
      sleep(0.5);
    }
    sleep(1.0);
    return true;
  }
  group_page_log().error("未找到 '" + button_name + "' 按钮");
  return false;
}

bool GroupManager::_input_announcement_content(const uia::Element& popup, const std::optional<std::string>& content,
                                               bool paste_from_clipboard) {
  // The field is looked up only now because modify_announcement_simple may just have switched the
  // window to editing.
  const uia::Element field = find_content_field(popup);
  if (!field) {
    group_page_log().error("未找到公告编辑字段");
    return false;
  }
  try {
    field.click(false);
  } catch (const std::exception&) {
    try {
      field.set_focus();
    } catch (const std::exception&) {
    }
  }
  sleep(0.3);
  // Selecting everything first makes the paste replace the old announcement instead of adding to
  // it.
  _send_ctrl_combo(VK_A, 0.2);
  // When pasting from the clipboard it must stay untouched here: set_announcement_from_markdown
  // has already put its HTML there.
  if (!paste_from_clipboard && content && !content->empty()) {
    // Going on after a failed write would paste, and later publish, whatever the clipboard held
    // before.
    if (!set_text_to_clipboard(*content)) throw std::runtime_error("写入公告到剪贴板失败");
    sleep(0.15);
  }
  _send_ctrl_combo(VK_V, 0.4);
  return true;
}

bool GroupManager::_click_complete_button(platform::WindowHandle popup_handle) {
  const uia::Element popup = uia::from_handle(popup_handle);
  if (!popup) {
    group_page_log().error("无法获取弹窗控件以点击完成按钮");
    return false;
  }
  return _find_and_activate_button(popup, std::string(kDoneName));
}

// Locates the publish button from the cancel button, clicks it and then checks that the dialog has
// gone. Needs the confirmation dialog that follows the "完成" step, so it must run after
// _click_complete_button.
bool GroupManager::_click_publish_button(const uia::Element& popup) {
  const uia::Element cancel = find_cancel_button(popup);
  if (!cancel) {
    group_page_log().error("未找到确认对话框");
    return false;
  }
  const platform::Rect r = cancel.bounding_rectangle();
  const int width = r.right - r.left;
  // The centre of a button as wide as cancel, one gap to its right. With cancel from 400 to 500
  // and from 300 to 340 down, the width is 100, x is 500 + 20 + 50 = 570 and y is 320.
  const int x = r.right + kPublishGap + width / 2;
  const int y = (r.top + r.bottom) / 2;
  group_page_log().debug("点击'发布'按钮位置 (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  _click_at_position(x, y);
  // Gives the dialog time to close; a check made too early would still find the cancel button and
  // report a failure.
  sleep(2.0);
  // A click beside the button leaves the dialog asking; that is no publish.
  if (find_cancel_button(popup)) {
    group_page_log().error("点击发布后确认对话框仍在，公告未发布");
    return false;
  }
  return true;
}

}  // namespace vexel
