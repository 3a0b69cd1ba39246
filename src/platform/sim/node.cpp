/*
 * Keeps the element tree linked. Parents own their children through shared pointers, and children
 * point back with a plain pointer, so there is no ownership cycle. New children enter through
 * attach; remove unlinks a node and marks its whole subtree dead, since other holders may keep the
 * object itself in existence. Nothing revives a dead node. The tree does no locking of its own.
 */
#include "platform/sim/node.h"

#include <algorithm>
#include <atomic>

namespace sim {
namespace {

// One counter from 1 upwards serves all trees, so ids do not repeat between windows.
int next_node_id() {
  static std::atomic<int> counter{1};
  return counter++;
}

bool focusable_by_default(ControlType type) {
  switch (type) {
    case ControlType::Edit:
    case ControlType::ListItem:
    case ControlType::List:
    case ControlType::Button:
    case ControlType::CheckBox:
    case ControlType::Document:
      return true;
    default:
      return false;
  }
}

}  // namespace

Node::Node(ControlType type, std::string name, std::string automation_id, std::string class_name)
    : type(type),
      name(std::move(name)),
      automation_id(std::move(automation_id)),
      class_name(std::move(class_name)),
      focusable(focusable_by_default(type)),
      id_(next_node_id()) {
  // An edit offers a value from the start, though empty; other types have none until one is set.
  if (type == ControlType::Edit) value = "";
}

Node& Node::attach(std::size_t index, std::shared_ptr<Node> child) {
  child->parent_ = this;
  // An index past the end appends.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  return *child;
}

Node& Node::add(ControlType t, std::string n, std::string aid, std::string cls) {
  return insert(children_.size(), t, std::move(n), std::move(aid), std::move(cls));
}

Node& Node::insert(std::size_t index, ControlType t, std::string n, std::string aid,
                   std::string cls) {
  return attach(index, std::make_shared<Node>(t, std::move(n), std::move(aid), std::move(cls)));
}

void Node::kill() {
  alive_ = false;
  for (auto& child : children_) child->kill();
}

void Node::remove() {
  // Erasing may drop the last owner while kill still has to run on this object. The node must
  // already be held by a shared_ptr, or shared_from_this throws.
  auto keep = shared_from_this();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_ = nullptr;
  }
  kill();
}

void Node::clear_children() {
  // Iterates over a copy because remove erases from children_.
  auto kids = children_;
  for (auto& child : kids) child->remove();
}

void Node::move_child(std::size_t from, std::size_t to) {
  if (from >= children_.size()) return;
  auto child = children_[from];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(from));
  // The target counts after the removal: in a, b, c, moving 0 to 2 gives b, c, a.
  to = std::min(to, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(to), child);
}

Node& Node::at(Rect r) {
  rect = r;
  return *this;
}

Node& Node::with_value(std::string v) {
  value = std::move(v);
  return *this;
}

Node& Node::with_toggle(uia::ToggleState s) {
  toggle = s;
  return *this;
}

Node& Node::selectable_item(bool is_selected) {
  selectable = true;
  selected = is_selected;
  return *this;
}

Node& Node::disabled() {
  enabled = false;
  return *this;
}

platform::WindowHandle Node::window() const {
  const Node* node = this;
  while (node->parent_) node = node->parent_;
  // Only the root's handle counts. A removed node is its own root and dead, which gives 0.
  return node->alive_ ? node->window_ : 0;
}

std::size_t Node::index_in_parent() const {
  if (!parent_) return 0;
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return i;
  }
  // A node without a parent also gets 0, so 0 alone does not prove a first child.
  return 0;
}

Node* Node::find(const std::function<bool(const Node&)>& test) {
  if (test(*this)) return this;
  for (auto& child : children_) {
    if (Node* hit = child->find(test)) return hit;
  }
  return nullptr;
}

Node* Node::find_by_id(const std::string& aid) {
  return find([&](const Node& n) { return n.automation_id == aid; });
}

Node* Node::find_by_name(const std::string& n) {
  return find([&](const Node& node) { return node.name == n; });
}

std::vector<Node*> Node::find_all(const std::function<bool(const Node&)>& test) {
  std::vector<Node*> out;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(Node&)> visit = [&](Node& node) {
    if (test(node)) out.push_back(&node);
    for (auto& child : node.children_) visit(*child);
  };
  visit(*this);
  return out;
}

void Node::offset(int dx, int dy) {
  rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  // Rectangles are absolute, so children do not follow unless shifted too.
  for (auto& child : children_) child->offset(dx, dy);
}

}  // namespace sim
