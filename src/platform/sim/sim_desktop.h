#pragma once
// The simulated desktop: a small, faithful model of what the code can
// observe and do on Windows, behind both platform::Desktop and
// uia::Automation.
//
// Time: scene changes and delayed reactions are scheduled on the desktop's
// own timeline (seconds since it was created, on the given clock). Every
// call through either interface first applies whatever has fallen due, so
// the desktop works the same on a VirtualClock in tests and on the system
// clock in the executable.
//
// Threads: one recursive lock guards the whole model; reactions run under
// it. Scene code that changes the model from outside a reaction takes
// `lock()`.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/sim/automation_client.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/node.h"
#include "platform/sim/process_table.h"
#include "platform/sim/registry.h"
#include "platform/uia.h"

namespace sim {

using platform::ProcessId;
using platform::WindowHandle;

struct Window {
  WindowHandle handle = 0;
  ProcessId pid = 0;
  // 0 for a top-level window.
  WindowHandle parent = 0;
  std::string class_name;
  std::string title;
  Rect rect;
  bool visible = true;
  bool minimized = false;
  bool topmost = false;
  // UI Automation tree; null for a window without one (e.g. a message-only
  // window).
  std::shared_ptr<Node> root;
  // The element that has the focus while this window is in front.
  std::weak_ptr<Node> focus;
  // Fault: SetForegroundWindow on this window fails.
  bool refuses_foreground = false;
  // Window procedure for sent and posted messages.
  std::function<std::intptr_t(Window&, unsigned message, std::uintptr_t wparam, std::intptr_t lparam)>
      on_message;
  std::vector<WindowHandle> children;
};

struct WindowSpec {
  ProcessId pid = 0;
  std::string class_name;
  std::string title;
  Rect rect{0, 0, 800, 600};
  bool visible = true;
  bool topmost = false;
  WindowHandle parent = 0;
  // Tree root: control type and UI Automation ClassName (the window's class
  // when empty). No tree when `with_tree` is false.
  bool with_tree = true;
  ControlType root_type = ControlType::Window;
  std::string root_class;
};

class Automation;

class Desktop : public platform::Desktop {
 public:
  explicit Desktop(platform::Clock& clock);
  ~Desktop() override;

  // --- Scene side ---
  std::unique_lock<std::recursive_mutex> lock();
  // Applies everything due now (what any interface call does first).
  void sync();
  // Seconds since the desktop was created.
  double now();
  // Runs `action` once the timeline reaches `when` (or `delay` from now).
  void at(double when, std::function<void()> action);
  void after(double delay, std::function<void()> action);

  Window& create_window(const WindowSpec& spec);
  void destroy_window(WindowHandle handle);
  Window* window(WindowHandle handle);
  // Top-level windows front to back.
  const std::vector<WindowHandle>& z_order() const { return z_order_; }
  // Destroys the windows of a process and ends it.
  bool end_process(ProcessId pid);
  // Programs that can be started by image path (case-insensitive), e.g. to
  // restart a killed client.
  void register_launcher(const std::string& image_path, std::function<void()> launch);
  bool launch(const std::string& image_path);

  ProcessTable& process_table() { return processes_; }
  Clipboard& clipboard() { return clipboard_; }
  Registry& registry() { return registry_; }
  uia::Automation& automation();
  // What its UI Automation client can do; a scene may change it at any time.
  AutomationClient automation_client;

  // --- Steps, for pictures of the desktop ---
  // A step is one input through the interfaces (a click, a wheel turn, a
  // key or character delivered, a Select or SetFocus, a window shown or
  // brought to the front) or a scheduled scene change falling due.
  // Observers run under the lock once the outermost interface call that
  // made the step has finished, so they see its reactions; they are given
  // the step's description ("click (412, 300)", "key Enter", ...).
  using StepObserver = std::function<void(const std::string& step)>;
  int add_step_observer(StepObserver observer);
  void remove_step_observer(int id);
  // Read under lock(); these apply nothing that is due.
  platform::Point pointer() const { return cursor_; }
  // Where the last button press was (absent before the first).
  std::optional<platform::Point> last_press() const { return last_press_; }
  WindowHandle foreground() const { return foreground_; }

