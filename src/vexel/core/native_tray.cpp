#include "vexel/core/native_tray.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "vexel/core/tray_data.h"
#include "vexel/core/window_discovery.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.native_tray"); }

struct Toolbar {
  WindowHandle hwnd = 0;
  ProcessId pid = 0;
};

// The remote buffer in Explorer, released when the scope ends.
class RemoteBuffer {
 public:
  RemoteBuffer(platform::ProcessMemory& memory, std::size_t size)
      : memory_(memory), address_(memory.allocate(size)) {}
  ~RemoteBuffer() {
    if (address_) memory_.free(address_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  std::uint64_t address() const { return address_; }

 private:
  platform::ProcessMemory& memory_;
  std::uint64_t address_;
};

std::string hex(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

bool is_wechat_exe(const std::string& exe_name) {
  return std::find(WECHAT_EXE_NAMES.begin(), WECHAT_EXE_NAMES.end(), exe_name) != WECHAT_EXE_NAMES.end();
}

std::vector<Toolbar> find_tray_toolbars() {
  auto& desktop = platform::desktop();
  std::vector<Toolbar> toolbars;
  std::set<WindowHandle> seen;
  for (const char* root_class : {"Shell_TrayWnd", "NotifyIconOverflowWindow"}) {
    const WindowHandle root = desktop.find_window(std::string(root_class), std::nullopt);
    if (!root) continue;
    for (WindowHandle child : desktop.enum_child_windows(root)) {
      if (desktop.class_name(child) != "ToolbarWindow32" || !seen.insert(child).second) continue;
      toolbars.push_back({child, desktop.window_process_id(child)});
    }
  }
  return toolbars;
}

// Fills the button's target details when the window is WeChat's.
bool describe_wechat_target(_TrayButton& button) {
  try {
    auto& desktop = platform::desktop();
    const WindowHandle hwnd = button.target_hwnd;
    if (hwnd == 0 || !desktop.is_window(hwnd)) return false;
    const ProcessId pid = desktop.window_process_id(hwnd);
    if (pid == 0) return false;
    button.exe_path = _get_process_image_name(pid);
    button.title = desktop.window_text(hwnd);
    button.class_name = desktop.class_name(hwnd);
  } catch (const std::exception&) {
    return false;
  }
  const std::string exe = executable_name(button.exe_path);
  if (is_wechat_exe(exe)) return true;
  const std::string text = exe + " " + button.title + " " + button.class_name;
  return std::any_of(WECHAT_TEXT_HINTS.begin(), WECHAT_TEXT_HINTS.end(),
                     [&](std::string_view hint) { return text::contains(text, hint); });
}

std::vector<_TrayButton> read_toolbar(const Toolbar& toolbar) {
  auto& desktop = platform::desktop();
  std::unique_ptr<platform::ProcessMemory> memory = desktop.open_process_memory(toolbar.pid);
  if (!memory) {
    logger().debug("无法打开托盘工具栏进程: pid=" + std::to_string(toolbar.pid));
    return {};
  }
  RemoteBuffer buffer(*memory, REMOTE_BUFFER_SIZE);
  if (!buffer.address()) {
    logger().debug("无法在托盘工具栏进程中分配内存: pid=" + std::to_string(toolbar.pid));
    return {};
  }
  const auto count = std::max<std::intptr_t>(0, desktop.send_message(toolbar.hwnd, TB_BUTTONCOUNT, 0, 0));
  logger().debug("读取原生托盘工具栏: hwnd=" + hex_handle(toolbar.hwnd) + ", buttons=" + std::to_string(count));

  std::vector<_TrayButton> found;
  std::set<TrayTarget> taken;
  for (std::intptr_t index = 0; index < count; ++index) {
    desktop.send_message(toolbar.hwnd, TB_GETBUTTON, static_cast<std::uintptr_t>(index),
                         static_cast<std::intptr_t>(buffer.address()));
    const auto raw = memory->read(buffer.address(), TRAY_BUTTON_READ_SIZE);
    if (!raw) continue;
    const auto fields = parse_toolbar_button(*raw, AGENT_POINTER_BITS);
    if (!fields || fields->data == 0) continue;
    const auto data = memory->read(fields->data, TRAY_DATA_READ_SIZE);
    if (!data) continue;
    for (const TrayTarget& target : tray_data_candidates(*data, AGENT_POINTER_BITS)) {
      // The candidates are readings of one record, and the first whose
      // handle names a window is its layout. Later readings are not tried:
      // read over a 64-bit record, the 32-bit one names the same window
      // (handles fit in 32 bits) with the icon id as callback, and posting
      // that would send the window an arbitrary message.
      if (target.hwnd == 0 || !desktop.is_window(target.hwnd)) continue;
      if (target.callback == 0 || taken.count(target)) break;
      _TrayButton button;
      button.toolbar = toolbar.hwnd;
      button.index = static_cast<int>(index);
      button.id_command = fields->id_command;
      button.data = fields->data;
      button.target_hwnd = target.hwnd;
      button.uid = target.uid;
      button.callback = target.callback;
      if (describe_wechat_target(button)) {
        taken.insert(target);
        found.push_back(std::move(button));
      }
      break;
    }
  }
  return found;
}

}  // namespace

bool wechat_main_window_visible() {
  auto& desktop = platform::desktop();
  for (WindowHandle hwnd : desktop.enum_windows()) {
    try {
      if (!is_wechat_exe(executable_name(_get_process_image_name(desktop.window_process_id(hwnd))))) continue;
      if (!desktop.is_window_visible(hwnd)) continue;
      if (text::contains(desktop.class_name(hwnd), "TrayIconMessageWindow")) continue;
      return true;
    } catch (const std::exception&) {
      // A window whose details cannot be read is passed over.
    }
  }
  return false;
}

bool restore_wechat_from_native_tray(double wait_after_event) {
  std::vector<_TrayButton> buttons;
  try {
    for (const Toolbar& toolbar : find_tray_toolbars()) {
      auto more = read_toolbar(toolbar);
      buttons.insert(buttons.end(), more.begin(), more.end());
    }
  } catch (const std::exception& e) {
    logger().debug(std::string("读取原生托盘数据失败: ") + e.what());
    return false;
  }
  if (buttons.empty()) {
    logger().debug("未从原生托盘数据中找到微信图标");
    return false;
  }

  logger().info("尝试通过原生托盘消息恢复微信窗口");
  auto& desktop = platform::desktop();
  for (const _TrayButton& button : buttons) {
    logger().debug("微信原生托盘候选: " + button.summary());
    for (const TrayEvent& event : TRAY_RESTORE_EVENTS) {
      try {
        // The classic callback form: wParam the icon id, lParam the mouse message.
        if (!desktop.post_message(button.target_hwnd, button.callback, button.uid, event.message)) {
          throw platform::DesktopError("PostMessage failed for window " + hex_handle(button.target_hwnd));
        }
        logger().debug("已投递微信托盘消息: event=" + std::string(event.label) + ", hwnd=" +
                    hex_handle(button.target_hwnd) + ", callback=" + hex(button.callback) +
                    ", uid=" + hex(button.uid));
        platform::clock().sleep(wait_after_event);
        if (wechat_main_window_visible()) return true;
      } catch (const std::exception& e) {
        logger().debug(std::string("投递微信托盘消息失败: ") + e.what());
      }
    }
  }
  // Posting proves nothing: a WeChat that ignored the messages is still
  // hidden, and the caller must go on to its other way of restoring.
  logger().debug("微信托盘消息已投递, 但窗口仍未显示");
  return false;
}

}  // namespace vexel
