#pragma once
// Restoring WeChat from the notification area the way a click on its icon
// does: the icon's callback window, id and message are read out of
// Explorer's toolbar data and the callback is posted with mouse events.
// Showing the window directly can leave its content black on some
// machines; the icon's own callback restores it properly. A fallback that
// never disturbs its caller: it raises nothing, and never shows or
// activates a window itself.
#include <array>
#include <cstddef>
#include <string_view>

namespace vexel {

inline constexpr std::array<std::string_view, 2> WECHAT_EXE_NAMES = {"wechat.exe", "weixin.exe"};
inline constexpr std::array<std::string_view, 3> WECHAT_TEXT_HINTS = {"WeChat", "Weixin", "微信"};
inline constexpr unsigned TB_GETBUTTON = 0x0400 + 23;
inline constexpr unsigned TB_BUTTONCOUNT = 0x0400 + 24;
inline constexpr std::size_t REMOTE_BUFFER_SIZE = 4096;

struct TrayEvent {
  unsigned message;
  std::string_view label;
};
inline constexpr std::array<TrayEvent, 3> TRAY_RESTORE_EVENTS = {{
    {0x0201, "WM_LBUTTONDOWN"},
    {0x0202, "WM_LBUTTONUP"},
    {0x0203, "WM_LBUTTONDBLCLK"},
}};

// True when WeChat's main window became visible after a posted tray
// message; false otherwise, also when messages were posted but the window
// stayed hidden. Waits `wait_after_event` seconds after each posted event.
bool restore_wechat_from_native_tray(double wait_after_event = 0.8);

// Whether a visible window of WeChat's executable (other than its tray
// message window) is on the desktop.
bool wechat_main_window_visible();

}  // namespace vexel
