#pragma once
// UI Automation access: elements, search, patterns and input.
//
// `Element` is a copyable value handle to one UI element; it may be empty.
// Property reads go to the backend (`ElementRef`) each time, so a value is
// never stale; reading an element that has gone away throws
// `ElementNotAvailable`, which callers catch. Input (clicks, keys) goes
// through the desktop's raw keyboard and mouse, and every pause runs on the
// platform clock.
//
// On Windows every backend call is a round trip into the client's process.
// Where a caller reads a list or a subtree whole, it names the properties it
// needs and reads them all in one request (`read_subtree`, `children` with
// properties, `walk` with properties): the elements it gets answer those
// properties from that read, as they were then, and go to the backend for
// everything else (input and patterns always do). `live()` drops the read
// values when an element is kept to be read again later.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "platform/desktop_types.h"

namespace uia {

using platform::Point;
using platform::ProcessId;
using platform::Rect;
using platform::WindowHandle;

// A UI Automation failure other than a vanished or missing element.
class Error : public errors::NamedError {
 public:
  using NamedError::NamedError;
  std::string kind() const override { return "UIAutomationError"; }
};

// The element has gone away (or the handle is empty).
class ElementNotAvailable : public Error {
 public:
  using Error::Error;
  std::string kind() const override { return "ElementNotAvailableError"; }
};

// A locator used without a successful existence test found nothing.
class ElementNotFound : public Error {
 public:
  using Error::Error;
  std::string kind() const override { return "ElementNotFoundError"; }
};

// The client did not answer within its time limit (a busy program): worth
// trying again later.
class Timeout : public Error {
 public:
  using Error::Error;
  std::string kind() const override { return "TimeoutError"; }
};

// The UI Automation client lacks the call (it answered "not implemented")
// and the backend has no other way to it.
class NotImplemented : public Error {
 public:
  using Error::Error;
  std::string kind() const override { return "UIAutomationNotImplementedError"; }
};

// UI Automation control type ids (UIA_*ControlTypeId).
enum class ControlType : int {
  Unknown = 0,
  Button = 50000,
  Calendar = 50001,
  CheckBox = 50002,
  ComboBox = 50003,
  Edit = 50004,
  Hyperlink = 50005,
  Image = 50006,
  ListItem = 50007,
  List = 50008,
  Menu = 50009,
  MenuBar = 50010,
  MenuItem = 50011,
  ProgressBar = 50012,
  RadioButton = 50013,
  ScrollBar = 50014,
  Slider = 50015,
  Spinner = 50016,
  StatusBar = 50017,
  Tab = 50018,
  TabItem = 50019,
  Text = 50020,
  ToolBar = 50021,
  ToolTip = 50022,
  Tree = 50023,
  TreeItem = 50024,
  Custom = 50025,
  Group = 50026,
  Thumb = 50027,
  DataGrid = 50028,
  DataItem = 50029,
  Document = 50030,
  SplitButton = 50031,
  Window = 50032,
  Pane = 50033,
  Header = 50034,
  HeaderItem = 50035,
  Table = 50036,
  TitleBar = 50037,
  Separator = 50038,
  SemanticZoom = 50039,
  AppBar = 50040,
};

// "ButtonControl", "ListItemControl", ...; "Control" for an unknown id.
std::string control_type_name(ControlType type);
// The type for "ButtonControl" or "Button"; absent for anything else.
std::optional<ControlType> control_type_from_name(std::string_view name);

enum class ToggleState { Off = 0, On = 1, Indeterminate = 2 };

enum class PatternKind { SelectionItem, Value, Toggle };

// Properties a batched read fetches with the elements; combine with |.
enum Property : unsigned {
  kName = 1u << 0,
  kAutomationId = 1u << 1,
  kClassName = 1u << 2,
  kControlType = 1u << 3,
  kBoundingRectangle = 1u << 4,
  kIsEnabled = 1u << 5,
  kRuntimeId = 1u << 6,
  kIsOffscreen = 1u << 7,
  // SelectionItem's IsSelected, where the element offers the pattern.
  kIsSelected = 1u << 8,
};
using Properties = unsigned;
inline constexpr Properties kIdentity = kName | kAutomationId | kClassName | kControlType;
inline constexpr Properties kAllProperties = kIdentity | kBoundingRectangle | kIsEnabled;

// The values of one batched read of an element; only those in `fetched`
// were read.
struct CachedProperties {
  Properties fetched = 0;
  std::string name;
  std::string automation_id;
  std::string class_name;
  ControlType control_type = ControlType::Unknown;
  Rect bounding_rectangle;
  bool is_enabled = false;
  std::vector<int> runtime_id;
  bool is_offscreen = false;
  // Absent when the element offers no SelectionItem pattern (or the client
  // cannot read it).
  std::optional<bool> is_selected;