  // The node that would receive a click at the point; null when none.
  Node* hit_test(int x, int y);
  // The node that receives keys now (focus of the foreground window).
  Node* focused_node();
  void focus_node(Node& node);
  // Makes a window foreground and brings it to the top of its band.
  void activate_window(WindowHandle handle);
  // As Windows does, a background caller (the agent has no window of its
  // own) may not take the foreground from another window unless it used a
  // documented way: a synthetic key press grants the next take. Tests of
  // other matters may switch the lock off.
  bool foreground_lock = true;
  // Whether Ctrl+A selected the whole text of this edit (typing or pasting
  // then replaces it).
  bool whole_text_selected(const Node& edit);
  void clear_text_selection() { all_selected_.reset(); }
  // Scene side: another program takes the foreground and keeps it (the
  // operator working there): while `handle` is visible no other window is
  // made foreground, and it stays in front of all but topmost windows.
  void hold_foreground(WindowHandle handle);
  WindowHandle held_foreground() const { return held_foreground_; }
  // Observer of input as it reaches a window: the top-level window it
  // reached and its kind, "click" (a button press on one of its elements),
  // "key" (a key or character for its focused element), "paste" (Ctrl+V
  // there) or "wheel". Called before the window reacts; may change the scene.
  std::function<void(WindowHandle window, const std::string& kind)> on_input;
  // Keys that arrived while nothing had the focus, for tests.
  int lost_keys() const { return lost_keys_; }
  // Clicks that landed on no window, for tests.
  int lost_clicks() const { return lost_clicks_; }

