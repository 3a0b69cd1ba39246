// Focusing, emptying, pasting into and sending from an input box. Static,
// so the group listener can use them on a chat's own window as well.
#include <exception>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_input.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/settings.h"
#include "vexel/utils/clipboard.h"

namespace vexel {
namespace {

const Logger& page_logger() { return get_logger("vexel.features.chat.chat_window"); }
const Logger& pick(const Logger* logger) { return logger ? *logger : page_logger(); }

void sleep(double seconds) { platform::clock().sleep(seconds); }

constexpr double kHotkeyStepSeconds = 0.05;
constexpr double kAfterFocusSeconds = 0.2;
constexpr double kClearStepSeconds = 0.1;
constexpr double kAfterEnterSeconds = 0.3;

}  // namespace

void ChatWindow::_send_ctrl_hotkey_static(std::uint8_t key) {
  // Raw keys go to whatever window is in front: only WeChat may be.
  uia::press_key_combo(platform::vk::kControl, key, kHotkeyStepSeconds);
}

uia::Element ChatWindow::prepare_input_for_paste(const uia::Element& edit, const Logger* logger) {
  const Logger& log = pick(logger);
  if (!edit) {
    log.error("未找到聊天输入框");
    return {};
  }
  try {
    // The paste goes to whatever has the keyboard focus, so an input that
    // cannot take it, or keeps a draft, is no place to paste into.
    try {
      edit.click(false);
    } catch (const std::exception&) {
      try {
        edit.set_focus();
      } catch (const std::exception& e) {
        log.error(std::string("聊天输入框无法获得焦点: ") + e.what());
        return {};
      }
    }
    sleep(kAfterFocusSeconds);
    try {
      edit.send_keys("{Ctrl}a");
      sleep(kClearStepSeconds);
      edit.send_keys("{Delete}");
      sleep(kClearStepSeconds);
    } catch (const std::exception& e) {
      log.error(std::string("清空聊天输入框失败: ") + e.what());
      return {};
    }
    return edit;
  } catch (const std::exception& e) {
    log.error(std::string("准备聊天输入框失败: ") + e.what());
    return {};
  }
}

bool ChatWindow::paste_text_into_focused_input(const std::string& text, const std::string& log_error,
                                               const Logger* logger) {
  if (!set_text_to_clipboard(text)) {
    pick(logger).error(log_error);
    return false;
  }
  try {
    _send_ctrl_hotkey_static(VK_V);
  } catch (const std::exception& e) {
    // Withheld (WeChat lost the foreground) or refused: nothing was pasted.
    pick(logger).error(std::string("粘贴到输入框失败: ") + e.what());
    return false;
  }
  sleep(OPERATION_INTERVAL);
  return true;
}

bool ChatWindow::send_text_via_input(const uia::Element& edit, const std::string& text,
                                     const std::string& clipboard_error, const std::string& send_error,
                                     const Logger* logger) {
  const Logger& log = pick(logger);
  const uia::Element input = prepare_input_for_paste(edit, logger);
  if (!input) return false;
  if (!paste_text_into_focused_input(text, clipboard_error, logger)) return false;
  try {
    input.send_keys("{Enter}");
  } catch (const std::exception& enter_error) {
    log.debug(std::string("回车发送失败，改用 Ctrl+Enter: ") + enter_error.what());
    try {
      input.send_keys("{Ctrl}{Enter}");
    } catch (const std::exception& e) {
      log.error(send_error + ": " + e.what());
      return false;
    }
  }
  sleep(kAfterEnterSeconds);
  return true;
}

uia::Element ChatWindow::_prepare_chat_input_for_paste() { return prepare_input_for_paste(_get_chat_input()); }

bool ChatWindow::_paste_text_into_chat_input(const std::string& text) { return paste_text_into_focused_input(text); }

}  // namespace vexel
