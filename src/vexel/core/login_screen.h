#pragma once
// Getting past WeChat's login screen: the "进入微信" button of an account
// that is remembered but not yet entered.
#include "platform/desktop_types.h"

namespace vexel {

inline constexpr const char* LOGIN_BUTTON_TEXT = "进入微信";
inline constexpr int LOGIN_BUTTON_SEARCH_DEPTH = 10;

// Clicks the window's "进入微信" button, trying a click with a visible move,
// then a direct click, then a raw press at its centre. True once a click
// was made; false when the window has no such button.
bool click_login_button(platform::WindowHandle hwnd);

}  // namespace vexel
