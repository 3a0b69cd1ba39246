/*
 * Builds the whole picture as one SVG string. desktop_svg holds the desktop's lock, measures the
 * area to show, then paints the caption band, the background, the windows from back to front, the
 * focus mark and the pointer; later shapes cover earlier ones, so this order is the stacking. One
 * visibility test serves the measuring, the drawing and the list of hidden windows. The helpers
 * take no lock themselves and rely on the one desktop_svg holds. What lies inside a window is left
 * to draw_element.
 */
#include "platform/sim/desktop_picture.h"

#include <algorithm>
#include <cstdio>

#include "platform/sim/element_picture.h"

namespace sim {
namespace {

using platform::Rect;

constexpr const char* kFontFamily = "'Noto Sans CJK SC','Noto Sans SC','Microsoft YaHei','PingFang SC',sans-serif";
// The band above the screen that holds the caption and the state line.
constexpr int kBandHeight = 56;
constexpr const char* kForegroundBlue = "#1677ff";

// Cuts after the last slash of either kind. A path without one comes back whole, and an empty path
// stays empty, which makes window_label leave the program out.
std::string file_name(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "微信 · Weixin.exe": what a window is and whose.
std::string window_label(Desktop& desktop, const Window& w) {
  // The first non-empty of title, root element name and class name; the root is tested because a
  // window may have no element tree.
  std::string label = !w.title.empty() ? w.title : w.root && !w.root->name.empty() ? w.root->name : w.class_name;
  const std::string program = file_name(desktop.process_table().image_path(w.pid));
  if (!program.empty()) label += " · " + program;
  return label;
}

bool shown(const Window& w) { return w.visible && !w.minimized && !w.rect.empty(); }

// Everything a visible window covers, and the screen.
Rect picture_area(Desktop& desktop) {
  // Starting from the screen means windows can only widen the area: one whose left edge is at -200
  // moves area.left to -200. The final cut keeps 1000 px around the screen, so a right edge at
  // 5000 ends at 2920.
  Rect area = kScreen;
  for (WindowHandle h : desktop.z_order()) {
    const Window* w = desktop.window(h);
    if (!w || !shown(*w)) continue;
    area = {std::min(area.left, w->rect.left), std::min(area.top, w->rect.top), std::max(area.right, w->rect.right),
            std::max(area.bottom, w->rect.bottom)};
  }
  // A window far off the screen would make the picture huge.
  return rect_intersection(area, {-1000, -1000, kScreen.right + 1000, kScreen.bottom + 1000});
}

void draw_window(SvgCanvas& canvas, Desktop& desktop, const Window& w, bool foreground) {
  const Rect& r = w.rect;
  // A root without children counts as no elements, so such a window gets the labelled frame.
  const bool has_elements = w.root && !w.root->children().empty();
  const bool taskbar = w.class_name == "Shell_TrayWnd";
  canvas.rect(r, {taskbar ? "#202020" : has_elements ? "#f5f5f5" : "#dfe4ea", "#9aa3ad"});
  // The clip keeps overhanging elements inside the window. It must end before the outline is
  // drawn, which lies 2 px outside the rectangle and would be cut off.
  canvas.begin_clip(r);
  if (has_elements) {
    for (const auto& child : w.root->children()) draw_element(canvas, *child, r);
  } else {
    // Another program's window: a labelled frame.
    const int y = (r.top + r.bottom) / 2;
    canvas.text((r.left + r.right) / 2, y, w.title.empty() ? w.class_name : w.title,
                {20, "#4a5560", true, TextAlign::Middle}, r.width() - 20);
    canvas.text((r.left + r.right) / 2, y + 26, file_name(desktop.process_table().image_path(w.pid)),
                {14, "#6b7682", false, TextAlign::Middle}, r.width() - 20);
  }
  canvas.end_group();
  // The badge naming the window, blue on the foreground window.
  const std::string label = (foreground ? "▶ " : "") + window_label(desktop, w);
  // Text width plus 6 px on both sides, capped at the window's width, but the cap is never below
  // 40 px, so a tiny window can still be labelled.
  const int width = std::min(SvgCanvas::text_width(label, 12) + 12, std::max(r.width(), 40));
  const Rect badge{r.left, r.top, r.left + width, r.top + 18};
  canvas.rect(badge, {foreground ? kForegroundBlue : "#5f6b78"});
  canvas.text(badge.left + 6, badge.top + 13, label, {12, "#ffffff"}, width - 8);
  if (foreground) canvas.rect({r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, {nullptr, kForegroundBlue, 3});
}

void draw_focus(SvgCanvas& canvas, const Node* focus) {
  // A root or detached node has no parent and gets no mark; state_line reports "none" by the same
  // test.
  if (!focus || focus->rect.empty() || !focus->parent()) return;
  const Rect& r = focus->rect;
  canvas.rect({r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, {nullptr, "#ff8c00", 2, 2, "5 3"});
}

void draw_pointer(SvgCanvas& canvas, Desktop& desktop) {
  // Drawn before the pointer, so the arrow stays on top when both are at the same point.
  if (auto press = desktop.last_press()) {
    canvas.circle(press->x, press->y, 11, {nullptr, "#e53935", 3});
    canvas.circle(press->x, press->y, 3, {"#e53935"});
  }
  const platform::Point p = desktop.pointer();
  // The steps after M are relative, so the arrow's tip lies exactly on the pointer position.
  const std::string d = "M" + std::to_string(p.x) + " " + std::to_string(p.y) + "l0 22l6-6l4 9l4-2l-4-9l8 0z";
  canvas.path(d, {"#000000", "#ffffff", 1});
}

// The state line: what a screenshot does not show.
std::string state_line(Desktop& desktop, const Node* focus) {
  std::string line = "foreground: ";
  const Window* front = desktop.window(desktop.foreground());
  line += front ? window_label(desktop, *front) : "none";
  line += "   focus: ";
  if (focus && focus->parent()) {
    line += uia::control_type_name(focus->type);
    const std::string& name = !focus->name.empty() ? focus->name : focus->automation_id;
    if (!name.empty()) line += " \"" + name + "\"";
  } else {
    line += "none";
  }
  std::string hidden;
  for (WindowHandle h : desktop.z_order()) {
    const Window* w = desktop.window(h);
    // Windows without a title are left out of the hidden list.
    if (!w || shown(*w) || w->title.empty()) continue;
    hidden += (hidden.empty() ? "" : ", ") + window_label(desktop, *w) + (w->minimized ? " (minimised)" : "");
  }
  if (!hidden.empty()) line += "   hidden: " + hidden;
  return line;
}

}  // namespace

std::string step_caption(double seconds, const std::string& step) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3f s", seconds);
  return step.empty() ? time : std::string(time) + "   " + step;
}

std::string desktop_svg(Desktop& desktop, const std::string& caption) {
  auto guard = desktop.lock();
  const Rect area = picture_area(desktop);
  SvgCanvas canvas({area.left, area.top - kBandHeight, area.right, area.bottom}, kFontFamily);
  // Focus is asked for only while the foreground handle leads to a window; both users of this
  // pointer accept null.
  const Node* focus = desktop.window(desktop.foreground()) ? desktop.focused_node() : nullptr;

  const Rect band{area.left, area.top - kBandHeight, area.right, area.top};
  canvas.rect(band, {"#263238"});
  canvas.text(band.left + 12, band.top + 22, caption, {16, "#ffffff", true}, band.width() - 24);
  canvas.text(band.left + 12, band.top + 46, state_line(desktop, focus), {13, "#cfd8dc"}, band.width() - 24);
  canvas.rect(area, {"#3a6ea5"});

  const auto& order = desktop.z_order();
  // The z-order runs from front to back, so it is walked in reverse.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Window* w = desktop.window(*it);
    // A window that has a parent is not drawn on its own here.
    if (!w || w->parent || !shown(*w)) continue;
    draw_window(canvas, desktop, *w, w->handle == desktop.foreground());
  }
  draw_focus(canvas, focus);
  draw_pointer(canvas, desktop);
  return canvas.finish();
}

}  // namespace sim
