#include "vexel/core/wechat_window.h"

#include <exception>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/foreground.h"
#include "platform/platform.h"
#include "vexel/core/accessibility_setup.h"
#include "vexel/core/errors.h"
#include "vexel/core/login_screen.h"
#include "vexel/core/native_tray.h"
#include "vexel/core/tray_icon_search.h"
#include "vexel/core/window_discovery.h"
#include "vexel/settings.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.wechat_window"); }

constexpr int kLoginWaitPolls = 20;
constexpr double kLoginPollSeconds = 0.5;
constexpr double kMainWindowSettleSeconds = 0.3;

bool is_main_window_class(const std::string& cls) { return text::contains(cls, "MainWindow"); }

RegistryCheckResult checked_registry() {
  try {
    const RegistryCheckResult result = check_and_fix_registry();
    switch (result) {
      case RegistryCheckResult::fixed_zero:
        logger().info("注册表 RunningState 已从 0 修复为 1");
        break;
      case RegistryCheckResult::created_missing:
        logger().info("注册表 RunningState 缺失，已创建为 1");
        break;
      case RegistryCheckResult::unchanged:
        logger().debug("注册表 RunningState 已正确设置");
        break;
    }
    return result;
  } catch (const std::exception& e) {
    logger().warning(std::string("注册表检查失败: ") + e.what());
    return RegistryCheckResult::unchanged;
  }
}

void checked_screen_reader_flag() {
  try {
    if (ensure_screen_reader_flag()) {
      logger().info("系统屏幕阅读器标志原为关闭，已开启");
    } else {
      logger().debug("系统屏幕阅读器标志已处于开启状态");
    }
  } catch (const std::exception& e) {
    logger().warning(std::string("屏幕阅读器标志检查失败: ") + e.what());
  }
}

}  // namespace

WeChatWindow::~WeChatWindow() { platform::end_input_guard(guarded_pid_); }

bool WeChatWindow::connect() {
  std::lock_guard lock(mutex_);
  // A connection being remade counts as connected only once it succeeds.
  initialized_ = false;

  logger().info("正在检查辅助功能环境...");
  const bool restart_needed = checked_registry() == RegistryCheckResult::fixed_zero;
  checked_screen_reader_flag();

  logger().info("正在查找微信窗口...");
  const auto found = find_wechat_window();
  if (!found) throw WeChatNotFoundError("未找到微信窗口，请确保微信正在运行。");
  hwnd_ = *found;
  logger().info("找到微信窗口: HWND=" + std::to_string(hwnd_));
  activate_handle(hwnd_);
  platform::clock().sleep(OPERATION_INTERVAL);

  if (restart_needed) {
    logger().warning("检测到 RunningState 原值为 0，正在重启微信以使修复生效...");
    restart_and_reconnect();
    return true;
  }

  const std::string cls = get_window_class(hwnd_);
  if (!is_main_window_class(cls)) {
    logger().info("当前窗口不是主窗口（ClassName=" + cls + "），检查是否在登录界面...");
    if (click_login_button(hwnd_)) wait_for_main_window();
  }

  logger().info("正在初始化 UIAutomation...");
  uia_ = std::make_shared<UIAWrapper>(hwnd_);
  const int count = count_uia_nodes(uia_->root());
  logger().debug("UIA 健康检查: 控件树节点数=" + std::to_string(count));
  if (count < _MIN_UIA_TREE_NODES) {
    logger().warning("UIA 控件树较少（仅 " + std::to_string(count) +
                     " 个节点），继续按当前会话执行，不再仅凭该检测结果触发重启。");
  }
  initialized_ = true;
  guarded_pid_ = platform::desktop().window_process_id(hwnd_);
  platform::guard_input_to(guarded_pid_);
  logger().info("成功连接到微信");
  return true;
}

void WeChatWindow::disconnect() {
  std::lock_guard lock(mutex_);
  platform::end_input_guard(guarded_pid_);
  guarded_pid_ = 0;
  hwnd_ = 0;
  uia_.reset();
  initialized_ = false;
  logger().info("已断开微信连接");
}

