#pragma once
// Where the group add clicks when WeChat offers no element to click: the
// info panel's anchor below the close button, the add tile after the last
// member cell, and the chat title that dismisses the panel. Each point is
// checked against the part of the window it must land in; a point outside
// is not clicked.
#include <optional>
#include <vector>

#include "platform/desktop_types.h"

namespace agent {

// Below the close button (x = left + 7, y = bottom + 20) when that lies in
// the main window, clear of its top edge and its bottom 80 pixels.
std::optional<platform::Point> info_anchor_point(const platform::Rect& close_button, const platform::Rect& main);

// The add tile after the member cells: it follows the last cell, or starts
// a new row when the last row holds four cells. Cells count at least 40
// pixels wide and 60 high. Absent when the point falls outside the panel
// whose first search box is `search` (left of the box, or within 8 pixels
// of the window's right edge, above the box's top + 45, or in the window's
// bottom 120 pixels). `cells` must not be empty.
std::optional<platform::Point> add_tile_point(const std::vector<platform::Rect>& cells, const platform::Rect& search,
                                              const platform::Rect& main);

// The chat title at the window's horizontal middle, 52 pixels below its
// top; absent for a window too narrow (under 360 pixels) or too low.
std::optional<platform::Point> panel_dismiss_point(const platform::Rect& main);

}  // namespace agent
