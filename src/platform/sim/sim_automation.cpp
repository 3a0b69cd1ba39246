/*
 * Answers UI Automation calls from the simulated node tree. A SimElement refers weakly to one
 * node, or stands for the desktop root; its property and pattern methods enter through
 * enter_automation() and then resolve the node with node(), which throws once the element is gone.
 * Those methods read the live state, while read_subtree() copies the properties of a whole branch
 * in one call. Automation supplies the starting elements, from a window handle, the root or the
 * focus.
 */
#include "platform/sim/sim_automation.h"

namespace sim {
namespace {

const std::string kDesktopName = "桌面 1";
const std::string kDesktopClass = "#32769";

// Stable for the element's life, as on Windows; the desktop root when null.
std::vector<int> runtime_id_of(const Node* node) {
  // The root's id has two numbers and a node's has three, so they cannot be equal.
  if (!node) return {42, static_cast<int>(Desktop::kDesktopHandle)};
  return {42, static_cast<int>(node->window()), node->id()};
}

// What a batched read gives for one node (or the desktop root when null).
// Off screen: its window hidden or minimised, or nothing of it inside the
// window (scrolled out of view).
bool offscreen(Desktop& desktop, const Node& node) {
  // A node whose window no longer exists counts as off screen too.
  const Window* w = desktop.window(node.window());
  if (!w || !w->visible || w->minimized) return true;
  const Rect& r = node.rect;
  const Rect& b = w->rect;
  // The first two tests catch an empty rectangle, the rest one that does not overlap the window.
  // Touching edges do not overlap: in a window from 0 to 100, a node whose left is 100 is off
  // screen, and one at 99 is not.
  return r.right <= r.left || r.bottom <= r.top || r.right <= b.left || r.left >= b.right || r.bottom <= b.top ||
         r.top >= b.bottom;
}

// Type, rectangle and enabled state are filled in whatever was asked for, and the desktop root
// gets its fixed values regardless of the mask. `fetched` records the request, not what was
// filled.
uia::CachedProperties read_properties(Desktop& desktop, const Node* node, uia::Properties properties) {
  uia::CachedProperties out;
  out.fetched = properties;
  if (!node) {
    out.name = kDesktopName;
    out.class_name = kDesktopClass;
    out.control_type = uia::ControlType::Pane;
    out.bounding_rectangle = {0, 0, 1920, 1080};
    out.is_enabled = true;
    out.runtime_id = runtime_id_of(nullptr);
    return out;
  }
  if (properties & uia::kName) out.name = node->name;
  if (properties & uia::kAutomationId) out.automation_id = node->automation_id;
  if (properties & uia::kClassName) out.class_name = node->class_name;
  out.control_type = node->type;
  out.bounding_rectangle = node->rect;
  out.is_enabled = node->enabled;
  if (properties & uia::kRuntimeId) out.runtime_id = runtime_id_of(node);
  if (properties & uia::kIsOffscreen) out.is_offscreen = offscreen(desktop, *node);
  // Left at its default when the node is not selectable or the client has no patterns.
  if ((properties & uia::kIsSelected) && node->selectable && desktop.automation_client.patterns) {
    out.is_selected = node->selected;
  }
  return out;
}

// A client without patterns answers every pattern call so.
void require_patterns(const Desktop& desktop, const char* pattern) {
  if (!desktop.automation_client.patterns) {
    throw uia::NotImplemented(std::string(pattern) + " pattern: not implemented by this UI Automation client");
  }
}

}  // namespace

// root_ is settled here because an expired weak pointer looks the same as one that was never set.
// Without the flag, an element whose node has died would pass for the desktop.
SimElement::SimElement(Desktop& desktop, std::shared_ptr<Node> node)
    : desktop_(desktop), node_(node), root_(node == nullptr) {}

// Returns null only for the desktop root, so callers test either root_ or the result. The shared
// pointer keeps the node alive while the caller uses it. A node that belongs to no window counts
// as gone.
std::shared_ptr<Node> SimElement::node() const {
  if (root_) return nullptr;
  auto node = node_.lock();
  if (!node || !node->alive() || node->window() == 0) {
    throw uia::ElementNotAvailable("element is not available");
  }
  // An unreadable node gives the same error as a vanished one, though it is still in the tree.
  // Failed attempts are not noted as reads.
  if (node->unreadable) throw uia::ElementNotAvailable("element is not available");
  desktop_.note_read(*node);
  return node;
}

std::string SimElement::name() const {
  auto guard = desktop_.enter_automation();
  return root_ ? kDesktopName : node()->name;
}

std::string SimElement::automation_id() const {
  auto guard = desktop_.enter_automation();
  return root_ ? "" : node()->automation_id;
}

std::string SimElement::class_name() const {
  auto guard = desktop_.enter_automation();
  return root_ ? kDesktopClass : node()->class_name;
}

uia::ControlType SimElement::control_type() const {
  auto guard = desktop_.enter_automation();
  return root_ ? uia::ControlType::Pane : node()->type;
}

platform::Rect SimElement::bounding_rectangle() const {
  auto guard = desktop_.enter_automation();
  if (root_) return {0, 0, 1920, 1080};
  return node()->rect;
}

platform::ProcessId SimElement::process_id() const {
  auto guard = desktop_.enter_automation();
  if (root_) return 0;
  Window* w = desktop_.window(node()->window());
  return w ? w->pid : 0;
}

platform::WindowHandle SimElement::native_window_handle() const {
  auto guard = desktop_.enter_automation();
  if (root_) return Desktop::kDesktopHandle;
  auto n = node();
  // Only the top node of a window's tree carries the handle; elements below it give 0.
  return n->parent() ? 0 : n->window();
}

bool SimElement::is_enabled() const {
  auto guard = desktop_.enter_automation();
  return root_ || node()->enabled;
}

bool SimElement::is_offscreen() const {
  auto guard = desktop_.enter_automation();
  if (root_) return false;
  return offscreen(desktop_, *node());
}

std::vector<int> SimElement::runtime_id() const {
  auto guard = desktop_.enter_automation();
  if (root_) return runtime_id_of(nullptr);
  return runtime_id_of(node().get());
}

std::vector<std::shared_ptr<uia::ElementRef>> SimElement::children() const {
  auto guard = desktop_.enter_automation();
  std::vector<std::shared_ptr<uia::ElementRef>> out;
  if (root_) {
    // Visible top-level windows with a tree, front to back.
    for (platform::WindowHandle h : desktop_.z_order()) {
      Window* w = desktop_.window(h);
      if (!w->visible || !w->root) continue;
      desktop_.note_read(*w->root);
      out.push_back(std::make_shared<SimElement>(desktop_, w->root));
    }
    return out;
  }
  auto n = node();
  // Each failing call uses up one time-out: with 2 set, two calls throw and the third succeeds.
  // read_below() draws on the same counter.
  if (n->children_time_outs > 0) {
    --n->children_time_outs;
    throw uia::Error("UI Automation call timed out");
  }
  out.reserve(n->children().size());
  // Unreadable children are listed as well; the error comes when one of them is itself read.
  for (const auto& child : n->children()) {
    desktop_.note_read(*child);
    out.push_back(std::make_shared<SimElement>(desktop_, child));
  }
  return out;
}

std::shared_ptr<uia::ElementRef> SimElement::parent() const {
  auto guard = desktop_.enter_automation();
  if (root_) return nullptr;
  auto n = node();
  // Above a window's top node comes the desktop root, which a null node stands for; the root
  // itself has no parent.
  if (Node* p = n->parent()) return std::make_shared<SimElement>(desktop_, p->shared_from_this());
  return std::make_shared<SimElement>(desktop_, nullptr);
}

// Compares the nodes without node(), so a vanished element gives false instead of throwing, even
// when compared with itself. Two desktop roots are equal, and a root never equals a node.
bool SimElement::same_element(const uia::ElementRef& other) const {
  auto* sim = dynamic_cast<const SimElement*>(&other);
  if (!sim) return false;
  ++desktop_.round_trips_;
  if (root_ || sim->root_) return root_ == sim->root_;
  auto a = node_.lock(), b = sim->node_.lock();
  return a && a == b;
}

void SimElement::set_focus() {
  auto guard = desktop_.enter_automation();
  // The client's ability is tested first, so without it even the desktop root throws; with it,
  // focusing the root does nothing.
  if (!desktop_.automation_client.set_focus) {
    throw uia::NotImplemented("SetFocus: not implemented by this UI Automation client");
  }
  if (root_) return;
  auto n = node();
  Window* w = desktop_.window(n->window());
  if (!w || !w->visible || !n->enabled) throw uia::Error("element cannot take the focus");
  // The text is built only when somebody observes, and before the focus moves, so it describes the
  // node as it was.
  if (desktop_.observing_steps()) desktop_.note_step("focus " + Desktop::describe(*n));
  desktop_.focus_node(*n);
}

// Gives false where the pattern methods would throw NotImplemented. A vanished element still
// throws from node(), unless the client has no patterns, as that is tested earlier.
bool SimElement::supports(uia::PatternKind pattern) const {
  auto guard = desktop_.enter_automation();
  if (root_ || !desktop_.automation_client.patterns) return false;
  auto n = node();
  switch (pattern) {
    case uia::PatternKind::SelectionItem:
      return n->selectable;
    case uia::PatternKind::Value:
      return n->value.has_value();
    case uia::PatternKind::Toggle:
      return n->toggle.has_value();
  }
  return false;
}

bool SimElement::is_selected() const {
  auto guard = desktop_.enter_automation();
  require_patterns(desktop_, "SelectionItem");
  auto n = node();
  // For the desktop root node() gives null, which is reported like a missing pattern; value() and
  // toggle_state() do the same.
  if (!n || !n->selectable) throw uia::Error("SelectionItem pattern is not supported");
  return n->selected;
}

void SimElement::select() {
  auto guard = desktop_.enter_automation();
  require_patterns(desktop_, "SelectionItem");
  auto n = node();
  if (!n || !n->selectable) throw uia::Error("SelectionItem pattern is not supported");
  if (desktop_.observing_steps()) desktop_.note_step("select " + Desktop::describe(*n));
  // The step is already noted and the call succeeds, but the selection stays as it was.
  if (n->ignores_select) return;
  // A handler replaces the default selection below, so it has to set `selected` itself if that
  // should change.
  if (n->on_select) {
    n->on_select(*n);
    return;
  }
  // Single selection among siblings. The loop clears this node too, so its own flag must be set
  // afterwards.
  if (Node* p = n->parent()) {
    for (const auto& sibling : p->children()) sibling->selected = false;
  }
  n->selected = true;
}

std::string SimElement::value() const {
  auto guard = desktop_.enter_automation();
  require_patterns(desktop_, "Value");
  auto n = node();
  if (!n || !n->value) throw uia::Error("Value pattern is not supported");
  return *n->value;
}

uia::ToggleState SimElement::toggle_state() const {
  auto guard = desktop_.enter_automation();
  require_patterns(desktop_, "Toggle");
  auto n = node();
  if (!n || !n->toggle) throw uia::Error("Toggle pattern is not supported");
  return *n->toggle;
}

// Lists nodes depth first, each followed by its descendants, so order and depth together give the
// tree. This element has depth 0: a window A with child A1, then a window B, read from the
// desktop, come out as A 1, A1 2, B 1. With max_depth 1 only the direct children are added.
std::vector<uia::CachedNode> SimElement::read_subtree(uia::Properties properties, int max_depth,
                                                      bool include_self) const {
  auto guard = desktop_.enter_automation();
  std::vector<uia::CachedNode> out;
  if (root_) {
    if (include_self) out.push_back({std::make_shared<SimElement>(desktop_, nullptr), 0, read_properties(desktop_, nullptr, properties)});
    // Needed here because the windows are added by this loop; read_below() checks the limit only
    // for what lies under them.
    if (max_depth < 1) return out;
    // Visible top-level windows with a tree, front to back, as children() lists them.
    for (platform::WindowHandle h : desktop_.z_order()) {
      Window* w = desktop_.window(h);
      if (!w->visible || !w->root) continue;
      desktop_.note_read(*w->root);
      // An unreadable window is listed without properties and its branch skipped, so the others
      // can still be read. When the element being read is itself unreadable, node() throws
      // instead.
      if (w->root->unreadable) {
        out.push_back({std::make_shared<SimElement>(desktop_, w->root), 1, {}});
        continue;
      }
      out.push_back({std::make_shared<SimElement>(desktop_, w->root), 1, read_properties(desktop_, w->root.get(), properties)});
      read_below(w->root, 1, max_depth, properties, out);
    }
    return out;
  }
  auto n = node();
  if (include_self) out.push_back({std::make_shared<SimElement>(desktop_, n), 0, read_properties(desktop_, n.get(), properties)});
  read_below(n, 0, max_depth, properties, out);
  return out;
}

void SimElement::read_below(const std::shared_ptr<Node>& node, int depth, int max_depth, uia::Properties properties,
                            std::vector<uia::CachedNode>& out) const {
  // Tested before the time-outs, so a node whose children are not wanted does not use one up.
  if (depth >= max_depth) return;
  // A busy client times out the whole request, not one branch of it.
  if (node->children_time_outs > 0) {
    --node->children_time_outs;
    // The exception leaves read_subtree() as well, and the nodes gathered so far are lost with its
    // local list.
    throw uia::Error("UI Automation call timed out");
  }
  for (const auto& child : node->children()) {
    desktop_.note_read(*child);
    if (child->unreadable) {
      out.push_back({std::make_shared<SimElement>(desktop_, child), depth + 1, {}});
      continue;
    }
    out.push_back({std::make_shared<SimElement>(desktop_, child), depth + 1, read_properties(desktop_, child.get(), properties)});
    read_below(child, depth + 1, max_depth, properties, out);
  }
}

uia::Element Automation::element_from_handle(platform::WindowHandle handle) {
  auto guard = desktop_.enter_automation();
  // root() enters automation again while this guard is held, so enter_automation() has to allow
  // nesting.
  if (handle == Desktop::kDesktopHandle) return root();
  Window* w = desktop_.window(handle);
  // An unknown handle or a window without a tree gives an empty element rather than an error.
  if (!w || !w->root) return {};
  desktop_.note_read(*w->root);
  return uia::Element(std::make_shared<SimElement>(desktop_, w->root));
}

uia::Element Automation::root() {
  auto guard = desktop_.enter_automation();
  return uia::Element(std::make_shared<SimElement>(desktop_, nullptr));
}

uia::Element Automation::focused_element() {
  auto guard = desktop_.enter_automation();
  Node* n = desktop_.focused_node();
  // With nothing focused the result is an empty element, not the desktop root.
  if (!n) return {};
  return uia::Element(std::make_shared<SimElement>(desktop_, n->shared_from_this()));
}

// Takes no guard, unlike the lookups above. The node must be owned by a shared_ptr, as
// shared_from_this() throws otherwise.
uia::Element Automation::element_for(Node& node) {
  return uia::Element(std::make_shared<SimElement>(desktop_, node.shared_from_this()));
}

}  // namespace sim