bool WeChatWindow::refresh() {
  std::lock_guard lock(mutex_);
  disconnect();
  return connect();
}

bool WeChatWindow::activate() {
  std::lock_guard lock(mutex_);
  return activate_handle(hwnd_);
}

void WeChatWindow::require_connected() const {
  if (!initialized_ || hwnd_ == 0) throw WeChatNotFoundError("未连接到微信");
}

platform::WindowHandle WeChatWindow::hwnd() const {
  std::lock_guard lock(mutex_);
  require_connected();
  return hwnd_;
}

std::shared_ptr<UIAWrapper> WeChatWindow::uia() const {
  std::lock_guard lock(mutex_);
  require_connected();
  return uia_;
}

bool WeChatWindow::is_connected() const {
  std::lock_guard lock(mutex_);
  return initialized_ && hwnd_ != 0;
}

std::string WeChatWindow::title() const {
  std::lock_guard lock(mutex_);
  return hwnd_ ? get_window_title(hwnd_) : "";
}

std::string WeChatWindow::class_name() const {
  std::lock_guard lock(mutex_);
  return hwnd_ ? get_window_class(hwnd_) : "";
}

bool WeChatWindow::activate_handle(platform::WindowHandle hwnd) {
  if (!hwnd) return false;
  if (is_window_visible(hwnd)) return bring_window_to_front(hwnd);

  // Hidden to the tray: showing it directly can leave its content black,
  // so only the tray icon's own restore is used.
  if (!restore_from_tray()) {
    logger().warning("检测到微信窗口不可见，但未能通过托盘图标恢复，已跳过窗口兜底激活。");
    return false;
  }
  auto& clock = platform::clock();
  const double deadline = clock.monotonic() + _TRAY_OVERFLOW_WAIT_SECONDS;
  while (true) {
    if (const auto window = find_wechat_window(); window && is_window_visible(*window)) {
      hwnd_ = *window;
      clock.sleep(_TRAY_POST_RESTORE_WAIT_SECONDS);
      return true;
    }
    if (clock.monotonic() >= deadline) break;
    clock.sleep(TRAY_POLL_STEP_SECONDS);
  }
  logger().warning("托盘图标点击后，微信窗口仍未恢复为可见状态。");
  return false;
}

bool WeChatWindow::restore_from_tray() {
  auto& clock = platform::clock();
  if (restore_wechat_from_native_tray()) {
    clock.sleep(_TRAY_RESTORE_SETTLE_SECONDS);
    return true;
  }
  logger().debug("原生托盘消息恢复失败，尝试 UIA 托盘图标点击");
  if (const uia::Element icon = find_wechat_tray_icon()) {
    logger().info("检测到微信主窗口不可见，尝试通过托盘图标恢复");
    if (click_tray_element(icon, "点击微信托盘图标")) {
      clock.sleep(_TRAY_RESTORE_SETTLE_SECONDS);
      return true;
    }
    logger().debug("UIA 托盘图标点击失败");
  }
  logger().debug("未能通过托盘恢复微信窗口");
  return false;
}

void WeChatWindow::wait_for_main_window() {
  logger().info("等待微信主窗口出现...");
  auto& clock = platform::clock();
  std::optional<platform::WindowHandle> window;
  for (int poll = 0; poll < kLoginWaitPolls; ++poll) {
    clock.sleep(kLoginPollSeconds);
    window = find_wechat_window();
    if (!window) continue;
    const std::string cls = get_window_class(*window);
    if (is_main_window_class(cls)) {
      logger().info("主窗口已出现: HWND=" + std::to_string(*window));
      hwnd_ = *window;
      activate_handle(hwnd_);
      clock.sleep(kMainWindowSettleSeconds);
      return;
    }
    if (poll == 0 || poll == 10) logger().debug("等待登录完成... 当前窗口: " + cls);
  }
  if (window) {
    hwnd_ = *window;
    logger().warning("未检测到 MainWindow，使用当前窗口: HWND=" + std::to_string(hwnd_));
  } else {
    logger().warning("等待主窗口超时");
  }
}

}  // namespace vexel
