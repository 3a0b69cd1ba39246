#pragma once
// How elements of a simulated window look in a picture of the desktop
// (desktop_picture.h): each control type, and WeChat's own classes, drawn
// the way the client shows them.
#include "platform/sim/node.h"
#include "platform/sim/svg_canvas.h"

namespace sim {

// Draws `node` and everything below it that shows inside `clip`; a List
// clips its items to its own rectangle, as a scrolled list does.
void draw_element(SvgCanvas& canvas, const Node& node, const platform::Rect& clip);

// A square of a colour of its own for `seed`, with the first character of
// `label` in it.
void draw_avatar(SvgCanvas& canvas, const platform::Rect& square, const std::string& seed, const std::string& label);

bool rects_meet(const platform::Rect& a, const platform::Rect& b);
platform::Rect rect_intersection(const platform::Rect& a, const platform::Rect& b);

}  // namespace sim