  // --- platform::Desktop ---
  std::vector<WindowHandle> enum_windows() override;
  std::vector<WindowHandle> enum_child_windows(WindowHandle parent) override;
  bool is_window(WindowHandle window) override;
  std::string window_text(WindowHandle window) override;
  std::string class_name(WindowHandle window) override;
  bool is_window_visible(WindowHandle window) override;
  bool is_iconic(WindowHandle window) override;
  platform::Rect window_rect(WindowHandle window) override;
  ProcessId window_process_id(WindowHandle window) override;
  WindowHandle find_window(const std::optional<std::string>& class_name,
                           const std::optional<std::string>& title) override;
  WindowHandle foreground_window() override;
  bool show_window(WindowHandle window, platform::ShowCommand command) override;
  bool set_foreground_window(WindowHandle window) override;
  bool bring_window_to_top(WindowHandle window) override;
  bool set_window_pos(WindowHandle window, platform::InsertAfter insert_after, int x, int y,
                      int width, int height, unsigned flags) override;
  std::intptr_t send_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                             std::intptr_t lparam) override;
  bool post_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                    std::intptr_t lparam) override;
  std::string process_image_path(ProcessId pid) override;
  std::unique_ptr<platform::ProcessMemory> open_process_memory(ProcessId pid) override;
  // Programs (desktop_programs.cpp): a program's file exists when a launcher
  // is registered for it and it was not removed.
  bool file_exists(const std::string& path) override;
  bool kill_process_tree(ProcessId pid, double timeout_seconds) override;
  bool start_program(const std::string& image_path) override;
  // Fault: the program's file has gone (an uninstalled client).
  void remove_program_file(const std::string& image_path);
  void key_event(std::uint8_t virtual_key, bool key_up) override;
  void unicode_key_event(char32_t character, bool key_up) override;
  void mouse_event(unsigned flags, int wheel_delta) override;
  bool set_cursor_pos(int x, int y) override;
  platform::Point cursor_pos() override;
  bool open_clipboard() override;
  bool close_clipboard() override;
  bool empty_clipboard() override;
  bool set_clipboard_data(unsigned format, const platform::Bytes& data) override;
  std::optional<platform::Bytes> clipboard_data(unsigned format) override;
  bool is_clipboard_format_available(unsigned format) override;
  unsigned register_clipboard_format(const std::string& name) override;
  std::unique_ptr<platform::RegistryKey> open_user_key(const std::string& path, bool writable) override;
  bool screen_reader_flag() override;
  bool set_screen_reader_flag(bool on) override;

  // Screen-reader flag as a scene sets it (no interface call counted).
  bool screen_reader = false;
  // Times the flag was switched through the interface, for tests.
  int screen_reader_writes = 0;

  // UI Automation calls that would each cross into the client's process on
  // Windows (a property read, child list, find, pattern call or cached
  // subtree fetch counts one), for tests and benchmarks.
  long long automation_round_trips() const { return round_trips_.load(); }
  // Elements of a top-level window's tree that UI Automation read or
  // handed out (each property or pattern call on one, each one in a child
  // list or a batched read), for tests of what a search touches.
  long long automation_reads_of(WindowHandle window);

  // Handle of the desktop window (the UI Automation root).
  static constexpr WindowHandle kDesktopHandle = 0x10010;

 private:
  friend class Automation;
  friend class SimElement;

  // Holds the lock for one interface call; calls made by reactions inside
  // it do not apply due events again.
  class CallGuard {
   public:
    explicit CallGuard(Desktop& desktop);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

   private:
    Desktop& desktop_;
    std::unique_lock<std::recursive_mutex> lock_;
  };
  // Locks and applies what is due; every interface call starts here.
  CallGuard enter() { return CallGuard(*this); }
  // enter() for one UI Automation call, counted as a round trip.
  CallGuard enter_automation() {
    ++round_trips_;
    return CallGuard(*this);
  }
  void pump();
  void deliver_click(Node& node);
  void deliver_key(const KeyPress& press);
  bool default_edit_key(Node& edit, const KeyPress& press);
  void fix_foreground();
  void raise(WindowHandle handle);
  Window* top_level(WindowHandle handle);

  platform::Clock& clock_;
  double start_;
  std::recursive_mutex mutex_;
  bool pumping_ = false;
  int call_depth_ = 0;
  std::multimap<double, std::function<void()>> timeline_;
  struct Posted {
    WindowHandle window;
    unsigned message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
  };
  std::vector<Posted> posted_;

  std::map<WindowHandle, std::unique_ptr<Window>> windows_;
  std::vector<WindowHandle> z_order_;
  WindowHandle next_handle_ = 0x20020;
  WindowHandle foreground_ = 0;
  WindowHandle held_foreground_ = 0;
  // The held window, while it is still visible; 0 otherwise.
  Window* holding_window();
  void note_input(const Node* node, const std::string& kind);
  // Set by a synthetic key press, used up by the next foreground take.
  bool foreground_grant_ = false;
  // Whether the caller may make `handle` foreground now (and uses the grant).
  bool may_take_foreground(WindowHandle handle);

  platform::Point cursor_{0, 0};
  std::weak_ptr<Node> pressed_;
  std::weak_ptr<Node> last_click_;
  double last_click_at_ = -10.0;
  bool ctrl_ = false, shift_ = false, alt_ = false;
  // The edit whose whole text is selected (Ctrl+A), if any.
  std::weak_ptr<Node> all_selected_;
  int lost_keys_ = 0;
  int lost_clicks_ = 0;
  std::optional<platform::Point> last_press_;
  // Steps: what the current outermost call did, and who wants to know.
  void note_step(std::string step);
  bool observing_steps() const { return !step_observers_.empty(); }
  void end_of_call();
  // "ListItemControl \"Alice\"": how a step names the element it reached.
  static std::string describe(const Node& node);
  std::string pending_step_;
  std::map<int, StepObserver> step_observers_;
  int next_step_observer_ = 1;

  std::map<std::string, std::function<void()>> launchers_;
  std::set<std::string> removed_files_;
  ProcessTable processes_;
  Clipboard clipboard_;
  Registry registry_;
  std::unique_ptr<Automation> automation_;
  std::atomic<long long> round_trips_{0};
  // Under the lock.
  void note_read(const Node& node) { ++reads_by_window_[node.window()]; }
  std::map<WindowHandle, long long> reads_by_window_;
};

}  // namespace sim
