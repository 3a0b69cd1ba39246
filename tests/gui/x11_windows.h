#pragma once
// Top-level windows of the X display as another program sees them (kept
// apart from the toolkit's headers: Xlib's macros clash with them).
#include <optional>
#include <string>

namespace gui_test {

// The top-level window whose title (_NET_WM_NAME, else WM_NAME) is `title`.
std::optional<unsigned long> find_top_level_window(const std::string& title);
// Sends the window manager's close request, as the title bar's close button does.
bool request_close(unsigned long window);

}  // namespace gui_test
