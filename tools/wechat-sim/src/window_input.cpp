/*
 * Turns a real window's Win32 input messages into calls on the simulated desktop. Pointer messages
 * move the scene's cursor before reporting a button or wheel turn, so the event lands at the
 * message's own point. Keys go through as virtual keys, while text comes separately as WM_CHAR
 * units. A surrogate half is held between calls, so units must arrive in order.
 */
#include "window_input.h"

#include <windowsx.h>

#include "real_clipboard.h"

namespace wechat_sim {

bool WindowInput::types_characters(const MSG& message) {
  return message.message == WM_KEYDOWN && message.wParam == VK_PACKET;
}

void WindowInput::pointer(HWND window, LPARAM client_point, unsigned mouse_flags) {
  // The signed macros matter: during capture, a pointer left of or above the client area has
  // negative coordinates.
  POINT at{GET_X_LPARAM(client_point), GET_Y_LPARAM(client_point)};
  ClientToScreen(window, &at);
  desktop_.set_cursor_pos(at.x, at.y);
  if (mouse_flags) desktop_.mouse_event(mouse_flags, 0);
}

void WindowInput::character(wchar_t unit) {
  char32_t code_point = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_surrogate_ = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    const wchar_t high = high_surrogate_;
    high_surrogate_ = 0;
    if (!high) return;  // half a pair types nothing
    // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    code_point = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(unit) - 0xDC00);
  } else {
    // An ordinary unit drops a pending high half, so a later low half cannot pair with a stale
    // one.
    high_surrogate_ = 0;
  }
  desktop_.unicode_key_event(code_point, false);
  desktop_.unicode_key_event(code_point, true);
}

bool WindowInput::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  using namespace platform::mouse;
  switch (message) {
    case WM_MOUSEMOVE:
      pointer(window, lparam, 0);
      return true;
    case WM_LBUTTONDOWN:
      // The release comes here too when the pointer has left the window.
      SetCapture(window);
      pointer(window, lparam, kLeftDown);
      return true;
    case WM_LBUTTONUP:
      pointer(window, lparam, kLeftUp);
      ReleaseCapture();
      return true;
    case WM_RBUTTONDOWN:
      pointer(window, lparam, kRightDown);
      return true;
    case WM_RBUTTONUP:
      pointer(window, lparam, kRightUp);
      return true;
    case WM_MOUSEWHEEL:
      // The wheel's point is on the screen already.
      desktop_.set_cursor_pos(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      desktop_.mouse_event(kWheel, GET_WHEEL_DELTA_WPARAM(wparam));
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const auto key = static_cast<std::uint8_t>(wparam & 0xFF);
      // Unicode key events arrive as characters (WM_CHAR) as well.
      if (key == VK_PACKET) return true;
      const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
      // A negative GetKeyState means Ctrl is down. The copy comes before key_event so that the
      // scene handles V with the clipboard already updated.
      if (!up && key == 'V' && GetKeyState(VK_CONTROL) < 0) copy_real_clipboard_into(desktop_, window, clock_);
      desktop_.key_event(key, up);
      return true;
    }
    case WM_CHAR:
      character(static_cast<wchar_t>(wparam));
      return true;
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      return true;
    default:
      return false;
  }
}

}  // namespace wechat_sim
