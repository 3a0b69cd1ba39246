#pragma once
// The group page: administers a group through its detail panel, the side
// panel that the chat-info button of a group chat opens (members, the
// account's own nickname in the group, the do-not-disturb and pin
// toggles), and replaces the group's announcement in WeChat's announcement
// window.
//
// The panel's rows are virtualised and carry few landmarks, so the page
// moves through them by keyboard: it focuses the panel, presses Tab as raw
// key events and reads the focused element after each press. Raw keys and
// clicks reach whatever window is in front, so callers keep WeChat in front
// and run no other UI work meanwhile. No state is kept between calls.
//
// Reaching the panel and the raw input steps: group_panel_steps.cpp;
// members: group_members.cpp; nickname: group_nickname.cpp; toggles:
// group_toggles.cpp; announcements: group_announcement.cpp and
// announcement_window.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_types.h"
#include "platform/uia.h"
#include "vexel/core/landmarks.h"
#include "vexel/features/base_page.h"

namespace vexel {

// Row names of the detail panel.
inline constexpr std::string_view GROUP_NICKNAME_ROW = landmarks::NICKNAME_ROW.value();
inline constexpr std::string_view DO_NOT_DISTURB_TOGGLE = landmarks::DO_NOT_DISTURB_ROW.value();
inline constexpr std::string_view PIN_CHAT_TOGGLE = landmarks::PIN_CHAT_ROW.value();

class GroupManager : public BasePage {
 public:
  explicit GroupManager(WeChatWindow& window) : BasePage(window) {}

  // --- Members, nickname, toggles ---
  // Display names, sorted by code point, each once; empty on failure.
  std::vector<std::string> get_group_members(const std::string& group_name);
  // Leaves the group's chat open with the panel shown.
  std::optional<std::string> get_group_nickname(const std::string& group_name);
  bool set_group_nickname(const std::string& group_name, const std::string& nickname);
  bool set_do_not_disturb(const std::string& group_name, bool enable);
  bool set_pin_chat(const std::string& group_name, bool enable);

  // --- Announcements ---
  // A text that is empty or blank is refused (std::invalid_argument) before
  // WeChat is touched.
  bool modify_announcement(const std::string& group_name, const std::string& announcement);
  // With `paste_from_clipboard` the field receives whatever the clipboard
  // holds; otherwise the announcement must be a text that is not blank.
  bool modify_announcement_simple(const std::string& group_name,
                                  const std::optional<std::string>& announcement = std::nullopt,
                                  bool paste_from_clipboard = false);
  // Reads the file (its errors reach the caller before WeChat is touched),
  // converts it to styled HTML and pastes that.
  bool set_announcement_from_markdown(const std::string& group_name, const std::string& md_file_path);

  // --- The panel ---
  bool _open_group_chat(const std::string& group_name);
  bool _open_group_detail();
  uia::Element _get_group_detail_view();
  uia::Element _open_and_focus_group_detail(const std::string& group_name);
  // The focused element once its Name contains `target_name`.
  uia::Element _tab_to_control(std::string_view target_name, int max_tabs = 30);
  uia::Element _find_button_with_deadline(const std::string& button_name, double timeout = 3.0);

  // --- Raw input and tree steps ---
  static void _press_key(std::uint8_t virtual_key, double hold_time = 0.1);
  static void _send_ctrl_combo(std::uint8_t virtual_key, double settle_time = 0.3);
  static void _click_at_position(int x, int y);
  static void _focus_control_center(const uia::Element& element);
  // The element and everything below it to `max_depth`, depth first in
  // child order; a branch whose children cannot be read ends there.
  static std::vector<uia::Element> _walk_controls(const uia::Element& root, int max_depth = 20);
  static void _scroll_list(const uia::Element& element, int delta, int steps, double step_delay,
                           double settle_time);

  // The own nickname an element shows (a row or its inline editor).
  static std::optional<std::string> _extract_nickname(const uia::Element& element);

  // --- Announcement window ---
  bool _click_announcement_button();
  platform::WindowHandle _find_announcement_window();
  std::pair<uia::Element, platform::WindowHandle> _get_announcement_popup();
  bool _has_existing_announcement(const uia::Element& popup, int max_tabs = 15);
  bool _find_and_activate_button(const uia::Element& popup, const std::string& button_name);
  bool _input_announcement_content(const uia::Element& popup, const std::optional<std::string>& content,
                                   bool paste_from_clipboard);
  bool _click_complete_button(platform::WindowHandle popup_handle);
  bool _click_publish_button(const uia::Element& popup);

 private:
  bool set_toggle(const std::string& group_name, std::string_view toggle_name, bool enable);
};

}  // namespace vexel
