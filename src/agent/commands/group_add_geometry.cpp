#include "agent/commands/group_add_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace agent {

namespace {

constexpr int MIN_CELL_WIDTH = 40;
constexpr int MIN_CELL_HEIGHT = 60;
constexpr int SAME_ROW_TOLERANCE = 8;
constexpr int FULL_ROW_CELLS = 4;
constexpr int COLUMN_GAP = 10;
constexpr int ROW_GAP = 8;

}  // namespace

std::optional<platform::Point> info_anchor_point(const platform::Rect& close_button, const platform::Rect& main) {
  const platform::Point point{close_button.left + 7, close_button.bottom + 20};
  if (point.x < main.left || point.x > main.right || point.y < main.top + 12 || point.y > main.bottom - 80) {
    return std::nullopt;
  }
  return point;
}

std::optional<platform::Point> add_tile_point(const std::vector<platform::Rect>& cells, const platform::Rect& search,
                                              const platform::Rect& main) {
  const platform::Rect last = *std::max_element(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  const int width = std::max(MIN_CELL_WIDTH, last.width());
  const int height = std::max(MIN_CELL_HEIGHT, last.height());
  const auto in_last_row =
      std::count_if(cells.begin(), cells.end(), [&](const auto& c) { return std::abs(c.top - last.top) <= SAME_ROW_TOLERANCE; });

  platform::Point point;
  if (in_last_row >= FULL_ROW_CELLS) {
    const int leftmost =
        std::min_element(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.left < b.left; })->left;
    point = {leftmost + width / 2, last.top + height + ROW_GAP + height / 2};
  } else {
    point = {last.right + COLUMN_GAP + width / 2, last.top + height / 2};
  }
  if (point.x < search.left || point.x > main.right - 8 || point.y < search.top + 45 || point.y > main.bottom - 120) {
    return std::nullopt;
  }
  return point;
}

std::optional<platform::Point> panel_dismiss_point(const platform::Rect& main) {
  const platform::Point point{static_cast<int>(main.left + 0.5 * (main.right - main.left)), main.top + 52};
  if (point.x < main.left + 180 || point.x > main.right - 180 || point.y < main.top + 20 ||
      point.y > main.bottom - 80) {
    return std::nullopt;
  }
  return point;
}

}  // namespace agent
