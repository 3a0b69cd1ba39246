#pragma once
// Top-level windows of the X display as another program sees them (kept
// apart from the toolkit's headers: Xlib's macros clash with them).
#include <optional>
#include <string>
#include <vector>

namespace gui_test {

// The top-level window whose title (_NET_WM_NAME, else WM_NAME) is `title`.
std::optional<unsigned long> find_top_level_window(const std::string& title);
// Sends the window manager's close request, as the title bar's close button does.
bool request_close(unsigned long window);

// What the screen shows in a rectangle, as 8-bit RGB triples row by row;
// absent when the display cannot be read.
std::optional<std::vector<unsigned char>> read_screen(int x, int y, int width, int height);

}  // namespace gui_test
