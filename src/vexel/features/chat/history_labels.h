#pragma once
// The date labels WeChat shows between messages and how a history range
// judges them. WeChat writes today's label as a bare time, other days as a
// weekday, "昨天", a month and day, a slash date or a year; the range test
// works on a short normalised prefix of the label.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vexel {

using CalendarDate = std::chrono::year_month_day;

// Which labels a history read keeps and which it passes over.
struct ChatHistoryRange {
  // Normalised label prefixes inside the range; absent: every label is.
  std::optional<std::set<std::string>> in_range_prefixes;
  // Prefixes newer than the range: their items are skipped, reading goes on.
  std::set<std::string> too_new_prefixes;
};

enum class HistoryLabelState { in_range, too_new, too_old };

// "today", "yesterday", "week" or "all"; any other text reads as "today".
ChatHistoryRange _get_chat_history_range(std::string_view since);

// Whether an item's Name is a date label: it begins with 今天, 昨天, a
// weekday (星期一 .. 星期日), a month and day (1月5日), a slash date (1/5), a
// four-digit year and 年, or a time (9:05).
bool is_history_date_label(std::string_view name);

// The days "week" covers: today and the six before it.
inline constexpr int LAST_WEEK_DAYS = 7;

// A leading time becomes "今天"; a leading month and day (of the current
// year, or of the last when that date is still to come) becomes "今天",
// "昨天" or, within the last LAST_WEEK_DAYS days, that date's weekday name;
// an older or impossible date and every other label stay as they are.
std::string _normalize_history_timestamp(std::string_view label, CalendarDate today, CalendarDate yesterday);

// An empty label and a range without in-range prefixes are in range;
// otherwise the normalised label is too new, in range or too old by prefix.
HistoryLabelState _get_history_timestamp_state(std::string_view label, const ChatHistoryRange& range,
                                               CalendarDate today, CalendarDate yesterday);

// The local date of a moment (seconds since the epoch).
CalendarDate local_date(double wall_seconds);

}  // namespace vexel
