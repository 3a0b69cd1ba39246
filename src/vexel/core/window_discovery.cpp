#include "vexel/core/window_discovery.h"

#include <exception>
#include <vector>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/foreground.h"
#include "platform/platform.h"

namespace vexel {
namespace {

constexpr int kCandidateFloor = -150;
constexpr double kTaskkillLimitSeconds = 8.0;
constexpr double kRestartPauseSeconds = 1.0;
constexpr const char* kWeChatTitle = "微信";
constexpr const char* kQtMainClass = "Qt51514QWindowIcon";

bool looks_like_wechat(std::string_view title, std::string_view class_name) {
  return text::contains(title, kWeChatTitle) || text::starts_with(class_name, "Qt") ||
         text::contains(class_name, "WeChat");
}

bool is_wechat_executable(const std::string& exe) { return exe == "wechat.exe" || exe == "weixin.exe"; }

}  // namespace

std::string _get_process_image_name(ProcessId pid) {
  try {
    return platform::desktop().process_image_path(pid);
  } catch (const std::exception&) {
    return "";
  }
}

std::string executable_name(std::string_view exe_path) {
  const auto cut = exe_path.find_last_of("\\/");
  return text::to_lower_ascii(cut == std::string_view::npos ? exe_path : exe_path.substr(cut + 1));
}

int _wechat_window_score(WindowHandle hwnd, std::string_view title, std::string_view class_name,
                         std::string_view exe_path) {
  int score = 0;
  const std::string exe = executable_name(exe_path);
  if (is_wechat_executable(exe)) score += 100;
  if (exe == "wechatappex.exe") score -= 200;
  if (text::starts_with(class_name, "Qt")) score += 30;
  if (text::contains(title, kWeChatTitle)) score += 10;
  if (!is_window_visible(hwnd)) score -= 20;
  return score;
}

std::vector<WindowHandle> wechat_process_windows() {
  std::vector<WindowHandle> out;
  try {
    auto& desktop = platform::desktop();
    for (WindowHandle hwnd : desktop.enum_windows()) {
      if (!is_window_visible(hwnd)) continue;
      const std::string exe = executable_name(_get_process_image_name(desktop.window_process_id(hwnd)));
      if (is_wechat_executable(exe)) out.push_back(hwnd);
    }
  } catch (const std::exception&) {
  }
  return out;
}

std::optional<WindowHandle> find_wechat_window() {
  try {
    auto& desktop = platform::desktop();
    std::optional<WindowHandle> best;
    int best_score = 0;
    for (WindowHandle hwnd : desktop.enum_windows()) {
      const std::string title = desktop.window_text(hwnd);
      const std::string cls = desktop.class_name(hwnd);
      if (!looks_like_wechat(title, cls)) continue;
      const ProcessId pid = desktop.window_process_id(hwnd);
      const std::string exe_path = pid ? _get_process_image_name(pid) : "";
      const int score = _wechat_window_score(hwnd, title, cls, exe_path);
      if (score <= kCandidateFloor) continue;
      // Strictly greater: among equal scores the first enumerated stays.
      if (!best || score > best_score) {
        best = hwnd;
        best_score = score;
      }
    }
    if (best) return best;
    if (WindowHandle h = desktop.find_window(kQtMainClass, std::nullopt)) return h;
    if (WindowHandle h = desktop.find_window(std::nullopt, kWeChatTitle)) return h;
  } catch (const std::exception&) {
    // Enumeration failed: no window to offer.
  }
  return std::nullopt;
}

bool restart_wechat_process(WindowHandle hwnd) {
  try {
    auto& desktop = platform::desktop();
    const ProcessId pid = desktop.window_process_id(hwnd);
    if (pid == 0) return false;
    const std::string exe_path = _get_process_image_name(pid);
    if (exe_path.empty() || !desktop.file_exists(exe_path)) return false;
    if (!desktop.kill_process_tree(pid, kTaskkillLimitSeconds)) return false;
    platform::clock().sleep(kRestartPauseSeconds);
    if (!desktop.start_program(exe_path)) return false;
    platform::clock().sleep(kRestartPauseSeconds);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool bring_window_to_front(WindowHandle hwnd) {
  try {
    auto& desktop = platform::desktop();
    desktop.show_window(hwnd, platform::ShowCommand::Restore);
    return platform::take_foreground(hwnd);
  } catch (const std::exception&) {
    return false;
  }
}

std::string get_window_title(WindowHandle hwnd) {
  try {
    return platform::desktop().window_text(hwnd);
  } catch (const std::exception&) {
    return "";
  }
}

std::string get_window_class(WindowHandle hwnd) {
  try {
    return platform::desktop().class_name(hwnd);
  } catch (const std::exception&) {
    return "";
  }
}

bool is_window_visible(WindowHandle hwnd) {
  try {
    return platform::desktop().is_window_visible(hwnd);
  } catch (const std::exception&) {
    return false;
  }
}

bool minimize_window(WindowHandle hwnd) {
  try {
    return platform::desktop().show_window(hwnd, platform::ShowCommand::Minimize);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vexel
