#include "platform/uia.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/foreground.h"
#include "platform/notices.h"
#include "platform/platform.h"
#include "platform/uia_input.h"
#include "platform/uia_keys.h"

namespace uia {
namespace {

struct TypeName {
  ControlType type;
  const char* name;
};

constexpr TypeName kTypeNames[] = {
    {ControlType::Button, "ButtonControl"},
    {ControlType::Calendar, "CalendarControl"},
    {ControlType::CheckBox, "CheckBoxControl"},
    {ControlType::ComboBox, "ComboBoxControl"},
    {ControlType::Edit, "EditControl"},
    {ControlType::Hyperlink, "HyperlinkControl"},
    {ControlType::Image, "ImageControl"},
    {ControlType::ListItem, "ListItemControl"},
    {ControlType::List, "ListControl"},
    {ControlType::Menu, "MenuControl"},
    {ControlType::MenuBar, "MenuBarControl"},
    {ControlType::MenuItem, "MenuItemControl"},
    {ControlType::ProgressBar, "ProgressBarControl"},
    {ControlType::RadioButton, "RadioButtonControl"},
    {ControlType::ScrollBar, "ScrollBarControl"},
    {ControlType::Slider, "SliderControl"},
    {ControlType::Spinner, "SpinnerControl"},
    {ControlType::StatusBar, "StatusBarControl"},
    {ControlType::Tab, "TabControl"},
    {ControlType::TabItem, "TabItemControl"},
    {ControlType::Text, "TextControl"},
    {ControlType::ToolBar, "ToolBarControl"},
    {ControlType::ToolTip, "ToolTipControl"},
    {ControlType::Tree, "TreeControl"},
    {ControlType::TreeItem, "TreeItemControl"},
    {ControlType::Custom, "CustomControl"},
    {ControlType::Group, "GroupControl"},
    {ControlType::Thumb, "ThumbControl"},
    {ControlType::DataGrid, "DataGridControl"},
    {ControlType::DataItem, "DataItemControl"},
    {ControlType::Document, "DocumentControl"},
    {ControlType::SplitButton, "SplitButtonControl"},
    {ControlType::Window, "WindowControl"},
    {ControlType::Pane, "PaneControl"},
    {ControlType::Header, "HeaderControl"},
    {ControlType::HeaderItem, "HeaderItemControl"},
    {ControlType::Table, "TableControl"},
    {ControlType::TitleBar, "TitleBarControl"},
    {ControlType::Separator, "SeparatorControl"},
    {ControlType::SemanticZoom, "SemanticZoomControl"},
    {ControlType::AppBar, "AppBarControl"},
};

// How long a click holds the button down.
constexpr double kClickHold = 0.05;

// The element's own properties, read now in one request.
Element read_now(const Element& element, Properties properties) {
  std::vector<WalkEntry> read = element.read_subtree(properties, 0, true);
  if (read.empty()) throw ElementNotAvailable("element is not available");
  return std::move(read.front().element);
}

// A row's centre must lie inside its list (the nearest List above it) and
// its window (the top of its tree, just below the desktop): a row scrolled
// partly out of view still reports its whole rectangle.
void require_row_in_view(const Element& row, Point center) {
  std::optional<Rect> window;
  bool list_seen = false;
  try {
    for (Element ancestor = row.parent(); ancestor;) {
      Element above = ancestor.parent();
      if (!above) break;  // the desktop itself
      const Element read = read_now(ancestor, kControlType | kBoundingRectangle);
      if (!list_seen && read.control_type() == ControlType::List) {
        list_seen = true;
        if (!read.bounding_rectangle().contains(center.x, center.y)) {
          throw Error("row's centre lies outside its list's view: " + row.name());
        }
      }
      window = read.bounding_rectangle();
      ancestor = std::move(above);
    }
  } catch (const NotImplemented& e) {
    platform::notice_once("uia.parent", std::string("UI Automation: ") + e.what() +
                                            "; rows are clicked without checking that their list and window show them");
    return;
  }
  if (window && !window->contains(center.x, center.y)) {
    throw Error("row's centre lies outside its window: " + row.name());
  }
}

// A click at the element's centre lands on whatever lies at that point; an
// element out of view gets refused rather than let a neighbouring control
// or another program take the click.
Point clickable_center(const Element& element) {
  // Always where the element is now, never where a batched read saw it.
  const Element now = read_now(element, kName | kControlType | kBoundingRectangle | kIsOffscreen);
  const Rect rect = now.bounding_rectangle();
  if (rect.empty()) throw Error("element has no area to click: " + now.name());
  if (now.is_offscreen()) throw Error("element is off screen: " + now.name());
  const Point center = rect.center();
  if (now.control_type() == ControlType::ListItem) require_row_in_view(now, center);
  return center;
}

// What a search reads of every element to test the conditions.
Properties tested_properties(const Conditions& conditions) {
  Properties tested = 0;
  if (conditions.control_type) tested |= kControlType;
  if (conditions.automation_id) tested |= kAutomationId;
  if (conditions.class_name) tested |= kClassName;
  if (conditions.name) tested |= kName;
  // What a predicate reads is unknown; these are what predicates read most.
  if (conditions.predicate) tested |= kIdentity;
  return tested;
}

bool walk_below(const Element& element, int depth, int max_depth,
                const std::function<bool(const Element&, int)>& visit) {
  if (depth >= max_depth) return true;
  std::vector<Element> kids;
  try {
    kids = element.children();
  } catch (const ElementNotAvailable&) {
    return true;  // a vanished branch ends here; the walk goes on
  }
  for (const Element& child : kids) {
    if (!visit(child, depth + 1)) return false;
    if (!walk_below(child, depth + 1, max_depth, visit)) return false;
  }
  return true;
}

}  // namespace

std::string control_type_name(ControlType type) {
  for (const auto& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return "Control";
}

std::optional<ControlType> control_type_from_name(std::string_view name) {
  for (const auto& entry : kTypeNames) {
    std::string_view full = entry.name;
    if (name == full || name == full.substr(0, full.size() - 7)) return entry.type;
  }
  return std::nullopt;
}

// --- Element ---

ElementRef& Element::checked() const {
  if (!ref_) throw ElementNotAvailable("empty element");
  return *ref_;
}

bool Element::operator==(const Element& other) const {
  if (!ref_ || !other.ref_) return !ref_ && !other.ref_;
  if (ref_ == other.ref_) return true;
  try {
    return ref_->same_element(*other.ref_);
  } catch (const ElementNotAvailable&) {
    return false;
  }
}

Element::Element(std::shared_ptr<ElementRef> ref, CachedProperties cached)
    : ref_(std::move(ref)), cache_(std::make_shared<const CachedProperties>(std::move(cached))) {}

std::string Element::name() const { return cached(kName) ? cache_->name : checked().name(); }
std::string Element::automation_id() const {
  return cached(kAutomationId) ? cache_->automation_id : checked().automation_id();
}
std::string Element::class_name() const { return cached(kClassName) ? cache_->class_name : checked().class_name(); }
ControlType Element::control_type() const {
  return cached(kControlType) ? cache_->control_type : checked().control_type();
}
std::string Element::control_type_name() const { return uia::control_type_name(control_type()); }
Rect Element::bounding_rectangle() const {
  return cached(kBoundingRectangle) ? cache_->bounding_rectangle : checked().bounding_rectangle();
}
ProcessId Element::process_id() const { return checked().process_id(); }
WindowHandle Element::native_window_handle() const { return checked().native_window_handle(); }
bool Element::is_enabled() const { return cached(kIsEnabled) ? cache_->is_enabled : checked().is_enabled(); }
bool Element::is_offscreen() const { return cached(kIsOffscreen) ? cache_->is_offscreen : checked().is_offscreen(); }
std::vector<int> Element::runtime_id() const {
  return cached(kRuntimeId) ? cache_->runtime_id : checked().runtime_id();
}

std::vector<Element> Element::children() const {
  auto refs = checked().children();
  std::vector<Element> out;
  out.reserve(refs.size());
  for (auto& ref : refs) out.emplace_back(std::move(ref));
  return out;
}

std::vector<Element> Element::children(Properties properties) const {
  std::vector<Element> out;
  for (WalkEntry& entry : read_subtree(properties, 1)) out.push_back(std::move(entry.element));
  return out;
}

std::vector<WalkEntry> Element::read_subtree(Properties properties, int max_depth, bool include_self) const {
  std::vector<CachedNode> nodes = checked().read_subtree(properties, max_depth, include_self);
  std::vector<WalkEntry> out;
  out.reserve(nodes.size());
  for (CachedNode& node : nodes) out.push_back({Element(std::move(node.ref), std::move(node.properties)), node.depth});
  return out;
}

namespace {

// The batched walk one level at a time, in the same pre-order: a visitor
// that stops early (a search that found its element) has then found only
// what came before it. False when the visitor stopped.
bool walk_levels(const Element& element, int depth, int max_depth, Properties properties,
                 const std::function<bool(const Element&, int)>& visit) {
  if (depth >= max_depth) return true;
  std::vector<Element> children;
  try {
    children = element.children(properties);
  } catch (const ElementNotAvailable&) {
    return true;  // gone: its branch ends
  }
  for (const Element& child : children) {
    if (!visit(child, depth + 1)) return false;
    if (!walk_levels(child, depth + 1, max_depth, properties, visit)) return false;
  }
  return true;
}

}  // namespace

void Element::walk(int max_depth, bool include_self, Properties properties,
                   const std::function<bool(const Element&, int)>& visit) const {
  if (!checked().reads_subtrees_whole()) {
    if (include_self) {
      std::vector<WalkEntry> self;
      try {
        self = read_subtree(properties, 0, true);
      } catch (const ElementNotAvailable&) {
        return;
      }
      if (self.empty() || !visit(self.front().element, 0)) return;
    }
    walk_levels(*this, 0, max_depth, properties, visit);
    return;
  }
  std::vector<WalkEntry> entries;
  try {
    entries = read_subtree(properties, max_depth, include_self);
  } catch (const ElementNotAvailable&) {
    if (empty()) throw;
    return;  // gone before it was read: nothing to visit
  }
  for (const WalkEntry& entry : entries) {
    if (!visit(entry.element, entry.depth)) return;
  }
}

Element Element::parent() const { return Element(checked().parent()); }

void Element::walk(int max_depth, bool include_self,
                   const std::function<bool(const Element&, int)>& visit) const {
  checked();
  if (include_self && !visit(*this, 0)) return;
  walk_below(*this, 0, max_depth, visit);
}

std::vector<WalkEntry> Element::walk(int max_depth, bool include_self) const {
  std::vector<WalkEntry> out;
  walk(max_depth, include_self, [&](const Element& e, int depth) {
    out.push_back({e, depth});
    return true;
  });
  return out;
}

std::optional<SelectionItemPattern> Element::selection_item() const {
  if (cached(kIsSelected)) {
    if (!cache_->is_selected) return std::nullopt;
    return SelectionItemPattern(*this);
  }
  if (!checked().supports(PatternKind::SelectionItem)) return std::nullopt;
  return SelectionItemPattern(*this);
}

std::optional<ValuePattern> Element::value_pattern() const {
  if (!checked().supports(PatternKind::Value)) return std::nullopt;
  return ValuePattern(*this);
}

std::optional<TogglePattern> Element::toggle_pattern() const {
  if (!checked().supports(PatternKind::Toggle)) return std::nullopt;
  return TogglePattern(*this);
}

void Element::click(bool simulate_move, double wait) const {
  const Point center = clickable_center(*this);
  const ProcessId target = process_id();
  auto& desktop = platform::desktop();
  if (simulate_move) move_cursor_to(center.x, center.y);
  desktop.set_cursor_pos(center.x, center.y);
  press_left_button_for(target, kClickHold);
  platform::clock().sleep(wait);
}

void Element::double_click(double wait) const {
  const Point center = clickable_center(*this);
  const ProcessId target = process_id();
  platform::desktop().set_cursor_pos(center.x, center.y);
  press_left_button_for(target, kClickHold);
  platform::clock().sleep(0.05);
  press_left_button_for(target, kClickHold);
  platform::clock().sleep(wait);
}

void Element::set_focus() const {
  try {
    checked().set_focus();
  } catch (const NotImplemented& e) {
    // A client without SetFocus: focus it as a person would, by a click.
    platform::notice_once("uia.set_focus", std::string("UI Automation: ") + e.what() +
                                               "; elements are focused by a click at their centre instead");
    click(false, 0.0);
  }
}

bool Element::set_focus_if_supported() const {
  try {
    checked().set_focus();
    return true;
  } catch (const NotImplemented&) {
    return false;
  }
}

void Element::send_keys(std::string_view keys, double interval, double wait) const {
  set_focus();
  type_strokes(parse_keys(keys), interval, process_id());
  platform::clock().sleep(wait);
}

bool Element::activate(double wait) const {
  const WindowHandle window = native_window_handle();
  if (window == 0) return false;
  auto& desktop = platform::desktop();
  if (desktop.is_iconic(window)) {
    desktop.show_window(window, platform::ShowCommand::Restore);
  } else if (!desktop.is_window_visible(window)) {
    desktop.show_window(window, platform::ShowCommand::Show);
  }
  const bool ok = platform::take_foreground(window);
  platform::clock().sleep(wait);
  return ok;
}

// --- Patterns ---

bool SelectionItemPattern::is_selected() const {
  if (const auto read = element_.cached_selection()) return *read;
  return element_.ref()->is_selected();
}

void SelectionItemPattern::select(double wait) const {
  if (element_.empty()) throw ElementNotAvailable("empty element");
  element_.ref()->select();
  platform::clock().sleep(wait);
}

std::string ValuePattern::value() const { return element_.ref()->value(); }

ToggleState TogglePattern::toggle_state() const { return element_.ref()->toggle_state(); }

// --- Entry points and free input ---

Element from_handle(WindowHandle handle) { return platform::automation().element_from_handle(handle); }
Element desktop_root() { return platform::automation().root(); }
Element focused_element() { return platform::automation().focused_element(); }

void click_at(int x, int y, double wait) {
  platform::desktop().set_cursor_pos(x, y);
  press_left_button(kClickHold);
  platform::clock().sleep(wait);
}

void move_cursor_to(int x, int y) {
  // Visible steps of about 20 pixels, 10 ms apart, at most 30 of them.
  auto& desktop = platform::desktop();
  const Point from = desktop.cursor_pos();
  const int distance = std::max(std::abs(x - from.x), std::abs(y - from.y));
  const int steps = std::min(distance / 20, 30);
  for (int i = 1; i < steps; ++i) {
    desktop.set_cursor_pos(from.x + (x - from.x) * i / steps, from.y + (y - from.y) * i / steps);
    platform::clock().sleep(0.01);
  }
  desktop.set_cursor_pos(x, y);
}

// --- Search ---

bool Conditions::matches(const Element& element) const {
  if (control_type && element.control_type() != *control_type) return false;
  if (automation_id && element.automation_id() != *automation_id) return false;
  if (class_name && element.class_name() != *class_name) return false;
  if (name && element.name() != *name) return false;
  if (predicate && !predicate(element)) return false;
  return true;
}

Locator::Locator(Element start, Conditions conditions, int max_depth, Reading reading)
    : start_(std::move(start)), conditions_(std::move(conditions)), max_depth_(max_depth), reading_(reading) {}

Element Locator::search_once() const {
  const Element start = start_.empty() ? desktop_root() : start_;
  return reading_ == Reading::LevelByLevel ? search_levels(start) : search_subtree(start);
}

Element Locator::search_levels(const Element& start) const {
  const Properties tested = tested_properties(conditions_);
  std::vector<Element> level{start};
  for (int depth = 1; depth <= max_depth_ && !level.empty(); ++depth) {
    std::vector<Element> below;
    for (const Element& parent : level) {
      std::vector<Element> children;
      try {
        children = parent.children(tested);
      } catch (const ElementNotAvailable&) {
        continue;  // a vanished branch ends here
      }
      for (Element& child : children) {
        try {
          if (conditions_.matches(child)) return child.live();
        } catch (const ElementNotAvailable&) {
          // Gone while being read: not a match.
        }
        below.push_back(std::move(child));
      }
    }
    level = std::move(below);
  }
  return {};
}

Element Locator::search_subtree(const Element& start) const {
  Element found;
  try {
    // One request reads what the conditions test; a predicate's own reads
    // go to the backend, and only for elements the fields already matched.
    start.walk(max_depth_, false, tested_properties(conditions_), [&](const Element& element, int) {
      try {
        if (conditions_.matches(element)) {
          found = element.live();
          return false;
        }
      } catch (const ElementNotAvailable&) {
        // Gone while being read: not a match.
      }
      return true;
    });
  } catch (const ElementNotAvailable&) {
    // The start element itself is gone: nothing below it.
  }
  return found;
}

Element poll_for(double limit, double interval, const std::function<Element()>& find) {
  auto& clock = platform::clock();
  const double start = clock.monotonic();
  while (true) {
    if (Element found = find()) return found;
    const double remaining = start + limit - clock.monotonic();
    if (remaining <= 0) return {};
    clock.sleep(std::min(remaining, interval));
  }
}

bool Locator::exists(double limit, double interval) {
  found_ = poll_for(limit, interval, [this] { return search_once(); });
  return !found_.empty();
}

Element Locator::element() {
  if (found_) return found_;
  if (!exists(kUntestedSearchLimit)) {
    throw ElementNotFound("element not found within " + std::to_string(int(kUntestedSearchLimit)) +
                          " s: " + describe());
  }
  return found_;
}

Element Locator::find(double limit) {
  exists(limit);
  return found_;
}

std::string Locator::describe() const {
  std::string out = "{";
  auto add = [&](const char* key, const std::string& value) {
    if (out.size() > 1) out += ", ";
    out += key;
    out += ": ";
    out += value;
  };
  if (conditions_.control_type) add("ControlType", control_type_name(*conditions_.control_type));
  if (conditions_.name) add("Name", "'" + *conditions_.name + "'");
  if (conditions_.class_name) add("ClassName", "'" + *conditions_.class_name + "'");
  if (conditions_.automation_id) add("AutomationId", "'" + *conditions_.automation_id + "'");
  if (max_depth_ != kUnlimitedDepth) add("Depth", std::to_string(max_depth_));
  return out + "}";
}

}  // namespace uia
