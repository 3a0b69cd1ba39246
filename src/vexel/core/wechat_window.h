#pragma once
// The connection to WeChat's main window: prepares the accessibility
// environment, finds the window, brings it up (a window hidden to the
// notification area only through its tray icon, never shown directly),
// restarts WeChat when a repaired setting needs a fresh start, gets past the
// login screen and binds UI Automation to the window.
//
// The handle, the wrapper and the connected flag are read and replaced under
// one lock: a sender thread may refresh the connection while the owner's
// thread reads it. The wrapper is shared, so one handed out stays usable
// after a refresh replaces it.
#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop_types.h"
#include "vexel/core/uia_wrapper.h"

namespace vexel {

inline constexpr double _TRAY_RESTORE_SETTLE_SECONDS = 0.5;
inline constexpr double _TRAY_POST_RESTORE_WAIT_SECONDS = 1.0;

class WeChatWindow {
 public:
  WeChatWindow() = default;
  // Ends the input guard of a connection still open.
  ~WeChatWindow();
  WeChatWindow(const WeChatWindow&) = delete;
  WeChatWindow& operator=(const WeChatWindow&) = delete;

  // True, or throws WeChatNotFoundError (ControlNotFoundError from binding).
  bool connect();
  // Forgets the handle and the wrapper.
  void disconnect();
  // disconnect() then connect().
  bool refresh();
  // Brings the current window up (through the tray when it is hidden);
  // false when there is none or that fails.
  bool activate();

  // Both throw WeChatNotFoundError "未连接到微信" unless connected.
  platform::WindowHandle hwnd() const;
  std::shared_ptr<UIAWrapper> uia() const;
  bool is_connected() const;
  // Of the current handle; "" when there is none. Never throw.
  std::string title() const;
  std::string class_name() const;

 private:
  bool activate_handle(platform::WindowHandle hwnd);
  bool restore_from_tray();
  void wait_for_main_window();
  // Restarts WeChat and connects to the new window (wechat_restart.cpp).
  void restart_and_reconnect();
  void require_connected() const;

  mutable std::recursive_mutex mutex_;
  platform::WindowHandle hwnd_ = 0;
  // The process whose input is guarded while connected (see platform/foreground.h).
  platform::ProcessId guarded_pid_ = 0;
  std::shared_ptr<UIAWrapper> uia_;
  bool initialized_ = false;
};

}  // namespace vexel
