// Restarting WeChat so that a repaired accessibility setting takes effect,
// and connecting to the window the new process shows.
#include <optional>
#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/core/errors.h"
#include "vexel/core/login_screen.h"
#include "vexel/core/wechat_window.h"
#include "vexel/core/window_discovery.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.core.wechat_window"); }

constexpr int kRestartPolls = 30;
constexpr double kRestartPollSeconds = 1.0;
constexpr int kHealthChecks = 10;
constexpr double kHealthCheckSeconds = 0.5;
constexpr double kActivateSettleSeconds = 0.5;

}  // namespace

void WeChatWindow::restart_and_reconnect() {
  auto& clock = platform::clock();
  const bool restarted = restart_wechat_process(hwnd_);
  disconnect();
  if (!restarted) {
    throw WeChatNotFoundError("辅助功能设置已变更但无法自动重启微信。请手动重启微信后重试。");
  }

  logger().info("微信已重启，等待主窗口出现...");
  std::optional<platform::WindowHandle> window;
  bool login_clicked = false;
  for (int poll = 0; poll < kRestartPolls; ++poll) {
    clock.sleep(kRestartPollSeconds);
    window = find_wechat_window();
    if (!window) continue;
    const std::string cls = get_window_class(*window);
    if (text::contains(cls, "MainWindow")) {
      logger().debug("检测到主窗口: HWND=" + std::to_string(*window) + ", ClassName=" + cls);
      break;
    }
    if (!login_clicked && (text::contains(cls, "Login") || text::contains(cls, "Qt")) &&
        click_login_button(*window)) {
      login_clicked = true;
      continue;  // keeps this handle for now
    }
    if (poll % 5 == 0) logger().debug("等待登录完成... 当前窗口: " + cls);
    window.reset();
  }
  if (!window) window = find_wechat_window();
  if (!window) throw WeChatNotFoundError("微信已重启但主窗口未出现，请确认微信已登录后重试。");

  activate_handle(*window);
  clock.sleep(kActivateSettleSeconds);
  hwnd_ = *window;
  logger().info("微信重启完成，新窗口: HWND=" + std::to_string(hwnd_));

  int count = 0;
  for (int check = 1; check <= kHealthChecks; ++check) {
    uia_ = std::make_shared<UIAWrapper>(hwnd_);
    count = count_uia_nodes(uia_->root());
    logger().debug("重启后 UIA 健康检查 (" + std::to_string(check) + "/10): 节点数=" + std::to_string(count));
    if (count >= _MIN_UIA_TREE_NODES) {
      initialized_ = true;
      logger().info("成功连接到微信（重启后）");
      return;
    }
    clock.sleep(kHealthCheckSeconds);
  }
  throw WeChatNotFoundError("微信重启后 UIA 控件树仍然为空（" + std::to_string(count) +
                            " 个节点）。请确认微信已完全登录并显示主界面后重试。");
}

}  // namespace vexel
