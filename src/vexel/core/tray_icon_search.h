#pragma once
// Finding WeChat's notification icon through UI Automation, for the case
// where Explorer's tray data could not be used: in the taskbar's tray pane,
// else in the hidden-icons pop-up (opened through its expand button).
#include <array>
#include <string_view>

#include "platform/uia.h"

namespace vexel {

inline constexpr std::array<std::string_view, 2> _TRAY_ICON_KEYWORDS = {"微信", "WeChat"};
inline constexpr std::array<std::string_view, 5> _TRAY_EXPAND_KEYWORDS = {
    "显示隐藏的图标", "Show hidden icons", "通知区域溢出", "通知 V 形", "V 形"};
inline constexpr double _TRAY_SEARCH_TIMEOUT_SECONDS = 0.2;
inline constexpr double _TRAY_OVERFLOW_WAIT_SECONDS = 0.8;
inline constexpr double TRAY_POLL_STEP_SECONDS = 0.1;

// Name and ClassName, joined by a blank and trimmed, contain a keyword.
bool is_tray_icon(const uia::Element& element);
// Name, ClassName and control type name name the hidden-icons button, or a
// chevron-class button's Name mentions "通知".
bool is_tray_expand_button(const uia::Element& element);

// WeChat's tray icon; empty when it cannot be found.
uia::Element find_wechat_tray_icon();

// Clicks the element's centre with a visible move and logs at DEBUG
// "{action}成功" or "{action}失败: {error}".
bool click_tray_element(const uia::Element& element, std::string_view action);

}  // namespace vexel
