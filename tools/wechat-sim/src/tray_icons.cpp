/*
 * Keeps the shell's icons in step with the scene's by comparing the wanted list with the one shown
 * last: new entries are added, missing ones deleted, and the wanted list becomes the shown one.
 */
#include "tray_icons.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "platform/win32/utf16.h"

namespace wechat_sim {
namespace {

// The shell identifies an icon by window and id together, so adding and deleting both start from
// this structure.
NOTIFYICONDATAW icon_data(HWND window, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = id;
  return data;
}

}  // namespace

void TrayIcons::update(const std::vector<sim::TrayIcon>& icons,
                       const std::function<HWND(platform::WindowHandle)>& real_window_of) {
  std::vector<Shown> wanted;
  for (const auto& icon : icons) {
    HWND window = real_window_of(icon.owner);
    if (!window) continue;
    const Shown shown{window, icon.uid};
    wanted.push_back(shown);
    if (std::find(shown_.begin(), shown_.end(), shown) != shown_.end()) continue;
    NOTIFYICONDATAW data = icon_data(window, icon.uid);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = icon.callback_message;
    data.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    // The tip is cut to leave one place in the fixed array. The structure was zeroed, so that
    // place holds the terminating null.
    const std::wstring tip = platform::win32::to_utf16(icon.tip).substr(0, std::size(data.szTip) - 1);
    std::copy(tip.begin(), tip.end(), data.szTip);
    // A shell without a notification area refuses; the scene's icon stays.
    Shell_NotifyIconW(NIM_ADD, &data);
  }
  // An icon whose owner lost its real window was not put in `wanted`, so it is deleted here too.
  for (const auto& shown : shown_) {
    if (std::find(wanted.begin(), wanted.end(), shown) != wanted.end()) continue;
    NOTIFYICONDATAW data = icon_data(shown.window, shown.id);
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  shown_ = std::move(wanted);
}

void TrayIcons::remove_all() {
  for (const auto& shown : shown_) {
    NOTIFYICONDATAW data = icon_data(shown.window, shown.id);
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  shown_.clear();
}

}  // namespace wechat_sim
