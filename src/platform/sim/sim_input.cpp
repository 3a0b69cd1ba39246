// Raw input on the simulated desktop: the pointer with hit testing, and
// keys delivered to the focused element of the foreground window.
#include <algorithm>

#include "common/text.h"
#include "platform/sim/sim_desktop.h"

namespace sim {
namespace {

// Two clicks on one element this close together make a double click.
constexpr double kDoubleClickSeconds = 0.5;

Node* deepest_at(Node& node, int x, int y) {
  const auto& kids = node.children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if ((*it)->rect.contains(x, y)) return deepest_at(**it, x, y);
  }
  return &node;
}

std::string key_name(const KeyPress& press) {
  std::string name;
  if (press.ctrl) name += "Ctrl+";
  if (press.alt) name += "Alt+";
  if (press.shift) name += "Shift+";
  switch (press.virtual_key) {
    case platform::vk::kReturn: return name + "Enter";
    case platform::vk::kTab: return name + "Tab";
    case platform::vk::kEscape: return name + "Esc";
    case platform::vk::kSpace: return name + "Space";
    case platform::vk::kBack: return name + "Backspace";
    case platform::vk::kDelete: return name + "Delete";
    case platform::vk::kUp: return name + "Up";
    case platform::vk::kDown: return name + "Down";
    case platform::vk::kLeft: return name + "Left";
    case platform::vk::kRight: return name + "Right";
    case platform::vk::kHome: return name + "Home";
    case platform::vk::kEnd: return name + "End";
    case platform::vk::kPrior: return name + "PageUp";
    case platform::vk::kNext: return name + "PageDown";
    default: break;
  }
  const std::uint8_t key = press.virtual_key;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return name + static_cast<char>(key);
  static const char* hex = "0123456789ABCDEF";
  return name + "0x" + hex[key >> 4] + hex[key & 0xF];
}

std::string at_point(platform::Point p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

bool is_modifier(std::uint8_t key) {
  return key == platform::vk::kControl || key == platform::vk::kShift ||
         key == platform::vk::kMenu || (key >= 0xA0 && key <= 0xA5);
}

void drop_last_character(std::string& s) {
  std::u32string cps = text::decode(s);
  if (!cps.empty()) cps.pop_back();
  s = text::encode(cps);
}

}  // namespace

Node* Desktop::hit_test(int x, int y) {
  auto guard = lock();
  for (WindowHandle h : z_order_) {
    Window* w = window(h);
    if (!w->visible || w->minimized || !w->rect.contains(x, y)) continue;
    if (!w->root) return nullptr;  // a window without elements takes the click
    return deepest_at(*w->root, x, y);
  }
  return nullptr;
}

Node* Desktop::focused_node() {
  auto guard = lock();
  Window* w = window(foreground_);
  if (!w) return nullptr;
  auto focus = w->focus.lock();
  if (focus && focus->alive() && focus->window() == w->handle) return focus.get();
  return w->root.get();
}

void Desktop::focus_node(Node& node) {
  auto guard = lock();
  Window* w = window(node.window());
  if (!w) return;
  w->focus = node.weak_from_this();
  if (!w->refuses_foreground) activate_window(w->handle);
  if (all_selected_.lock().get() != &node) all_selected_.reset();
}

bool Desktop::whole_text_selected(const Node& edit) {
  auto guard = lock();
  return all_selected_.lock().get() == &edit;
}

bool Desktop::set_cursor_pos(int x, int y) {
  auto guard = enter();
  cursor_ = {x, y};
  return true;
}

platform::Point Desktop::cursor_pos() {
  auto guard = enter();
  return cursor_;
}

void Desktop::note_input(const Node* node, const std::string& kind) {
  if (!node || !on_input) return;
  Window* w = top_level(node->window());
  if (!w) return;
  // A copy: the observer may replace itself.
  const auto observer = on_input;
  observer(w->handle, kind);
}

void Desktop::mouse_event(unsigned flags, int wheel_delta) {
  auto guard = enter();
  if (flags & (platform::mouse::kLeftDown | platform::mouse::kRightDown)) last_press_ = cursor_;
  if (flags & platform::mouse::kLeftDown) {
    // The press has reached the window under the cursor, whatever the
    // observer changes.
    Node* hit = hit_test(cursor_.x, cursor_.y);
    pressed_ = hit ? hit->weak_from_this() : std::weak_ptr<Node>();
    note_input(hit, "click");
    if (!hit) ++lost_clicks_;
  }
  if (flags & platform::mouse::kLeftUp) {
    auto pressed = pressed_.lock();
    pressed_.reset();
    Node* hit = hit_test(cursor_.x, cursor_.y);
    if (observing_steps()) note_step("click " + at_point(cursor_) + (hit ? " on " + describe(*hit) : " on no element"));
    if (pressed && hit == pressed.get() && pressed->alive()) deliver_click(*pressed);
  }
  if (flags & platform::mouse::kRightUp && observing_steps()) note_step("right click " + at_point(cursor_));
  if (flags & platform::mouse::kWheel) {
    note_input(hit_test(cursor_.x, cursor_.y), "wheel");
    if (observing_steps()) note_step("wheel " + std::to_string(wheel_delta) + " at " + at_point(cursor_));
    for (Node* n = hit_test(cursor_.x, cursor_.y); n; n = n->parent()) {
      if (n->on_wheel) {
        n->on_wheel(*n, wheel_delta);
        break;
      }
    }
  }
}

void Desktop::deliver_click(Node& node) {
  auto keep = node.shared_from_this();
  Window* w = window(node.window());
  if (w && !w->refuses_foreground) activate_window(w->handle);
  if (node.ignores_clicks) return;
  if (node.clicks_to_ignore > 0) {
    --node.clicks_to_ignore;
    return;
  }
  if (node.focusable && node.enabled) focus_node(node);

  const double t = now();
  const bool is_double = last_click_.lock().get() == &node && t - last_click_at_ <= kDoubleClickSeconds;
  last_click_ = node.weak_from_this();
  last_click_at_ = is_double ? -10.0 : t;
  if (!node.enabled) return;
  for (Node* n = &node; n; n = n->parent()) {
    if (is_double && n->on_double_click) {
      n->on_double_click(*n);
      return;
    }
    if (n->on_click) {
      n->on_click(*n);
      return;
    }
  }
}

void Desktop::key_event(std::uint8_t key, bool key_up) {
  auto guard = enter();
  const bool down = !key_up;
  if (key == platform::vk::kControl || key == 0xA2 || key == 0xA3) ctrl_ = down;
  if (key == platform::vk::kShift || key == 0xA0 || key == 0xA1) shift_ = down;
  if (key == platform::vk::kMenu || key == 0xA4 || key == 0xA5) alt_ = down;
  // Injected input lifts the foreground lock for the caller, as on Windows.
  if (key_up) foreground_grant_ = true;
  if (key_up || is_modifier(key)) return;
  const KeyPress press{key, 0, ctrl_, shift_, alt_};
  if (observing_steps()) note_step("key " + key_name(press));
  deliver_key(press);
}

void Desktop::unicode_key_event(char32_t character, bool key_up) {
  auto guard = enter();
  if (key_up) return;
  if (observing_steps()) note_step("type \"" + text::encode(character) + "\"");
  deliver_key({0, character, ctrl_, shift_, alt_});
}

void Desktop::deliver_key(const KeyPress& press) {
  Node* target = focused_node();
  if (!target) {
    ++lost_keys_;
    return;
  }
  auto keep = target->shared_from_this();
  note_input(target, press.ctrl && press.virtual_key == 'V' ? "paste" : "key");
  if (!target->alive()) return;
  for (Node* n = target; n; n = n->parent()) {
    if (n->on_key && n->on_key(*n, press)) return;
  }
  if (target->type == ControlType::Edit && target->value && target->enabled) {
    default_edit_key(*target, press);
  }
}

bool Desktop::default_edit_key(Node& edit, const KeyPress& press) {
  std::string& value = *edit.value;
  const bool all = all_selected_.lock().get() == &edit;
  bool changed = false;
  if (press.virtual_key == 0 && !press.ctrl && !press.alt) {
    value = all ? text::encode(press.character) : value + text::encode(press.character);
    changed = true;
  } else if (press.ctrl && press.virtual_key == 'A') {
    all_selected_ = edit.weak_from_this();
    return true;
  } else if (press.ctrl && press.virtual_key == 'V') {
    if (auto pasted = clipboard_.text()) {
      value = all ? *pasted : value + *pasted;
      changed = true;
    }
  } else if (press.virtual_key == platform::vk::kDelete || press.virtual_key == platform::vk::kBack) {
    if (all) {
      value.clear();
    } else if (press.virtual_key == platform::vk::kBack) {
      drop_last_character(value);
    }
    changed = true;
  } else {
    return false;
  }
  all_selected_.reset();
  if (changed && edit.on_text_changed) edit.on_text_changed(edit);
  return true;
}

}  // namespace sim
