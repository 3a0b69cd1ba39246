#pragma once
// The simulated taskbar's notification area, as Explorer keeps it: the
// taskbar window "Shell_TrayWnd" and the hidden-icons pop-up
// "NotifyIconOverflowWindow", each holding a "ToolbarWindow32" child window
// whose buttons carry, in Explorer's memory, the icon owner's window, the
// icon id and the callback message. The same icons appear as Buttons in
// the UI Automation tree. A click on an icon (through UI Automation or the
// pointer) posts the callback message to the owner, as Explorer does.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace sim {

struct TrayIcon {
  WindowHandle owner = 0;
  std::uint32_t uid = 0;
  std::uint32_t callback_message = 0;
  // Tooltip, shown as the Button's Name.
  std::string tip;
  // In the hidden-icons pop-up rather than on the taskbar.
  bool in_overflow = false;
  // Fault: the data sits 8 bytes further in (a leading pointer), as some
  // shells lay it out.
  bool shifted_layout = false;
};

class NotificationArea {
 public:
  static constexpr const char* kExplorerPath = "C:\\Windows\\explorer.exe";
  static constexpr unsigned kTbGetButton = 0x417;
  static constexpr unsigned kTbButtonCount = 0x418;

  explicit NotificationArea(Desktop& desktop);
  ~NotificationArea();

  void add_icon(const TrayIcon& icon);
  void remove_icons_of(WindowHandle owner);
  // The icons shown now, in the order they were added.
  std::vector<TrayIcon> icons() const;

  ProcessId explorer_pid() const { return explorer_; }
  WindowHandle taskbar() const { return taskbar_; }
  WindowHandle overflow_window() const { return overflow_; }
  WindowHandle taskbar_toolbar() const { return taskbar_toolbar_; }
  WindowHandle overflow_toolbar() const { return overflow_toolbar_; }

 private:
  struct Entry {
    TrayIcon icon;
    std::uint64_t data_address = 0;
    std::int32_t command_id = 0;
    std::weak_ptr<Node> button;
  };

  std::intptr_t toolbar_message(bool overflow, unsigned message, std::uintptr_t wparam,
                                std::intptr_t lparam);
  std::vector<Entry*> entries(bool overflow);
  void rebuild_buttons();
  void click_icon(const TrayIcon& icon);

  Desktop& desktop_;
  ProcessId explorer_ = 0;
  WindowHandle taskbar_ = 0;
  WindowHandle overflow_ = 0;
  WindowHandle taskbar_toolbar_ = 0;
  WindowHandle overflow_toolbar_ = 0;
  std::weak_ptr<Node> taskbar_icons_;
  std::weak_ptr<Node> overflow_icons_;
  std::vector<Entry> entries_;
  std::int32_t next_command_ = 1000;
};

}  // namespace sim