  bool has(Property property) const { return (fetched & property) != 0; }
};

class ElementRef;

// One element of a batched read, in pre-order with its depth below the
// start (start = 0).
struct CachedNode {
  std::shared_ptr<ElementRef> ref;
  int depth = 0;
  CachedProperties properties;
};

// What a backend implements for one element. Every call may throw
// ElementNotAvailable when the element has gone away.
class ElementRef {
 public:
  virtual ~ElementRef() = default;
  virtual std::string name() const = 0;
  virtual std::string automation_id() const = 0;
  virtual std::string class_name() const = 0;
  virtual ControlType control_type() const = 0;
  virtual Rect bounding_rectangle() const = 0;
  virtual ProcessId process_id() const = 0;
  virtual WindowHandle native_window_handle() const = 0;
  virtual bool is_enabled() const = 0;
  virtual std::vector<int> runtime_id() const = 0;
  // Not on screen: scrolled out of view, or its window hidden or minimised.
  virtual bool is_offscreen() const = 0;
  // Raw view.
  virtual std::vector<std::shared_ptr<ElementRef>> children() const = 0;
  virtual std::shared_ptr<ElementRef> parent() const = 0;
  virtual bool same_element(const ElementRef& other) const = 0;
  // Throws NotImplemented when the client cannot set the focus.
  virtual void set_focus() = 0;
  virtual bool supports(PatternKind pattern) const = 0;
  virtual bool is_selected() const = 0;
  virtual void select() = 0;
  virtual std::string value() const = 0;
  virtual ToggleState toggle_state() const = 0;
  // The element's subtree down to `max_depth` (children are depth 1) with
  // `properties`, in pre-order, the element itself first when
  // `include_self`, in ONE backend request. An unreadable element comes with
  // `fetched` 0 (reads go to the backend and fail there) and no branch; the
  // element itself gone throws ElementNotAvailable, a failed request uia::Error.
  virtual std::vector<CachedNode> read_subtree(Properties properties, int max_depth,
                                               bool include_self) const = 0;
  // Whether a whole subtree costs about what one level costs (true where a
  // read is one request). A backend that pays for every element found
  // answers false, and walks that may stop early read level by level.
  virtual bool reads_subtrees_whole() const { return true; }
};

class Element;
class SelectionItemPattern;
class ValuePattern;
class TogglePattern;

// One element met by a walk, with its depth below the start (start = 0).
struct WalkEntry;

class Element {
 public:
  Element() = default;
  explicit Element(std::shared_ptr<ElementRef> ref) : ref_(std::move(ref)) {}
  // An element from a batched read: `cached` answers the properties it holds.
  Element(std::shared_ptr<ElementRef> ref, CachedProperties cached);

  bool empty() const { return !ref_; }
  explicit operator bool() const { return !empty(); }
  // Same UI element (not merely equal properties); two empty handles are equal.
  bool operator==(const Element& other) const;

  std::string name() const;
  std::string automation_id() const;
  std::string class_name() const;
  ControlType control_type() const;
  // "ButtonControl", "EditControl", ...
  std::string control_type_name() const;
  Rect bounding_rectangle() const;
  ProcessId process_id() const;
  WindowHandle native_window_handle() const;
  bool is_enabled() const;
  std::vector<int> runtime_id() const;
  bool is_offscreen() const;

