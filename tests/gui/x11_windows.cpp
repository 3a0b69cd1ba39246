#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

}  // namespace

std::optional<unsigned long> find_top_level_window(const std::string& title) {
  const DisplayPtr display = open_display();
  if (!display) return std::nullopt;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) {
    return std::nullopt;
  }
  std::optional<unsigned long> found;
  const Atom utf8 = XInternAtom(display.get(), "UTF8_STRING", False);
  for (unsigned int i = 0; i < count && !found; ++i) {
    auto name = text_property(display.get(), children[i], "_NET_WM_NAME", utf8);
    if (!name) name = text_property(display.get(), children[i], "WM_NAME", XA_STRING);
    if (name == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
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

}  // namespace gui_test
