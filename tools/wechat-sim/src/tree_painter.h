#pragma once
// A hosted window drawn from its element tree, simply, so that a
// screenshot shows what a UI Automation client reads there: each element's
// frame and Name, selected elements shaded, the focused one framed in red.
#include <windows.h>

#include <cstddef>

#include "platform/sim/node.h"

namespace wechat_sim {

class TreePainter {
 public:
  TreePainter();
  ~TreePainter();
  TreePainter(const TreePainter&) = delete;
  TreePainter& operator=(const TreePainter&) = delete;

  // Draws `root`'s tree into the client area of a window whose top-left
  // corner is at `origin` on the screen. Under the desktop's lock.
  void paint(HDC dc, const RECT& client, const sim::Node& root, const sim::Node* focused, POINT origin) const;

  // Changes whenever what paint() would draw changes. Under the lock.
  static std::size_t picture_key(const sim::Node& root, const sim::Node* focused);

 private:
  HFONT font_;
  HBRUSH selected_brush_;
  HBRUSH frame_brush_;
  HBRUSH focus_brush_;
};

}  // namespace wechat_sim
