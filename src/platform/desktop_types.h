#pragma once
// Plain values shared by the desktop and UI Automation interfaces. Window
// handles and process ids are integers above the platform boundary, so a
// backend may live in another process.
#include <cstdint>

namespace platform {

// A window handle (HWND); 0 is "no window".
using WindowHandle = std::uint64_t;
// A process id; 0 is "no process". The same type as processes.h gives it.
using ProcessId = std::int64_t;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Screen pixels; right and bottom lie just outside, as on Windows.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Integer halves, as the callers compute a centre.
  Point center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  bool operator==(const Rect&) const = default;
};

}  // namespace platform
