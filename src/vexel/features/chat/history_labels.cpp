#include "vexel/features/chat/history_labels.h"

#include <array>
#include <cmath>
#include <ctime>

#include "common/local_time.h"
#include "common/text.h"

namespace vexel {
namespace {

constexpr std::string_view kToday = "今天";
constexpr std::string_view kYesterday = "昨天";
// Indexed by std::chrono::weekday::c_encoding() (Sunday is 0).
constexpr std::array<std::string_view, 7> kWeekdays = {"星期日", "星期一", "星期二", "星期三",
                                                       "星期四", "星期五", "星期六"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `min`..`max` ASCII digits at `at`; the digits' value, or absent.
std::optional<int> digits(std::string_view s, std::size_t& at, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  int value = 0;
  while (n < max && at + n < s.size() && is_digit(s[at + n])) {
    value = value * 10 + (s[at + n] - '0');
    ++n;
  }
  if (n < min) return std::nullopt;
  at += n;
  return value;
}

bool literal(std::string_view s, std::size_t& at, std::string_view word) {
  if (s.substr(at, word.size()) != word) return false;
  at += word.size();
  return true;
}

// One or two digits, then `separator`, then `after_min`..`after_max` digits.
bool number_pair(std::string_view s, std::string_view separator, std::size_t after_min, std::size_t after_max) {
  std::size_t at = 0;
  return digits(s, at, 1, 2) && literal(s, at, separator) && digits(s, at, after_min, after_max);
}

bool begins_with_time(std::string_view s) { return number_pair(s, ":", 2, 2); }

// The month and day of a leading "M月D日".
std::optional<std::pair<int, int>> leading_month_day(std::string_view s) {
  std::size_t at = 0;
  const auto month = digits(s, at, 1, 2);
  if (!month || !literal(s, at, "月")) return std::nullopt;
  const auto day = digits(s, at, 1, 2);
  if (!day || !literal(s, at, "日")) return std::nullopt;
  return std::make_pair(*month, *day);
}

bool begins_with_year(std::string_view s) {
  std::size_t at = 0;
  return digits(s, at, 4, 4) && literal(s, at, "年");
}

bool begins_with_any(std::string_view label, const std::set<std::string>& prefixes) {
  for (const auto& prefix : prefixes) {
    if (text::starts_with(label, prefix)) return true;
  }
  return false;
}

}  // namespace

ChatHistoryRange _get_chat_history_range(std::string_view since) {
  if (since == "yesterday") return {std::set<std::string>{std::string(kYesterday)}, {std::string(kToday)}};
  if (since == "week") {
    std::set<std::string> prefixes{std::string(kToday), std::string(kYesterday)};
    for (auto day : kWeekdays) prefixes.emplace(day);
    return {std::move(prefixes), {}};
  }
  if (since == "all") return {std::nullopt, {}};
  return {std::set<std::string>{std::string(kToday)}, {}};
}

bool is_history_date_label(std::string_view name) {
  if (text::starts_with(name, kToday) || text::starts_with(name, kYesterday)) return true;
  if (text::starts_with(name, "星期")) {
    const std::string_view rest = name.substr(std::string_view("星期").size());
    for (std::string_view day : {"一", "二", "三", "四", "五", "六", "日"}) {
      if (text::starts_with(rest, day)) return true;
    }
  }
  return leading_month_day(name) || number_pair(name, "/", 1, 2) || begins_with_year(name) || begins_with_time(name);
}

std::string _normalize_history_timestamp(std::string_view label, CalendarDate today, CalendarDate yesterday) {
  using namespace std::chrono;
  if (begins_with_time(label)) return std::string(kToday);
  if (const auto month_day = leading_month_day(label)) {
    const month m{static_cast<unsigned>(month_day->first)};
    const day d{static_cast<unsigned>(month_day->second)};
    CalendarDate date{today.year(), m, d};
    // A date after today is last year's (a December label read in January).
    if (date.ok() && sys_days{date} > sys_days{today}) date = CalendarDate{today.year() - years{1}, m, d};
    if (!date.ok()) return std::string(label);
    if (date == today) return std::string(kToday);
    if (date == yesterday) return std::string(kYesterday);
    // Only a date of the last seven days is named by its weekday (as
    // WeChat names them); an older one is nobody's "星期三".
    if (sys_days{date} < sys_days{today} - days{LAST_WEEK_DAYS - 1}) return std::string(label);
    return std::string(kWeekdays[weekday{sys_days{date}}.c_encoding()]);
  }
  return std::string(label);
}

HistoryLabelState _get_history_timestamp_state(std::string_view label, const ChatHistoryRange& range,
                                               CalendarDate today, CalendarDate yesterday) {
  if (label.empty() || !range.in_range_prefixes) return HistoryLabelState::in_range;
  const std::string normalised = _normalize_history_timestamp(label, today, yesterday);
  if (begins_with_any(normalised, range.too_new_prefixes)) return HistoryLabelState::too_new;
  if (begins_with_any(normalised, *range.in_range_prefixes)) return HistoryLabelState::in_range;
  return HistoryLabelState::too_old;
}

CalendarDate local_date(double wall_seconds) {
  using namespace std::chrono;
  const std::tm local = calendar::local_tm(static_cast<std::time_t>(std::floor(wall_seconds)));
  return CalendarDate{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                      day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace vexel
