// The account's own nickname in a group: read from the panel's
// "我在本群的昵称" row (or its inline editor when the row shows none), and
// set through the editor and WeChat's confirmation.
#include <exception>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/features/groups/group_page_steps.h"
#include "vexel/utils/clipboard.h"

namespace vexel {
namespace {

// Letter keys have the codes of their ASCII capitals: 'A' is 65, 'V' is 86.
constexpr std::uint8_t VK_A = 65;
constexpr std::uint8_t VK_V = 86;
// The button of the dialog that asks to confirm a new nickname.
constexpr std::string_view kConfirmName = landmarks::NICKNAME_CONFIRM.value();

void sleep(double seconds) { platform::clock().sleep(seconds); }

// Both the ASCII and the full-width colon count, since either may stand between the marker and the
// nickname.
bool is_edge_blank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U':' || c == U'：'; }

// Works on code points because the full-width colon takes several bytes in UTF-8. Text made only
// of blanks and colons gives an empty string; those inside the text stay.
std::string strip_edge_blanks(const std::string& s) {
  std::u32string cps = text::decode(s);
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && is_edge_blank(cps[begin])) ++begin;
  while (end > begin && is_edge_blank(cps[end - 1])) --end;
  return text::encode(cps.substr(begin, end - begin));
}

}  // namespace

// Tries the element's value first and its name second. A value that is blank or just the row's
// marker is passed over; a name without the marker is taken whole as the nickname. Nothing usable,
// or a name that cannot be read, gives nullopt.
std::optional<std::string> GroupManager::_extract_nickname(const uia::Element& element) {
  if (!element) return std::nullopt;
  try {
    if (auto value = element.value_pattern()) {
      const std::string v = text::trim(value->value());
      if (!v.empty() && v != GROUP_NICKNAME_ROW) return v;
    }
  } catch (const std::exception&) {
  }
  std::string name;
  try {
    name = text::trim(element.name());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (name.empty()) return std::nullopt;
  if (!text::contains(name, GROUP_NICKNAME_ROW)) return name;

  // The row shows the marker and the nickname, on lines of their own or on
  // one line ("我在本群的昵称：Bob"): the last line's text beside the
  // marker is the nickname.
  std::string normalised = name;
  // A "\r\n" becomes two line ends this way; the empty line between them is skipped below.
  for (char& c : normalised) {
    if (c == '\r') c = '\n';
  }
  std::string last_line;
  std::size_t start = 0;
  // The last line has no line end, so `end` falls back to the size and `start` then passes it,
  // which stops the loop.
  while (start <= normalised.size()) {
    std::size_t end = normalised.find('\n', start);
    if (end == std::string::npos) end = normalised.size();
    std::string line = text::trim(normalised.substr(start, end - start));
    // For "我在本群的昵称", a line end and "Bob", the first line is empty once the marker is erased and
    // the second leaves "Bob". A row with the marker alone leaves nothing, so the result is
    // nullopt.
    if (const auto at = line.find(GROUP_NICKNAME_ROW); at != std::string::npos) {
      line = strip_edge_blanks(line.erase(at, GROUP_NICKNAME_ROW.size()));
    }
    if (!line.empty()) last_line = line;
    start = end + 1;
  }
  if (last_line.empty()) return std::nullopt;
  return last_line;
}

// Reads the row itself first and opens its inline editor only when the row shows no nickname.
std::optional<std::string> GroupManager::get_group_nickname(const std::string& group_name) {
  group_page_log().info("获取我在群 '" + group_name + "' 中的昵称");
  if (!_open_and_focus_group_detail(group_name)) return std::nullopt;
  const uia::Element row = _tab_to_control(GROUP_NICKNAME_ROW, 30);
  if (!row) return std::nullopt;
  if (auto nickname = _extract_nickname(row)) {
    group_page_log().info("读取到群昵称: " + *nickname);
    return nickname;
  }
  try {
    _press_key(platform::vk::kReturn, 0.1);
    sleep(0.5);
    const auto nickname = _extract_nickname(uia::focused_element());
    // Escape is sent before the result is looked at, so the editor is left without a Return even
    // when nothing was read.
    _press_key(platform::vk::kEscape, 0.1);
    if (nickname) {
      group_page_log().info("从内联编辑框读取到群昵称: " + *nickname);
      return nickname;
    }
  } catch (const std::exception& e) {
    group_page_log().debug(std::string("从内联编辑框读取群昵称失败: ") + e.what());
  }
  group_page_log().warning("未能读取群昵称: " + group_name);
  // Serves only to log why the read failed; the result is nullopt either way.
  try {
    if (!row.value_pattern()) {
      group_page_log().error("'" + std::string(GROUP_NICKNAME_ROW) +
                             "' 不支持 ValuePattern，界面只显示该行的名称，无法从中读取群昵称");
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Return opens the editor, Ctrl+A selects the old nickname, Ctrl+V replaces it and the second
// Return submits it. The steps depend on this order and on the focus staying in the editor.
bool GroupManager::set_group_nickname(const std::string& group_name, const std::string& nickname) {
  group_page_log().info("设置群昵称 '" + nickname + "' 在群: " + group_name);
  if (!_open_and_focus_group_detail(group_name)) return false;
  if (!_tab_to_control(GROUP_NICKNAME_ROW, 30)) return false;
  _press_key(platform::vk::kReturn, 0.1);
  sleep(0.5);
  _send_ctrl_combo(VK_A, 0.2);
  // Throws before Ctrl+V, which would otherwise paste the clipboard's earlier content as the
  // nickname.
  if (!set_text_to_clipboard(nickname)) throw std::runtime_error("写入群昵称到剪贴板失败");
  sleep(0.1);
  _send_ctrl_combo(VK_V, 0.3);
  _press_key(platform::vk::kReturn, 0.1);
  sleep(1.0);
  const uia::Element confirm = _find_button_with_deadline(std::string(kConfirmName), 3.0);
  // By now the text has been pasted and submitted, so false does not mean that WeChat was left
  // untouched; the window is not minimised either.
  if (!confirm) {
    group_page_log().error("未找到昵称确认对话框");
    return false;
  }
  confirm.click(true);
  group_page_log().info("群昵称已设置为 '" + nickname + "'");
  sleep(1.0);
  _minimize_window();
  return true;
}

}  // namespace vexel
