#pragma once
// Top-level windows of the X display as another program sees them (kept
// apart from the toolkit's headers: Xlib's macros clash with them).
#include <optional>
#include <string>
#include <vector>

namespace gui_test {

// The top-level window whose title (_NET_WM_NAME, else WM_NAME) is `title`.
std::optional<unsigned long> find_top_level_window(const std::string& title);
// Every shown top-level window, from the bottom of the stack to the top.
std::vector<unsigned long> shown_top_level_windows();
// Every shown top-level window titled `title`.
std::vector<unsigned long> shown_windows_titled(const std::string& title);

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// Where the window stands on the screen; absent when it cannot be read.
std::optional<ScreenRect> screen_rect(unsigned long window);
// Sends the window manager's close request, as the title bar's close button does.
bool request_close(unsigned long window);

// What the screen shows in a rectangle, as 8-bit RGB triples row by row;
// absent when the display cannot be read.
std::optional<std::vector<unsigned char>> read_screen(int x, int y, int width, int height);

}  // namespace gui_test
