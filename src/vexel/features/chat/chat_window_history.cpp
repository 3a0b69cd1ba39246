// Reading a chat's history: open the chat, scroll its message list to the
// newest end, then page upward until a too-old date label, the safety
// limit or the top of the conversation, and hand the pages to the
// collector, which judges each item by the date label above it.
#include <exception>
#include <optional>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia_input.h"
#include "vexel/core/landmarks.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/features/chat/history_collector.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.features.chat.chat_window"); }

void sleep(double seconds) { platform::clock().sleep(seconds); }

constexpr std::string_view kMessageListId = landmarks::MESSAGE_LIST.value();
constexpr double kMessageListLimit = 2.0;
constexpr std::string_view kLabelOrNoticeClass = landmarks::TIME_OR_NOTICE.value();
constexpr std::string_view kTextClass = landmarks::TEXT_MESSAGE.value();
constexpr std::string_view kBubbleClass = landmarks::BUBBLE_MESSAGE.value();

// One notch of the wheel is 120; three notches a step.
constexpr int kWheelStep = 360;
constexpr int kStepsPerScroll = 5;
constexpr double kDownStepDelay = 0.05;
constexpr double kDownSettle = 0.4;
constexpr double kUpStepDelay = 0.1;
constexpr double kUpSettle = 0.8;
constexpr int kUnchangedReadsAtBottom = 3;
// A busy chat keeps changing its last item: give up on a still end then.
constexpr int kMostScrollsToBottom = 20;
constexpr int kUnchangedPagesAtTop = 5;

constexpr double kAfterOpen = 1.0;
constexpr double kAfterFocus = 0.3;
constexpr double kAtBottom = 0.3;

std::string last_child_name(const uia::Element& list) {
  try {
    const auto children = list.children(uia::kName);
    return children.empty() ? "" : children.back().name();
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

uia::Element ChatWindow::_get_chat_message_list() {
  try {
    uia::Conditions conditions;
    conditions.control_type = uia::ControlType::List;
    conditions.automation_id = std::string(kMessageListId);
    uia::Locator locator(root(), std::move(conditions));
    return locator.find(kMessageListLimit);
  } catch (const std::exception&) {
    return {};
  }
}

platform::Point ChatWindow::_get_message_list_center(const uia::Element& list) {
  return list.bounding_rectangle().center();
}

std::vector<VisibleChatItem> ChatWindow::_read_visible_chat_items(const uia::Element& list) {
  std::vector<VisibleChatItem> items;
  try {
    for (const auto& child : list.children(uia::kClassName | uia::kName)) {
      const std::string cls = child.class_name();
      std::string kind;
      if (cls == kLabelOrNoticeClass) {
        kind = is_history_date_label(child.name()) ? "time" : "system";
      } else if (cls == kTextClass) {
        kind = "text";
      } else if (cls == kBubbleClass) {
        kind = "link";
      } else {
        continue;
      }
      items.push_back({kind, child.name()});
    }
  } catch (const std::exception&) {
    // A page that cannot be read whole counts as empty.
    return {};
  }
  return items;
}

void ChatWindow::_scroll_message_list(int x, int y, int delta, int steps, double step_delay, double settle) {
  platform::desktop().set_cursor_pos(x, y);
  uia::turn_wheel(delta, steps, step_delay);
  sleep(settle);
}

void ChatWindow::_scroll_message_list_to_bottom(const uia::Element& list, platform::Point center) {
  std::optional<std::string> previous;
  int unchanged = 0;
  int scrolls = 0;
  do {
    const std::string last = last_child_name(list);
    unchanged = previous == last ? unchanged + 1 : 0;
    previous = last;
    _scroll_message_list(center.x, center.y, -kWheelStep, kStepsPerScroll, kDownStepDelay, kDownSettle);
    ++scrolls;
  } while (unchanged < kUnchangedReadsAtBottom && scrolls < kMostScrollsToBottom);
  if (unchanged < kUnchangedReadsAtBottom)
    logger().warning("消息列表末尾仍在变化，停止滚动: " + std::to_string(scrolls) + " 次");
  sleep(kAtBottom);
}

std::vector<HistoryEntry> ChatWindow::get_chat_history(const std::string& target, const std::string& target_type,
                                                       const std::string& since, int max_count) {
  const CalendarDate today = local_date(platform::clock().wall());
  const CalendarDate yesterday{std::chrono::sys_days{today} - std::chrono::days{1}};
  HistoryCollector collector(_get_chat_history_range(since), today, yesterday);

  if (!open_chat(target, target_type)) {
    logger().error("无法打开聊天: " + target);
    return {};
  }
  sleep(kAfterOpen);
  const uia::Element list = _get_chat_message_list();
  if (!list) {
    logger().error("未找到 chat_message_list");
    return {};
  }
  const platform::Point center = _get_message_list_center(list);
  list.set_focus();
  sleep(kAfterFocus);
  _scroll_message_list_to_bottom(list, center);

  std::optional<std::string> previous_top;
  int stuck = 0;
  bool top_reached = false;
  std::string reason;
  while (true) {
    const std::vector<VisibleChatItem> page = _read_visible_chat_items(list);
    const std::string top = page.empty() ? "" : page.front().name;
    stuck = previous_top == top ? stuck + 1 : 0;
    previous_top = top;
    collector.add_page(page);
    const std::size_t count = collector.count();
    logger().debug("  scroll: total=" + std::to_string(count) + ", ts='" + collector.oldest_label() + "', top='" +
                   text::cut(top, 30) + "', stuck=" + std::to_string(stuck));

    if (const auto older = collector.older_label()) {
      reason = "hit older timestamp '" + *older + "' (since='" + since + "')";
      break;
    }
    if (static_cast<long long>(count) >= max_count) {
      reason = "hit max_count=" + std::to_string(max_count);
      break;
    }
    if (stuck >= kUnchangedPagesAtTop) {
      reason = "reached top (first visible item unchanged after 5 scrolls)";
      top_reached = true;
      break;
    }
    _scroll_message_list(center.x, center.y, kWheelStep, kStepsPerScroll, kUpStepDelay, kUpSettle);
  }

  std::vector<HistoryEntry> entries = collector.entries(top_reached);
  logger().info("get_chat_history: " + std::to_string(entries.size()) + " items from '" + target + "' (since='" +
                since + "', stop='" + reason + "')");
  return entries;
}

}  // namespace vexel
