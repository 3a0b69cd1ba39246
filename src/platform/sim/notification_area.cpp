/*
 * Builds Explorer's taskbar and pop-up windows and keeps one list of icons that clients can reach
 * in two ways. Toolbar messages are answered from the list at call time and point into Explorer's
 * simulated memory, while the automation Buttons are a copy that has to be rebuilt after the list
 * changes. Both toolbars share the list, and in_overflow decides which of them shows an entry. A
 * click on a Button posts mouse messages to the icon's owner.
 */
#include "platform/sim/notification_area.h"

#include <algorithm>

namespace sim {
namespace {

constexpr unsigned kLButtonDown = 0x201;
constexpr unsigned kLButtonUp = 0x202;
constexpr int kIconWidth = 30;
constexpr std::size_t kTbButtonSize = 32;  // TBBUTTON of a 64-bit process
constexpr std::size_t kDataBlockSize = 256;

// Stores the value low byte first, so 0x201 becomes 01 02 00 00. There is no range check: the
// caller must leave four bytes from `at` inside the buffer.
void put_u32(platform::Bytes& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u64(platform::Bytes& bytes, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

NotificationArea::NotificationArea(Desktop& desktop) : desktop_(desktop) {
  auto guard = desktop_.lock();
  explorer_ = desktop_.process_table().start(kExplorerPath);

  WindowSpec bar;
  bar.pid = explorer_;
  bar.class_name = "Shell_TrayWnd";
  bar.title = "";
  bar.rect = {0, 1040, 1920, 1080};
  bar.topmost = true;
  bar.root_type = ControlType::Pane;
  Window& taskbar = desktop_.create_window(bar);
  taskbar_ = taskbar.handle;
  taskbar.root->name = "任务栏";

  WindowSpec child;
  child.pid = explorer_;
  // This spec is reused for the nested windows below, so they keep this setting and the process
  // id. Their icons appear as Buttons in the trees of the taskbar and the pop-up instead.
  child.with_tree = false;
  child.parent = taskbar_;
  child.class_name = "TrayNotifyWnd";
  child.rect = {1500, 1040, 1920, 1080};
  const WindowHandle notify = desktop_.create_window(child).handle;
  child.parent = notify;
  child.class_name = "SysPager";
  const WindowHandle pager = desktop_.create_window(child).handle;
  child.parent = pager;
  child.class_name = "ToolbarWindow32";
  child.title = "用户提示通知区域";
  Window& toolbar = desktop_.create_window(child);
  taskbar_toolbar_ = toolbar.handle;
  toolbar.on_message = [this](Window&, unsigned m, std::uintptr_t w, std::intptr_t l) {
    return toolbar_message(false, m, w, l);
  };

  // The taskbar reference is used again after three more windows were created, so create_window
  // must keep earlier references valid.
  Node& tray = taskbar.root->add(ControlType::Pane, "", "", "TrayNotifyWnd").at({1500, 1040, 1920, 1080});
  Node& chevron = tray.add(ControlType::Button, "显示隐藏的图标", "", "Button").at({1500, 1045, 1530, 1075});
  // Clicking only shows the pop-up; a click on one of its icons hides it again. overflow_ is read
  // through `this` at click time, which matters because the pop-up is created further down.
  chevron.on_click = [this](Node&) {
    desktop_.show_window(overflow_, platform::ShowCommand::Show);
  };
  // Held weakly, since the node belongs to the window's tree; rebuild_buttons() skips a bar whose
  // node is gone.
  taskbar_icons_ = tray.add(ControlType::ToolBar, "用户提示通知区域", "", "ToolbarWindow32")
                       .at({1530, 1040, 1800, 1080})
                       .weak_from_this();

  WindowSpec pop;
  pop.pid = explorer_;
  pop.class_name = "NotifyIconOverflowWindow";
  pop.rect = {1450, 900, 1650, 1030};
  pop.visible = false;
  pop.topmost = true;
  pop.root_type = ControlType::Pane;
  Window& overflow = desktop_.create_window(pop);
  overflow_ = overflow.handle;
  overflow_icons_ = overflow.root->add(ControlType::ToolBar, "溢出通知区域", "", "ToolbarWindow32")
                        .at({1455, 905, 1645, 1025})
                        .weak_from_this();
  child.parent = overflow_;
  child.class_name = "ToolbarWindow32";
  child.title = "溢出通知区域";
  Window& overflow_toolbar = desktop_.create_window(child);
  overflow_toolbar_ = overflow_toolbar.handle;
  overflow_toolbar.on_message = [this](Window&, unsigned m, std::uintptr_t w, std::intptr_t l) {
    return toolbar_message(true, m, w, l);
  };
}

NotificationArea::~NotificationArea() {
  auto guard = desktop_.lock();
  desktop_.end_process(explorer_);
}

void NotificationArea::add_icon(const TrayIcon& icon) {
  auto guard = desktop_.lock();
  Entry entry;
  entry.icon = icon;
  entry.command_id = next_command_++;
  entry.data_address = desktop_.process_table().allocate(explorer_, kDataBlockSize);
  platform::Bytes data(kDataBlockSize, 0);
  // Normally the owner is at offset 0, the uid at 8 and the callback message at 12. In the shifted
  // layout they move to 8, 16 and 20, and the first eight bytes stay zero.
  const std::size_t base = icon.shifted_layout ? 8 : 0;
  put_u64(data, base, icon.owner);
  put_u32(data, base + 8, icon.uid);
  put_u32(data, base + 12, icon.callback_message);
  desktop_.process_table().write(explorer_, entry.data_address, data);
  entries_.push_back(entry);
  rebuild_buttons();
}

void NotificationArea::remove_icons_of(WindowHandle owner) {
  auto guard = desktop_.lock();
  // Free the memory before erasing, because the address is known only from the entry.
  for (auto& entry : entries_) {
    if (entry.icon.owner == owner) desktop_.process_table().free(explorer_, entry.data_address);
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.icon.owner == owner; }),
                 entries_.end());
  rebuild_buttons();
}

std::vector<TrayIcon> NotificationArea::icons() const {
  auto guard = desktop_.lock();
  std::vector<TrayIcon> out;
  for (const auto& entry : entries_) out.push_back(entry.icon);
  return out;
}

// The pointers lead into entries_ and hold only until an entry is added or removed, so use them at
// once. The order of adding is kept, which makes the position in the result the button index of
// toolbar_message().
std::vector<NotificationArea::Entry*> NotificationArea::entries(bool overflow) {
  std::vector<Entry*> out;
  for (auto& entry : entries_) {
    if (entry.icon.in_overflow == overflow) out.push_back(&entry);
  }
  return out;
}

// Drops the Buttons of both bars and lays them out anew from the left edge, 30 pixels each. The
// third taskbar icon thus spans 1590 to 1620, as the bar starts at 1530.
void NotificationArea::rebuild_buttons() {
  for (bool overflow : {false, true}) {
    auto bar = (overflow ? overflow_icons_ : taskbar_icons_).lock();
    if (!bar) continue;
    bar->clear_children();
    int left = bar->rect.left;
    for (Entry* entry : entries(overflow)) {
      Node& button = bar->add(ControlType::Button, entry->icon.tip, "", "")
                         .at({left, bar->rect.top + 5, left + kIconWidth, bar->rect.top + 35});
      left += kIconWidth;
      // The handler captures a copy: a pointer to the entry would dangle once entries_ changes.
      const TrayIcon icon = entry->icon;
      button.on_click = [this, icon, overflow](Node&) {
        click_icon(icon);
        if (overflow) desktop_.show_window(overflow_, platform::ShowCommand::Hide);
      };
      entry->button = button.weak_from_this();
    }
  }
}

void NotificationArea::click_icon(const TrayIcon& icon) {
  desktop_.post_message(icon.owner, icon.callback_message, icon.uid, kLButtonDown);
  desktop_.post_message(icon.owner, icon.callback_message, icon.uid, kLButtonUp);
}

// Answers the two toolbar messages that a reader of the icons needs and returns 0 for others. For
// a button, lparam is an address in Explorer's memory where 32 bytes must already be allocated;
// the record is written there, not returned. An index past the end or a failed write gives 0.
std::intptr_t NotificationArea::toolbar_message(bool overflow, unsigned message, std::uintptr_t wparam,
                                                std::intptr_t lparam) {
  auto list = entries(overflow);
  if (message == kTbButtonCount) return static_cast<std::intptr_t>(list.size());
  if (message != kTbGetButton) return 0;
  if (wparam >= list.size()) return 0;
  const Entry& entry = *list[wparam];
  platform::Bytes button(kTbButtonSize, 0);
  put_u32(button, 4, static_cast<std::uint32_t>(entry.command_id));
  button[8] = 0x04;  // TBSTATE_ENABLED
  // The reader follows this address to the block that add_icon() filled, which holds the owner,
  // uid and callback message.
  put_u64(button, 16, entry.data_address);
  const bool written =
      desktop_.process_table().write(explorer_, static_cast<std::uint64_t>(lparam), button);
  return written ? 1 : 0;
}

}  // namespace sim
