/*
 * Keeps one in-memory model of windows, stacking order, foreground, messages, processes, clipboard
 * and registry, and answers the platform interface from it. An interface call starts with enter(),
 * whose guard takes the lock and, in the outermost call, lets pump() deliver posted messages and
 * due timeline actions before the body runs. When that call ends, the step it recorded goes to the
 * observers. Scene functions such as create_window take only lock(), so they apply nothing that is
 * due. windows_ owns the windows, while z_order_ lists the handles of top-level ones, front to
 * back; hiding, minimising or destroying a window is followed by fix_foreground().
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>

#include "common/text.h"
#include "platform/sim/sim_automation.h"

namespace sim {
namespace {

// Where Windows reports a minimised window.
constexpr platform::Rect kIconicRect{-32000, -32000, -31840, -31972};

// Handles of the process's objects are closed with the object; the desktop
// lock guards every use.
class LockedProcessMemory : public platform::ProcessMemory {
 public:
  LockedProcessMemory(Desktop& desktop, ProcessId pid) : desktop_(desktop), pid_(pid) {}
  // Takes lock() rather than enter(), as do the two calls below: memory access applies no due
  // scene change and records no step. The pid is passed to the process table on each use, so no
  // pointer to a process is kept between calls.
  std::uint64_t allocate(std::size_t size) override {
    auto guard = desktop_.lock();
    return desktop_.process_table().allocate(pid_, size);
  }
  bool free(std::uint64_t address) override {
    auto guard = desktop_.lock();
    return desktop_.process_table().free(pid_, address);
  }
  std::optional<platform::Bytes> read(std::uint64_t address, std::size_t size) override {
    auto guard = desktop_.lock();
    return desktop_.process_table().read(pid_, address, size);
  }

 private:
  Desktop& desktop_;
  ProcessId pid_;
};

// Owns the opened key and takes the desktop lock again for each use, because the key outlives the
// open_user_key call whose guard covered the opening. It refers to the desktop, so it must not
// outlive it.
class LockedRegistryKey : public platform::RegistryKey {
 public:
  LockedRegistryKey(Desktop& desktop, std::unique_ptr<platform::RegistryKey> inner)
      : desktop_(desktop), inner_(std::move(inner)) {}
  std::optional<platform::RegistryValue> query_value(const std::string& name) override {
    auto guard = desktop_.lock();
    return inner_->query_value(name);
  }
  void set_dword(const std::string& name, std::uint32_t value) override {
    auto guard = desktop_.lock();
    inner_->set_dword(name, value);
  }

 private:
  Desktop& desktop_;
  std::unique_ptr<platform::RegistryKey> inner_;
};

}  // namespace

// The clock reading taken here is the zero point of now(), so timeline times are independent of
// where the given clock starts.
Desktop::Desktop(platform::Clock& clock)
    : clock_(clock), start_(clock.monotonic()), automation_(std::make_unique<Automation>(*this)) {}

// Defined here because the header only forward-declares Automation, and destroying the unique_ptr
// to it needs the complete type.
Desktop::~Desktop() = default;

uia::Automation& Desktop::automation() { return *automation_; }

long long Desktop::automation_reads_of(WindowHandle window) {
  auto guard = lock();
  // find rather than operator[], so asking about a window that was never read adds no entry.
  const auto it = reads_by_window_.find(window);
  return it == reads_by_window_.end() ? 0 : it->second;
}

// --- Timeline ---

std::unique_lock<std::recursive_mutex> Desktop::lock() { return std::unique_lock(mutex_); }

// The lock is taken in the initialiser list, so call_depth_ is only touched under it. The depth is
// already 1 while pump() runs, so an interface call made by a reaction gets depth 2 and does not
// pump again.
Desktop::CallGuard::CallGuard(Desktop& desktop) : desktop_(desktop), lock_(desktop.mutex_) {
  if (desktop_.call_depth_++ == 0) desktop_.pump();
}

Desktop::CallGuard::~CallGuard() {
  // The body runs before lock_ is released, so observers still run under the lock. The depth is
  // back to 0 by then, which makes an interface call from an observer an outermost call of its
  // own.
  if (--desktop_.call_depth_ == 0) desktop_.end_of_call();
}

void Desktop::sync() { CallGuard guard(*this); }

double Desktop::now() { return clock_.monotonic() - start_; }

void Desktop::at(double when, std::function<void()> action) {
  auto guard = lock();
  // A multimap keeps entries with equal times in the order they were added, so actions scheduled
  // for the same moment run first come, first served.
  timeline_.emplace(when, std::move(action));
}

void Desktop::after(double delay, std::function<void()> action) {
  auto guard = lock();
  // Nothing fires by itself: with now() at 2.0 and a delay of 0.5, the action runs in the first
  // outermost call made at 2.5 or later.
  timeline_.emplace(now() + delay, std::move(action));
}

void Desktop::pump() {
  if (pumping_) return;
  pumping_ = true;
  // Clears the flag on every way out, including an exception from an action; a flag left set would
  // stop all later pumping.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{pumping_};
  // Read once, so the pass has a fixed limit: an action scheduled for a later time waits for
  // another call, even if the clock passes that time while this loop runs.
  const double current = now();
  while (true) {
    // Posted messages go before the next timeline action, and the queue is checked again after
    // each action, so a message posted by a reaction is delivered in this same pass. Each is
    // copied and erased first because its handler may post more.
    if (!posted_.empty()) {
      Posted message = posted_.front();
      posted_.erase(posted_.begin());
      // A message whose window was destroyed after posting is dropped here.
      if (Window* w = window(message.window); w && w->on_message) {
        w->on_message(*w, message.message, message.wparam, message.lparam);
      }
      continue;
    }
    // An entry due exactly now still runs: at 5.0, entries for 3.0 and 5.0 run and one for 5.2
    // stays.
    if (timeline_.empty() || timeline_.begin()->first > current) break;
    // Taken out of the timeline before it runs, since the action may schedule others.
    auto action = std::move(timeline_.begin()->second);
    timeline_.erase(timeline_.begin());
    action();
    note_step("scene change");
  }
}

// --- Steps ---

int Desktop::add_step_observer(StepObserver observer) {
  auto guard = lock();
  const int id = next_step_observer_++;
  step_observers_.emplace(id, std::move(observer));
  return id;
}

void Desktop::remove_step_observer(int id) {
  auto guard = lock();
  step_observers_.erase(id);
}

void Desktop::note_step(std::string step) {
  // Only the outermost call is a step: what its reactions do belongs to it.
  if (!observing_steps() || call_depth_ > 1) return;
  // Repeats in a row collapse: two scene changes followed by a click read "scene change; click
  // (412, 300)". The comparison is with the end of the text, so a step that recurs after a
  // different one is added again.
  if (pending_step_ == step || text::ends_with(pending_step_, "; " + step)) return;
  pending_step_ = pending_step_.empty() ? std::move(step) : pending_step_ + "; " + step;
}

std::string Desktop::describe(const Node& node) {
  std::string label = uia::control_type_name(node.type);
  // The automation id stands in for an empty name; with both empty the label is the control type
  // alone.
  const std::string& shown = node.name.empty() ? node.automation_id : node.name;
  if (!shown.empty()) label += " \"" + text::cut(shown, 40) + "\"";
  return label;
}

void Desktop::end_of_call() {
  if (pending_step_.empty()) return;
  // Moved out and cleared before any observer runs; otherwise an interface call made by an
  // observer would report the same step again when it ended.
  const std::string step = std::move(pending_step_);
  pending_step_.clear();
  // Observers may remove themselves; a failing one must not fail the input
  // that was already given.
  const auto observers = step_observers_;
  // Walking the copy means an observer removed by an earlier one is still told of this step, and
  // one added meanwhile waits for the next.
  for (const auto& [id, observer] : observers) {
    try {
      observer(step);
    } catch (...) {
    }
  }
}

// --- Windows (scene side) ---

Window& Desktop::create_window(const WindowSpec& spec) {
  auto guard = lock();
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  // Handles rise by 0x10 and are not reused, so an old handle cannot come to mean a newer window.
  w.handle = next_handle_;
  next_handle_ += 0x10;
  w.pid = spec.pid;
  w.parent = spec.parent;
  w.class_name = spec.class_name;
  w.title = spec.title;
  w.rect = spec.rect;
  w.visible = spec.visible;
  w.topmost = spec.topmost;
  if (spec.with_tree) {
    w.root = std::make_shared<Node>(spec.root_type, spec.title, "",
                                    spec.root_class.empty() ? spec.class_name : spec.root_class);
    w.root->rect = spec.rect;
    w.root->set_window_handle(w.handle);
  }
  // The Window lives on the heap behind a unique_ptr, so the returned reference stays valid while
  // other windows come and go, until this one is destroyed.
  windows_[w.handle] = std::move(owned);
  if (spec.parent) {
    if (Window* parent = window(spec.parent)) parent->children.push_back(w.handle);
  } else {
    // New windows open in front of the others of their band.
    z_order_.insert(z_order_.begin(), w.handle);
    // Puts the new window into its band: with topmost T and normal A, a normal B goes from [B, T,
    // A] to [T, B, A]. The foreground does not change.
    raise(w.handle);
  }
  return w;
}

void Desktop::destroy_window(WindowHandle handle) {
  auto guard = lock();
  Window* w = window(handle);
  if (!w) return;
  // Walks a copy, because each nested call erases its handle from this window's children.
  for (WindowHandle child : std::vector<WindowHandle>(w->children)) destroy_window(child);
  if (w->root) w->root->remove();
  if (w->parent) {
    if (Window* parent = window(w->parent)) {
      auto& kids = parent->children;
      kids.erase(std::remove(kids.begin(), kids.end(), handle), kids.end());
    }
  }
  // The handle has to leave z_order_ along with windows_: raise() and fix_foreground() use the
  // window of each handle they walk without a null check.
  z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), handle), z_order_.end());
  windows_.erase(handle);
  if (foreground_ == handle) {
    foreground_ = 0;
    fix_foreground();
  }
}

Window* Desktop::window(WindowHandle handle) {
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Climbs the parent links; the result is null for an unknown handle or when a parent in the chain
// no longer exists.
Window* Desktop::top_level(WindowHandle handle) {
  Window* w = window(handle);
  while (w && w->parent) w = window(w->parent);
  return w;
}

bool Desktop::end_process(ProcessId pid) {
  auto guard = lock();
  // Handles are collected first because destroy_window erases from windows_, which would
  // invalidate the loop's iterator. Child windows are left out, as they go with their parents.
  std::vector<WindowHandle> owned;
  for (const auto& [handle, w] : windows_) {
    if (w->pid == pid && w->parent == 0) owned.push_back(handle);
  }
  for (WindowHandle handle : owned) destroy_window(handle);
  return processes_.end(pid);
}

void Desktop::register_launcher(const std::string& image_path, std::function<void()> launch) {
  auto guard = lock();
  launchers_[text::to_lower_ascii(image_path)] = std::move(launch);
}

bool Desktop::launch(const std::string& image_path) {
  auto guard = lock();
  auto it = launchers_.find(text::to_lower_ascii(image_path));
  if (it == launchers_.end()) return false;
  // Runs a copy, so a launcher may register a new one for the same path while it is running.
  auto launcher = it->second;
  launcher();
  return true;
}

// Changes only the stacking order, not the foreground, and ignores child windows. A normal window
// goes behind the leading topmost ones: raising B in [T1, T2, A, B] gives [T1, T2, B, A]. This
// relies on topmost windows standing together at the front.
void Desktop::raise(WindowHandle handle) {
  Window* w = window(handle);
  if (!w || w->parent) return;
  z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), handle), z_order_.end());
  // Topmost windows stay in front of the rest.
  auto pos = z_order_.begin();
  if (!w->topmost) {
    while (pos != z_order_.end() && window(*pos)->topmost) ++pos;
  }
  z_order_.insert(pos, handle);
}

// Only destruction ends a hold. A held window that is hidden or minimised yields null for now, and
// its hold counts again once it is shown.
Window* Desktop::holding_window() {
  Window* w = window(held_foreground_);
  if (!w) held_foreground_ = 0;
  return w && w->visible && !w->minimized ? w : nullptr;
}

void Desktop::hold_foreground(WindowHandle handle) {
  auto guard = lock();
  Window* w = top_level(handle);
  if (!w) return;
  // The earlier hold must go first, or activate_window would turn this window away in favour of
  // the old holder. The window is made topmost before activation so that raise() puts it at the
  // very front.
  held_foreground_ = 0;
  w->topmost = true;
  activate_window(w->handle);
  held_foreground_ = w->handle;
}

void Desktop::activate_window(WindowHandle handle) {
  auto guard = lock();
  Window* w = top_level(handle);
  if (!w) return;
  // Applies to scene code too: while another window holds the foreground, the request is dropped
  // silently.
  if (Window* holder = holding_window(); holder && holder != w) return;
  foreground_ = w->handle;
  foreground_grant_ = false;  // the foreground changed hands
  raise(w->handle);
}

// Restores a usable foreground after windows change. A visible holder wins, then the current
// window if it is still showing, then the frontmost visible, unminimised window that has a tree;
// with none of these the foreground is 0.
void Desktop::fix_foreground() {
  if (Window* holder = holding_window()) {
    foreground_ = holder->handle;
    return;
  }
  if (Window* w = window(foreground_); w && w->visible && !w->minimized) return;
  foreground_ = 0;
  for (WindowHandle handle : z_order_) {
    Window* w = window(handle);
    if (w->visible && !w->minimized && w->root) {
      foreground_ = handle;
      return;
    }
  }
}

// --- platform::Desktop: windows ---

std::vector<WindowHandle> Desktop::enum_windows() {
  auto guard = enter();
  return z_order_;
}

std::vector<WindowHandle> Desktop::enum_child_windows(WindowHandle parent) {
  auto guard = enter();
  std::vector<WindowHandle> out;
  // Depth first, each child ahead of its own descendants: children A and B, with A1 under A, come
  // out as A, A1, B.
  std::function<void(WindowHandle)> visit = [&](WindowHandle h) {
    Window* w = window(h);
    if (!w) return;
    for (WindowHandle child : w->children) {
      out.push_back(child);
      visit(child);
    }
  };
  visit(parent);
  return out;
}

bool Desktop::is_window(WindowHandle h) {
  auto guard = enter();
  return window(h) != nullptr;
}

std::string Desktop::window_text(WindowHandle h) {
  auto guard = enter();
  Window* w = window(h);
  return w ? w->title : "";
}

std::string Desktop::class_name(WindowHandle h) {
  auto guard = enter();
  Window* w = window(h);
  return w ? w->class_name : "";
}

bool Desktop::is_window_visible(WindowHandle h) {
  auto guard = enter();
  // A child counts as visible only when its ancestors are.
  for (Window* w = window(h); w; w = window(w->parent)) {
    if (!w->visible) return false;
    if (!w->parent) return true;
  }
  // Reached for an unknown handle, or when a parent in the chain no longer exists.
  return false;
}

bool Desktop::is_iconic(WindowHandle h) {
  auto guard = enter();
  Window* w = window(h);
  return w && w->minimized;
}

platform::Rect Desktop::window_rect(WindowHandle h) {
  auto guard = enter();
  Window* w = window(h);
  if (!w) throw platform::DesktopError("Invalid window handle.");
  // The stored rectangle is left alone while minimised, so restoring the window brings back its
  // old place.
  return w->minimized ? kIconicRect : w->rect;
}

ProcessId Desktop::window_process_id(WindowHandle h) {
  auto guard = enter();
  Window* w = window(h);
  return w ? w->pid : 0;
}

WindowHandle Desktop::find_window(const std::optional<std::string>& cls,
                                  const std::optional<std::string>& title) {
  auto guard = enter();
  // Searches front to back, so the frontmost match wins. Class names compare without regard to
  // ASCII case, titles exactly, and an absent criterion matches any window; child windows are not
  // searched.
  for (WindowHandle h : z_order_) {
    Window* w = window(h);
    if (cls && !text::iequals_ascii(w->class_name, *cls)) continue;
    if (title && w->title != *title) continue;
    return h;
  }
  return 0;
}

WindowHandle Desktop::foreground_window() {
  auto guard = enter();
  return foreground_;
}

bool Desktop::show_window(WindowHandle h, platform::ShowCommand command) {
  using platform::ShowCommand;
  auto guard = enter();
  Window* w = window(h);
  if (!w) return false;
  switch (command) {
    case ShowCommand::Hide:
      w->visible = false;
      break;
    case ShowCommand::ShowMinimized:
    case ShowCommand::Minimize:
    case ShowCommand::ShowMinNoActive:
      w->visible = true;
      w->minimized = true;
      break;
    case ShowCommand::ShowNoActivate:
    case ShowCommand::ShowNA:
      w->visible = true;
      break;
    case ShowCommand::Show:
      w->visible = true;
      // A minimised window stays minimised and is not activated. That test comes first because
      // may_take_foreground can use up the grant.
      if (!w->minimized && may_take_foreground(h)) activate_window(h);
      break;
    case ShowCommand::ShowNormal:
    case ShowCommand::Maximize:
    case ShowCommand::Restore:
      w->visible = true;
      w->minimized = false;
      // Refused the foreground, the window is shown behind the one in front.
      if (may_take_foreground(h)) activate_window(h);
      break;
  }
  // Hiding or minimising the front window leaves the foreground to be passed on here.
  fix_foreground();
  if (observing_steps()) {
    const char* what = !w->visible ? "hidden" : w->minimized ? "minimised" : "shown";
    note_step("window \"" + w->title + "\" " + what);
  }
  return true;
}

bool Desktop::set_foreground_window(WindowHandle h) {
  auto guard = enter();
  Window* w = window(h);
  if (!w) return false;
  // The refusal flag is tested first, so a window that refuses does not use up the grant. A
  // refused attempt is still recorded as a step.
  const bool taken = !w->refuses_foreground && may_take_foreground(h);
  if (observing_steps()) note_step("window \"" + w->title + "\" to the front" + (taken ? "" : " (refused)"));
  if (!taken) return false;
  activate_window(h);
  return true;
}

// Not a pure query: the last branch spends the grant, so call it only when activation follows. A
// holder overrides everything else. Taking the foreground costs nothing when the lock is off, when
// nothing usable is in front, or when the target is already there. Otherwise, with A in front, one
// grant lets B through, and a following request for C is refused until there is a new grant.
bool Desktop::may_take_foreground(WindowHandle h) {
  Window* target = top_level(h);
  if (Window* holder = holding_window(); holder && holder != target) return false;
  if (!foreground_lock || foreground_ == 0 || (target && target->handle == foreground_)) return true;
  if (Window* front = window(foreground_); !front || !front->visible || front->minimized) return true;
  if (!foreground_grant_) return false;
  foreground_grant_ = false;
  return true;
}

bool Desktop::bring_window_to_top(WindowHandle h) {
  auto guard = enter();
  if (!window(h)) return false;
  // Affects stacking only; the foreground window keeps the foreground even if it is now covered.
  raise(h);
  return true;
}

bool Desktop::set_window_pos(WindowHandle h, platform::InsertAfter insert_after, int x, int y,
                             int width, int height, unsigned flags) {
  using platform::InsertAfter;
  auto guard = enter();
  Window* w = window(h);
  if (!w) return false;
  if (!(flags & platform::swp::kNoMove)) {
    // The shift must be computed before the rectangle is overwritten. Moving {10, 10, 110, 60} to
    // (30, 40) gives a shift of (20, 30) and {30, 40, 130, 90}, and the tree is offset by the same
    // amount.
    const int dx = x - w->rect.left, dy = y - w->rect.top;
    w->rect = {x, y, x + w->rect.width(), y + w->rect.height()};
    if (w->root) w->root->offset(dx, dy);
  }
  if (!(flags & platform::swp::kNoSize)) {
    // Comes after the move, so the size is measured from the new corner. Only the root node takes
    // the new size; its descendants keep their rectangles.
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;
    if (w->root) w->root->rect = w->rect;
  }
  if (!(flags & platform::swp::kNoZOrder) && !w->parent) {
    switch (insert_after) {
      case InsertAfter::Topmost:
        w->topmost = true;
        raise(h);
        break;
      case InsertAfter::NoTopmost:
        w->topmost = false;
        raise(h);
        break;
      case InsertAfter::Top:
        raise(h);
        break;
      case InsertAfter::Bottom:
        // Topmost status is dropped because a topmost window behind normal ones would break the
        // order raise() depends on.
        w->topmost = false;
        z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), h), z_order_.end());
        z_order_.push_back(h);
        break;
    }
  }
  if (flags & platform::swp::kShowWindow) w->visible = true;
  // Tested after the show flag, so hiding wins when both are given.
  if (flags & platform::swp::kHideWindow) w->visible = false;
  fix_foreground();
  return true;
}

// --- Messages ---

std::intptr_t Desktop::send_message(WindowHandle h, unsigned message, std::uintptr_t wparam,
                                    std::intptr_t lparam) {
  auto guard = enter();
  Window* w = window(h);
  if (!w || !w->on_message) return 0;
  // Runs the window procedure at once on the caller's thread, under the lock; calls it makes on
  // the desktop are nested and apply nothing that is due.
  return w->on_message(*w, message, wparam, lparam);
}

bool Desktop::post_message(WindowHandle h, unsigned message, std::uintptr_t wparam,
                           std::intptr_t lparam) {
  auto guard = enter();
  if (!window(h)) return false;
  // Only queued here. Delivery comes in the next outermost call, or later in the running pump() if
  // a reaction posted it.
  posted_.push_back({h, message, wparam, lparam});
  return true;
}

// --- Processes ---

std::string Desktop::process_image_path(ProcessId pid) {
  auto guard = enter();
  return processes_.image_path(pid);
}

std::unique_ptr<platform::ProcessMemory> Desktop::open_process_memory(ProcessId pid) {
  auto guard = enter();
  Process* p = processes_.find(pid);
  // Refusal is decided only at opening. The returned object refers to this desktop and must not
  // outlive it.
  if (!p || p->refuses_open) return nullptr;
  return std::make_unique<LockedProcessMemory>(*this, pid);
}

// --- Clipboard ---

bool Desktop::open_clipboard() {
  auto guard = enter();
  return clipboard_.open();
}

bool Desktop::close_clipboard() {
  auto guard = enter();
  return clipboard_.close();
}

bool Desktop::empty_clipboard() {
  auto guard = enter();
  return clipboard_.empty();
}

bool Desktop::set_clipboard_data(unsigned format, const platform::Bytes& data) {
  auto guard = enter();
  const bool written = clipboard_.set(format, data);
  // The hook runs inside the writing call, after the data is stored, so it can already read what
  // was written; a failed write does not trigger it.
  if (written && clipboard_.on_write) {
    // A copy: the hook may replace itself.
    const auto hook = clipboard_.on_write;
    hook();
  }
  return written;
}

std::optional<platform::Bytes> Desktop::clipboard_data(unsigned format) {
  auto guard = enter();
  return clipboard_.get(format);
}

bool Desktop::is_clipboard_format_available(unsigned format) {
  auto guard = enter();
  return clipboard_.has(format);
}

unsigned Desktop::register_clipboard_format(const std::string& name) {
  auto guard = enter();
  return clipboard_.register_format(name);
}

// --- Registry and accessibility ---

std::unique_ptr<platform::RegistryKey> Desktop::open_user_key(const std::string& path, bool writable) {
  auto guard = enter();
  return std::make_unique<LockedRegistryKey>(*this, registry_.open(path, writable));
}

bool Desktop::screen_reader_flag() {
  // enter() applies due events first, so a flag change scheduled by the scene is seen by this
  // read.
  auto guard = enter();
  return screen_reader;
}

bool Desktop::set_screen_reader_flag(bool on) {
  auto guard = enter();
  screen_reader = on;
  // Counts each call, even one that leaves the flag as it was.
  ++screen_reader_writes;
  return true;
}

}  // namespace sim
