/*
 * Turns a recorded JSON document into plain structures and those into live windows. Parsing checks
 * the whole document before a window is created, so a bad record leaves the desktop untouched.
 * Errors carry the path to the offending member, which is extended as the parser descends.
 * Building then copies each element onto a node and routes clicks to the caller's function.
 */
#include "platform/sim/recorded_tree.h"

#include <stdexcept>

#include "platform/sim/sim_desktop.h"

namespace sim {
namespace {

using jsonx::json;

// Recorded trees are deep but not unbounded; a deeper one is a broken file.
constexpr int kMaxDepth = 200;

// With "recorded" as the starting path, a message begins like "scenario:
// recorded.windows[0].tree.children[2].type". It must not return, since callers go on to use the
// value they have just tested.
[[noreturn]] void bad(const std::string& where, const std::string& what) {
  throw std::invalid_argument("scenario: " + where + " " + what);
}

// A missing member and null both count as empty text; another type is an error.
std::string text_at(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (!it->is_string()) bad(where + "." + key, "must be text");
  return it->get<std::string>();
}

bool flag_at(const json& object, const char* key, const std::string& where, bool fallback) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) bad(where + "." + key, "must be true or false");
  return it->get<bool>();
}

// A missing or null rectangle gives the default one. Each number is checked first, so 10.5 is
// refused rather than converted.
Rect rect_at(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_array() || it->size() != 4) bad(where + "." + key, "must be [left, top, right, bottom]");
  for (const auto& v : *it) {
    if (!v.is_number_integer()) bad(where + "." + key, "must hold integers");
  }
  return {(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(), (*it)[3].get<int>()};
}

RecordedElement element_from_json(const json& e, const std::string& where, int depth) {
  if (!e.is_object()) bad(where, "must be an object");
  // The tree's root has depth 0, so depth 200 is accepted and 201 refused. This also bounds the
  // recursion of fill().
  if (depth > kMaxDepth) bad(where, "is nested too deep");
  RecordedElement out;
  const std::string type = text_at(e, "type", where);
  const auto parsed = uia::control_type_from_name(type);
  if (!parsed) bad(where + ".type", "is not a control type: '" + type + "'");
  out.type = *parsed;
  out.name = text_at(e, "name", where);
  out.automation_id = text_at(e, "automation_id", where);
  out.class_name = text_at(e, "class_name", where);
  out.rect = rect_at(e, "rect", where);
  out.enabled = flag_at(e, "enabled", where, true);
  if (auto patterns = e.find("patterns"); patterns != e.end() && !patterns->is_null()) {
    if (!patterns->is_array()) bad(where + ".patterns", "must be an array");
    for (const auto& p : *patterns) {
      const std::string pattern = p.is_string() ? p.get<std::string>() : "";
      if (pattern == "SelectionItem") {
        out.selection_item = true;
      } else if (pattern == "Value") {
        out.value = true;
      } else if (pattern == "Toggle") {
        out.toggle = true;
      } else {
        // An unknown pattern stops the load; skipping it would play back an element that offers
        // less than was recorded.
        bad(where + ".patterns", "holds an unknown pattern (SelectionItem, Value, Toggle)");
      }
    }
  }
  if (auto children = e.find("children"); children != e.end() && !children->is_null()) {
    if (!children->is_array()) bad(where + ".children", "must be an array");
    for (std::size_t i = 0; i < children->size(); ++i) {
      out.children.push_back(element_from_json((*children)[i], where + ".children[" + std::to_string(i) + "]", depth + 1));
    }
  }
  return out;
}

// Copies one element onto a node that already exists, then creates and fills its children. The
// root comes from create_window, the others from node.add().
void fill(Node& node, const RecordedElement& e, const UnrecordedInput& on_input) {
  node.type = e.type;
  node.name = e.name;
  node.automation_id = e.automation_id;
  node.class_name = e.class_name;
  node.rect = e.rect;
  node.enabled = e.enabled;
  if (e.selection_item) node.selectable_item();
  // The record tells only that a pattern was offered, not its state, so a value gets a fixed
  // starting text and a toggle starts as Off.
  if (e.value) node.with_value("");
  if (e.toggle) node.with_toggle(uia::ToggleState::Off);
  // The record has no focus flag, so the type decides: only Edit elements can take the focus.
  node.focusable = e.type == ControlType::Edit;
  if (on_input) {
    // Each handler holds its own copy of on_input, so the caller's function object need not
    // outlive this call. An empty function is not wrapped, because calling it would throw.
    node.on_click = [on_input](Node& n) { on_input(n, "click"); };
    node.on_double_click = [on_input](Node& n) { on_input(n, "double_click"); };
  }
  for (const auto& child : e.children) fill(node.add(child.type), child, on_input);
}

}  // namespace

// The windows member is required but may be an empty array; building such a scene creates nothing
// and returns 0.
RecordedScene recorded_scene_from_json(const json& document, const std::string& where) {
  if (!document.is_object()) bad(where, "must be an object");
  RecordedScene scene;
  auto windows = document.find("windows");
  if (windows == document.end() || !windows->is_array()) bad(where + ".windows", "must be an array");
  for (std::size_t i = 0; i < windows->size(); ++i) {
    const std::string at = where + ".windows[" + std::to_string(i) + "]";
    const json& w = (*windows)[i];
    if (!w.is_object()) bad(at, "must be an object");
    RecordedWindow window;
    window.title = text_at(w, "title", at);
    window.class_name = text_at(w, "class", at);
    window.rect = rect_at(w, "rect", at);
    window.main = flag_at(w, "main", at, false);
    auto tree = w.find("tree");
    // Tested here because the iterator is dereferenced next. A null tree passes this test and is
    // refused by element_from_json() as not being an object.
    if (tree == w.end()) bad(at + ".tree", "is missing");
    window.tree = element_from_json(*tree, at + ".tree", 0);
    scene.windows.push_back(std::move(window));
  }
  return scene;
}

platform::WindowHandle build_recorded_windows(Desktop& desktop, platform::ProcessId pid, const RecordedScene& scene,
                                              const UnrecordedInput& on_input) {
  platform::WindowHandle main = 0;
  for (const auto& recorded : scene.windows) {
    WindowSpec spec;
    spec.pid = pid;
    spec.class_name = recorded.class_name;
    spec.title = recorded.title;
    spec.rect = recorded.rect;
    spec.root_type = recorded.tree.type;
    spec.root_class = recorded.tree.class_name;
    Window& window = desktop.create_window(spec);
    fill(*window.root, recorded.tree, on_input);
    // The first window marked main wins; later marks are ignored.
    if (recorded.main && !main) main = window.handle;
  }
  // Without a main window nothing is activated here, and the caller gets 0.
  if (main) desktop.activate_window(main);
  return main;
}

}  // namespace sim