  // Raw view navigation.
  std::vector<Element> children() const;
  // The children with `properties` read in one request (see read_subtree).
  std::vector<Element> children(Properties properties) const;
  // Empty at the desktop root.
  Element parent() const;
  // Depth-first pre-order walk down to `max_depth` (children are depth 1);
  // with `include_self` the start element comes first at depth 0. The
  // visitor returns false to stop the walk. An element whose children
  // cannot be read (it vanished) ends only its own branch.
  void walk(int max_depth, bool include_self,
            const std::function<bool(const Element&, int depth)>& visit) const;
  std::vector<WalkEntry> walk(int max_depth, bool include_self = false) const;
  // The same walk over one batched read of the subtree with `properties`
  // (see read_subtree): visits what the read found, in the same order; an
  // element gone before the read is an empty walk.
  void walk(int max_depth, bool include_self, Properties properties,
            const std::function<bool(const Element&, int depth)>& visit) const;

  // The subtree down to `max_depth` (children are depth 1) in pre-order,
  // read with `properties` in ONE backend request; the start comes first at
  // depth 0 when `include_self`. The elements answer those properties from
  // this read. Throws ElementNotAvailable when this element is gone and
  // uia::Error when the request fails.
  std::vector<WalkEntry> read_subtree(Properties properties, int max_depth, bool include_self = false) const;

  // This element without values from a batched read: every read goes to
  // the backend again.
  Element live() const { return Element(ref_); }
  // Whether `property` is answered from a batched read.
  bool cached(Property property) const { return cache_ && cache_->has(property); }
  // IsSelected as the batched read found it; absent when it was not read.
  std::optional<bool> cached_selection() const {
    return cached(kIsSelected) ? cache_->is_selected : std::nullopt;
  }

  // Patterns; absent when the element does not support them (or the
  // client offers no patterns at all). An element has no selection state of
  // its own: read it through SelectionItem. An element from a batched read
  // with kIsSelected answers selection_item() and its is_selected() from
  // that read.
  std::optional<SelectionItemPattern> selection_item() const;
  std::optional<ValuePattern> value_pattern() const;
  std::optional<TogglePattern> toggle_pattern() const;

  // Input. Clicks aim at the centre of the bounding rectangle and throw
  // uia::Error, clicking nothing, where that point would not reach the
  // element: the rectangle is empty, the element is off screen, or it is a
  // list row (ListItem) whose centre lies outside its list or its window.
  // Each waits `wait` seconds afterwards.
  // `simulate_move` moves the cursor there in visible steps, otherwise the
  // cursor is placed directly. Every press is checked first and withheld
  // (InputWithheld, uia_input.h) while the element's program, when it is
  // the guarded one, is not in front.
  void click(bool simulate_move = true, double wait = kActionWait) const;
  void double_click(double wait = kActionWait) const;
  void set_focus() const;
  // SetFocus where the client has it; false, with nothing done, where it
  // has not. For callers that click the element next anyway: set_focus()'s
  // click and theirs would make a double click.
  bool set_focus_if_supported() const;
  // Focuses the element, then types the key sequence (see keys.h).
  void send_keys(std::string_view keys, double interval = kKeyInterval,
                 double wait = kActionWait) const;
  // For the element of a top-level window: restore it when minimised, show
  // it when hidden, bring it to the foreground, then wait. False when the
  // element has no window or the window refused the foreground.
  bool activate(double wait = kActionWait) const;

  // Pause after clicks, key sequences and Select.
  static constexpr double kActionWait = 0.5;
  // Pause between typed keys.
  static constexpr double kKeyInterval = 0.01;

  // The backend handle, for backends and their tests.
  const std::shared_ptr<ElementRef>& ref() const { return ref_; }

