#pragma once
// The scene's notification icons of hosted windows as real ones
// (Shell_NotifyIcon), so the shell's notification area lists them with the
// real owner window, icon id and callback message, and a click there
// reaches the scene through that window's messages.
#include <windows.h>

#include <functional>
#include <vector>

#include "platform/sim/notification_area.h"

namespace wechat_sim {

class TrayIcons {
 public:
  TrayIcons() = default;
  ~TrayIcons() { remove_all(); }
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  // Shows the icons whose owner has a real window (`real_window_of` gives
  // it, null when not hosted) and removes those no longer there.
  void update(const std::vector<sim::TrayIcon>& icons, const std::function<HWND(platform::WindowHandle)>& real_window_of);
  void remove_all();

 private:
  struct Shown {
    HWND window;
    UINT id;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown_;
};

}  // namespace wechat_sim
