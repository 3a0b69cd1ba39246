#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace gui_test {
namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr open_display() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

std::optional<std::string> text_property(Display* display, Window window, const char* name, Atom type) {
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &actual_format, &count,
                         &remaining, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::string text(reinterpret_cast<char*>(data), count);
  XFree(data);
  if (actual_type != type) return std::nullopt;
  return text;
}

std::optional<std::string> title_of(Display* display, Window window) {
  auto name = text_property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
  if (!name) name = text_property(display, window, "WM_NAME", XA_STRING);
  return name;
}

// The root's children, bottom of the stack first.
std::vector<Window> top_level_windows(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> windows;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return windows;
  windows.assign(children, children + count);
  if (children) XFree(children);
  return windows;
}

bool shown(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

std::optional<unsigned long> find_top_level_window(const std::string& title) {
  const DisplayPtr display = open_display();
  if (!display) return std::nullopt;
  for (const Window window : top_level_windows(display.get())) {
    if (title_of(display.get(), window) == title) return window;
  }
  return std::nullopt;
}

std::vector<unsigned long> shown_top_level_windows() {
  std::vector<unsigned long> windows;
  const DisplayPtr display = open_display();
  if (!display) return windows;
  for (const Window window : top_level_windows(display.get())) {
    if (shown(display.get(), window)) windows.push_back(window);
  }
  return windows;
}

std::vector<unsigned long> shown_windows_titled(const std::string& title) {
  std::vector<unsigned long> windows;
  const DisplayPtr display = open_display();
  if (!display) return windows;
  for (const Window window : top_level_windows(display.get())) {
    if (shown(display.get(), window) && title_of(display.get(), window) == title) windows.push_back(window);
  }
  return windows;
}

std::optional<ScreenRect> screen_rect(unsigned long window) {
  const DisplayPtr display = open_display();
  if (!display) return std::nullopt;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return ScreenRect{x, y, attributes.width, attributes.height};
}

bool request_close(unsigned long window) {
  const DisplayPtr display = open_display();
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
  XSync(display.get(), False);
  return sent;
}

std::optional<std::vector<unsigned char>> read_screen(int x, int y, int width, int height) {
  const DisplayPtr display = open_display();
  if (!display || width <= 0 || height <= 0) return std::nullopt;
  XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      for (const unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask}) {
        int shift = 0;
        while (mask && !((mask >> shift) & 1)) ++shift;
        const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
        rgb.push_back(static_cast<unsigned char>(top ? value * 255 / top : 0));
      }
    }
  }
  XDestroyImage(image);
  return rgb;
}

}  // namespace gui_test
