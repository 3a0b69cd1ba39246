// Sending files: the paths go on the clipboard as a file list, are pasted
// into the chat input, optionally followed by a text, and leave with one
// Enter. Files and message are checked before WeChat is touched.
#include <exception>
#include <stdexcept>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/features/chat/sendable_files.h"
#include "vexel/utils/clipboard.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.features.chat.chat_window"); }

void sleep(double seconds) { platform::clock().sleep(seconds); }

constexpr double kBeforePaste = 0.2;
constexpr double kAfterPaste = 0.5;
constexpr double kAfterEnter = 0.5;

// The files can be sent; otherwise the reason is logged.
bool sendable(const std::vector<std::string>& paths) {
  try {
    check_sendable_files(paths);
    return true;
  } catch (const std::invalid_argument& e) {
    logger().error(e.what());
    return false;
  }
}

std::string paths_text(const std::vector<std::string>& paths) {
  if (paths.size() == 1) return paths.front();
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) out += (i ? ", " : "") + paths[i];
  return out + "]";
}

}  // namespace

bool ChatWindow::send_file(const std::string& file_path, const std::optional<std::string>& message) {
  return send_file(std::vector<std::string>{file_path}, message);
}

bool ChatWindow::send_file(const std::vector<std::string>& file_paths, const std::optional<std::string>& message) {
  logger().info("发送文件: " + paths_text(file_paths));
  // Checked before the input is emptied: a send that cannot go through
  // must not cost the user the draft in it.
  const std::optional<std::string> caption = sendable_file_message(message);
  if (!sendable(file_paths)) return false;
  const uia::Element input = _prepare_chat_input_for_paste();
  if (!input) return false;
  try {
    if (!set_files_to_clipboard(file_paths)) {
      logger().error("复制文件路径到剪贴板失败");
      return false;
    }
  } catch (const std::invalid_argument& e) {
    logger().error(e.what());
    return false;
  }
  sleep(kBeforePaste);
  _send_ctrl_hotkey(VK_V);
  sleep(kAfterPaste);

  if (caption && !paste_text_into_focused_input(*caption, "写入文件消息到剪贴板失败")) return false;
  input.send_keys("{Enter}");
  sleep(kAfterEnter);
  logger().info("文件已发送");
  _minimize_window();
  return true;
}

bool ChatWindow::send_file_to(const std::string& target, const std::vector<std::string>& file_paths,
                              const std::string& target_type, const std::optional<std::string>& message) {
  // Nothing is opened for a send that cannot go through.
  sendable_file_message(message);
  if (!sendable(file_paths)) return false;
  if (!open_chat(target, target_type)) return false;
  return send_file(file_paths, message);
}

bool ChatWindow::send_file_to(const std::string& target, const std::string& file_path,
                              const std::string& target_type, const std::optional<std::string>& message) {
  return send_file_to(target, std::vector<std::string>{file_path}, target_type, message);
}

}  // namespace vexel