 private:
  ElementRef& checked() const;
  std::shared_ptr<ElementRef> ref_;
  std::shared_ptr<const CachedProperties> cache_;
};

struct WalkEntry {
  Element element;
  int depth = 0;
};

class SelectionItemPattern {
 public:
  explicit SelectionItemPattern(Element element) : element_(std::move(element)) {}
  bool is_selected() const;
  // Selects the element, then waits `wait` seconds.
  void select(double wait = Element::kActionWait) const;

 private:
  Element element_;
};

class ValuePattern {
 public:
  explicit ValuePattern(Element element) : element_(std::move(element)) {}
  std::string value() const;

 private:
  Element element_;
};

class TogglePattern {
 public:
  explicit TogglePattern(Element element) : element_(std::move(element)) {}
  ToggleState toggle_state() const;

 private:
  Element element_;
};

// Where elements come from; one per platform bundle.
class Automation {
 public:
  virtual ~Automation() = default;
  // The element of a window; empty for 0 or a handle that is not a window.
  virtual Element element_from_handle(WindowHandle handle) = 0;
  // The desktop, parent of every top-level window's element.
  virtual Element root() = 0;
  // The element that holds the keyboard focus; empty when none does.
  virtual Element focused_element() = 0;
};

// Shorthands over the installed platform's automation.
Element from_handle(WindowHandle handle);
Element desktop_root();
Element focused_element();

// Left click at a screen point meant for the guarded program: place the
// cursor, button down, 50 ms, up, then wait `wait` seconds. Withheld
// (InputWithheld) while that program is not in front.
void click_at(int x, int y, double wait = Element::kActionWait);
// Moves the cursor to the point in visible steps (no click).
void move_cursor_to(int x, int y);

// Calls `find` until it gives an element, retrying every `interval`
// seconds; empty once `limit` seconds have passed.
Element poll_for(double limit, double interval, const std::function<Element()>& find);

// Search conditions below a start element. The first match of a pre-order
// walk that skips the start element wins; conditions left unset are not
// tested. `max_depth` counts from the start's children (depth 1).
struct Conditions {
  std::optional<ControlType> control_type;
  std::optional<std::string> name;
  std::optional<std::string> class_name;
  std::optional<std::string> automation_id;
  // Extra test, for conditions the fields above cannot express.
  std::function<bool(const Element&)> predicate;

  bool matches(const Element& element) const;
};

// A lazily searched element. `exists` searches until found or the limit
// passes, retrying every `kSearchInterval`; it remembers what it found.
// `element` gives the remembered element, or searches for up to
// `kUntestedSearchLimit` and throws ElementNotFound.
class Locator {
 public:
  static constexpr double kDefaultExistsLimit = 5.0;
  static constexpr double kUntestedSearchLimit = 10.0;
  static constexpr double kSearchInterval = 0.5;
  static constexpr int kUnlimitedDepth = 0x7fffffff;

  // How a search reads the tree.
  enum class Reading {
    // The subtree in one request. On Windows a batched read deeper than the
    // children fetches everything below the start, whatever the depth.
    Subtree,
    // Each element's children in one request, a level only when the level
    // above had no match: a shallow search in a large tree reads no more
    // than it needs. The shallowest match wins, the first in its level.
    LevelByLevel,
  };

  // Searches below `start`, or below the desktop root when it is empty.
  Locator(Element start, Conditions conditions, int max_depth = kUnlimitedDepth,
          Reading reading = Reading::Subtree);

  bool exists(double limit = kDefaultExistsLimit, double interval = kSearchInterval);
  Element element();
  // The found element, or an empty one after `limit` seconds.
  Element find(double limit = kDefaultExistsLimit);
  // One pass over the tree, no waiting; empty when nothing matches now.
  Element search_once() const;

  const Conditions& conditions() const { return conditions_; }
  std::string describe() const;

 private:
  Element search_subtree(const Element& start) const;
  Element search_levels(const Element& start) const;

  Element start_;
  Conditions conditions_;
  int max_depth_;
  Reading reading_;
  Element found_;
};

}  // namespace uia
