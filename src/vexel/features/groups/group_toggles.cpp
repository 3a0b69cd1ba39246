// The detail panel's do-not-disturb and pin toggles.
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/features/groups/group_page_steps.h"

namespace vexel {
namespace {

std::string state_word(bool on) { return on ? "开启" : "关闭"; }

bool is_on(const uia::TogglePattern& toggle) { return toggle.toggle_state() == uia::ToggleState::On; }

}  // namespace

bool GroupManager::set_do_not_disturb(const std::string& group_name, bool enable) {
  return set_toggle(group_name, DO_NOT_DISTURB_TOGGLE, enable);
}

bool GroupManager::set_pin_chat(const std::string& group_name, bool enable) {
  return set_toggle(group_name, PIN_CHAT_TOGGLE, enable);
}

bool GroupManager::set_toggle(const std::string& group_name, std::string_view toggle_name, bool enable) {
  const std::string name(toggle_name);
  const std::string wanted = state_word(enable);
  group_page_log().info("设置 '" + name + "'=" + wanted + " 群: " + group_name);
  if (!_open_and_focus_group_detail(group_name)) return false;
  const uia::Element row = _tab_to_control(toggle_name, 30);
  if (!row) return false;
  const auto toggle = row.toggle_pattern();
  if (!toggle) {
    group_page_log().error("'" + name + "' 不支持 TogglePattern");
    // Space switches it either way: pressed without knowing its state, it
    // could turn off what was asked to be on.
    group_page_log().error("无法读取 '" + name + "' 的当前状态，不能判断是否需要切换为" + wanted + "，未做任何更改");
    return false;
  }
  if (is_on(*toggle) == enable) {
    group_page_log().info("'" + name + "' 已经是" + wanted + "状态，无需操作");
    return true;
  }
  _press_key(platform::vk::kSpace, 0.1);
  platform::clock().sleep(0.5);
  const uia::Element focused = uia::focused_element();
  if (focused) {
    if (const auto now = focused.toggle_pattern(); now && is_on(*now) != enable) {
      group_page_log().error("'" + name + "' toggle failed, state is still " + state_word(is_on(*now)));
      return false;
    }
  }
  group_page_log().info("'" + name + "' set to " + wanted + " successfully");
  _minimize_window();
  return true;
}

}  // namespace vexel
