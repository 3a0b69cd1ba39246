#pragma once
// One element of a simulated window's UI Automation tree. A scene builds
// trees of nodes and attaches reactions (what happens when the node is
// clicked, selected, typed into); faults are flags on the node.
//
// Rectangles are screen coordinates. A node removed from its tree is dead:
// every element handle to it then reads as vanished.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_types.h"
#include "platform/uia.h"

namespace sim {

using platform::Rect;
using uia::ControlType;

// A key pressed while the node (or one below it) had the focus.
struct KeyPress {
  std::uint8_t virtual_key = 0;  // 0 for a character
  char32_t character = 0;        // for typed characters
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  Node(ControlType type, std::string name, std::string automation_id, std::string class_name);

  // --- Tree building (returns the new child) ---
  Node& add(ControlType type, std::string name = "", std::string automation_id = "",
            std::string class_name = "");
  Node& insert(std::size_t index, ControlType type, std::string name = "",
               std::string automation_id = "", std::string class_name = "");
  // Detaches this node from its parent; it and everything below it die.
  void remove();
  void clear_children();
  // Moves the child at `from` to position `to` without ending it.
  void move_child(std::size_t from, std::size_t to);
  // Fluent setters.
  Node& at(Rect r);
  Node& with_value(std::string v);
  Node& with_toggle(uia::ToggleState s);
  Node& selectable_item(bool is_selected = false);
  Node& disabled();

  // --- Properties as UI Automation reports them ---
  ControlType type;
  std::string name;
  std::string automation_id;
  std::string class_name;
  Rect rect;
  bool enabled = true;
  // Takes keyboard focus when clicked.
  bool focusable = false;
  // SelectionItem pattern, when `selectable`.
  bool selectable = false;
  bool selected = false;
  // Value pattern, when present. Edits keep their text here.
  std::optional<std::string> value;
  // Toggle pattern, when present.
  std::optional<uia::ToggleState> toggle;

  // --- Faults ---
  // Property reads fail as if the element had gone.
  bool unreadable = false;
  // The next this-many reads of the children fail with a UI Automation
  // error other than a vanished element (a busy client's time-out).
  int children_time_outs = 0;
  // The next this-many clicks reach the node but change nothing.
  int clicks_to_ignore = 0;
  // Every click is ignored.
  bool ignores_clicks = false;
  // Select through the pattern does nothing.
  bool ignores_select = false;

  // --- Reactions (run under the desktop's lock) ---
  std::function<void(Node&)> on_click;
  std::function<void(Node&)> on_double_click;
  // Replaces the default Select (which selects this node and deselects its
  // siblings).
  std::function<void(Node&)> on_select;
  // Returns true when the key was handled; otherwise it goes to the parent
  // and then to the default edit behaviour.
  std::function<bool(Node&, const KeyPress&)> on_key;
  std::function<void(Node&, int delta)> on_wheel;
  // An edit's text changed by typing, deleting or pasting.
  std::function<void(Node&)> on_text_changed;

  // --- Tree state ---
  bool alive() const { return alive_; }
  Node* parent() const { return parent_; }
  const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
  int id() const { return id_; }
  // Handle of the window whose tree holds this node (0 when detached).
  platform::WindowHandle window() const;
  std::size_t index_in_parent() const;

  // Search helpers for scene code and tests (pre-order, this node first).
  Node* find(const std::function<bool(const Node&)>& test);
  Node* find_by_id(const std::string& automation_id);
  Node* find_by_name(const std::string& name);
  std::vector<Node*> find_all(const std::function<bool(const Node&)>& test);

  // Moves this node and everything below it by (dx, dy).
  void offset(int dx, int dy);

  // For the desktop: a window's root knows its window.
  void set_window_handle(platform::WindowHandle handle) { window_ = handle; }

 private:
  void kill();
  Node& attach(std::size_t index, std::shared_ptr<Node> child);

  Node* parent_ = nullptr;
  std::vector<std::shared_ptr<Node>> children_;
  bool alive_ = true;
  int id_;
  platform::WindowHandle window_ = 0;
};

}  // namespace sim
