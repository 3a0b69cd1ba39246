// The chat page's search box, popup and opening of a chat.
#include <cstdio>
#include <exception>

#include "common/random.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_keys.h"
#include "vexel/core/errors.h"
#include "vexel/features/chat/chat_lookups.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/features/chat/opened_chat_check.h"
#include "vexel/features/chat/search_box.h"
#include "vexel/settings.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.features.chat.chat_window"); }

void sleep(double seconds) { platform::clock().sleep(seconds); }

// Centre click, else keyboard focus, else carry on regardless.
void focus_by_click(const uia::Element& element) {
  try {
    element.click(false);
    return;
  } catch (const std::exception&) {
  }
  try {
    element.set_focus();
  } catch (const std::exception&) {
  }
}

// Keys for the window as a whole, whose failure changes nothing for the
// caller. A client without SetFocus would focus the root by a click at its
// centre, where a message or a link may lie: there the keys go to whatever
// has the focus (the search box, just clicked).
void try_window_keys(const uia::Element& root, std::string_view keys) {
  try {
    root.set_focus_if_supported();
    uia::type_strokes(uia::parse_keys(keys), uia::Element::kKeyInterval, root.process_id());
    sleep(uia::Element::kActionWait);
  } catch (const std::exception&) {
  }
}

std::string two_decimals(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string new_uuid4() {
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(randomness::uniform_int(0, 255));
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

ChatWindow::ChatWindow(WeChatWindow& window)
    : BasePage(window), run_id_(new_uuid4()), _recent_send_records(SEND_DEDUP_WINDOW_SECONDS) {}

double ChatWindow::_sleep_with_jitter(double minimum, double maximum) {
  const double delay = randomness::uniform(minimum, maximum);
  sleep(delay);
  return delay;
}

// --- Search box ---

uia::Element ChatWindow::_get_search_edit(int retries) {
  if (retries < 0) retries = SEARCH_RETRY_COUNT;
  for (int attempt = 1; attempt <= retries; ++attempt) {
    const uia::Element top = root();
    const SearchEditChoice choice = choose_search_edit(top);
    if (choice.edit) {
      if (choice.score) logger().debug("选择得分为 " + std::to_string(*choice.score) + " 的搜索框");
      return choice.edit;
    }
    if (attempt < retries) {
      // Close whatever covers the box and ask WeChat to show it again.
      try_window_keys(top, "{Esc}");
      sleep(0.2);
      try_window_keys(top, "{Esc}");
      sleep(0.2);
      try_window_keys(top, "{Ctrl}f");
      sleep(0.5);
      window().activate();
      sleep(0.5);
      logger().debug("未找到搜索框，重试中 (" + std::to_string(attempt) + "/" + std::to_string(retries) + ")");
    }
  }
  logger().warning("未找到搜索框");
  return {};
}

bool ChatWindow::_input_search(const std::string& keyword) {
  const uia::Element edit = _get_search_edit(SEARCH_RETRY_COUNT);
  if (!edit) {
    logger().error("未找到搜索框");
    return false;
  }
  try {
    focus_by_click(edit);
    try_window_keys(root(), "{Ctrl}f");
    sleep(0.3);
    sleep(0.3);
    try {
      edit.send_keys("{Ctrl}a");
      sleep(0.1);
      edit.send_keys("{Delete}");
      sleep(0.1);
    } catch (const std::exception&) {
      edit.send_keys("{Ctrl}a");
      sleep(0.1);
    }
    try {
      edit.send_keys(uia::literal_keys(keyword));
    } catch (const std::exception& e) {
      logger().error(std::string("向搜索框发送按键失败: ") + e.what());
      return false;
    }
    // WeChat fills the popup as it searches.
    sleep(1.0);
    return true;
  } catch (const std::exception& e) {
    logger().error(std::string("输入搜索关键词失败: ") + e.what());
    return false;
  }
}

void ChatWindow::_clear_search() {
  if (const uia::Element edit = _get_search_edit()) edit.send_keys("{Esc}");
}

// --- Popup ---

uia::Element ChatWindow::_get_search_popup() { return find_search_popup(root()); }

SearchResults ChatWindow::_parse_search_results(const std::vector<uia::Element>& items) const {
  return vexel::_parse_search_results(items);
}

const SearchResult* ChatWindow::_find_target_result(const SearchResults& results, std::string_view target,
                                                    std::string_view target_type) const {
  return vexel::_find_target_result(results, target, target_type);
}

SearchResults ChatWindow::search(const std::string& keyword) { return run_search(keyword).value_or(SearchResults{}); }

std::optional<SearchResults> ChatWindow::run_search(const std::string& keyword) {
  logger().info("搜索: " + keyword);
  if (!_input_search(keyword)) return std::nullopt;
  const uia::Element popup = _get_search_popup();
  if (!popup) {
    logger().warning("未找到搜索弹出面板");
    return std::nullopt;
  }
  const uia::Element list = find_search_result_list(popup);
  if (!list) {
    logger().warning("未找到搜索列表");
    return std::nullopt;
  }
  std::vector<uia::Element> items;
  try {
    items = list.children(uia::kName | uia::kClassName | uia::kAutomationId);
  } catch (const std::exception& e) {
    logger().warning(std::string("获取搜索列表子控件失败: ") + e.what());
    return std::nullopt;
  }
  SearchResults results = _parse_search_results(items);
  _last_search_results = results;
  for (const auto& [heading, rows] : results) {
    logger().debug("搜索分组 " + heading + ": " + std::to_string(rows.size()) + " 个结果");
  }
  return results;
}

// --- Opening a chat ---

void ChatWindow::restore_if_minimised() {
  // A minimised window takes no clicks: the click on the result row would
  // be lost and the chat open before would take the text. Sends minimise
  // WeChat when they succeed, so the next send on this page meets it so.
  try {
    if (platform::desktop().is_iconic(window().hwnd())) window().activate();
  } catch (const std::exception&) {
  }
}

bool ChatWindow::_open_chat_once(const std::string& target, const std::string& target_type) {
  logger().info("正在打开聊天: " + target + " (类型: " + target_type + ")");
  restore_if_minimised();
  const std::optional<SearchResults> results = run_search(target);
  if (!results) {
    // A stale window, not a missing target: the attempt is retried.
    logger().error("搜索未能执行: " + target);
    return false;
  }
  const SearchResult* row = _find_target_result(*results, target, target_type);
  if (!row) {
    _clear_search();
    const std::string_view heading = target_type == TARGET_GROUP ? GROUP_CHATS : GROUP_CONTACTS;
    throw TargetNotFoundError("'" + target + "' not found in '" + std::string(heading) + "' group");
  }

  const OpenedChatCheck check(root(), target, *row);
  bool clicked = false;
  std::string last_error;
  const std::function<void()> clicks[] = {
      [&] { row->ctrl.click(true); },
      [&] { row->ctrl.click(false); },
      [&] { row->ctrl.double_click(); },
  };
  for (const auto& click : clicks) {
    try {
      click();
      clicked = true;
      break;
    } catch (const std::exception& e) {
      last_error = e.what();
    }
  }
  if (!clicked) {
    logger().error("所有点击方式均失败: " + last_error);
    return false;
  }

  sleep(0.8);
  if (const auto failure = check.failure(root())) {
    logger().error("点击搜索结果后未确认打开目标聊天: " + target + " (" + *failure + ")");
    return false;
  }
  if (!_get_chat_input()) {
    logger().error("打开聊天后未找到输入框");
    return false;
  }
  logger().info("聊天已打开: " + target);
  return true;
}

bool ChatWindow::open_chat(const std::string& target, const std::string& target_type,
                           bool raise_on_target_not_found) {
  for (int attempt = 1; attempt <= SEARCH_RETRY_COUNT; ++attempt) {
    try {
      if (_open_chat_once(target, target_type)) return true;
    } catch (const TargetNotFoundError&) {
      if (raise_on_target_not_found) throw;
      logger().error("未找到目标聊天: '" + target + "'");
      return false;
    }
    if (attempt < SEARCH_RETRY_COUNT) {
      _clear_search();
      window().activate();
      const double delay = _sleep_with_jitter(SEARCH_RETRY_DELAY_MIN, SEARCH_RETRY_DELAY_MAX);
      logger().debug("打开聊天重试已计划: '" + target + "' (" + std::to_string(attempt) + "/" +
                     std::to_string(SEARCH_RETRY_COUNT) + ", 等待 " + two_decimals(delay) + "秒)");
    }
  }
  logger().error("重试后仍无法打开聊天: " + target);
  _clear_search();
  return false;
}

// --- Chat input ---

uia::Element ChatWindow::_get_chat_input() { return find_chat_input(root()); }

}  // namespace vexel
