// Date labels of a chat's message list: which Names are labels, how a
// label is normalised around today, and how each history range judges it.
#include <gtest/gtest.h>

#include <set>

#include "vexel/features/chat/history_labels.h"

namespace {

using namespace std::chrono;
using vexel::CalendarDate;
using vexel::HistoryLabelState;
using Prefixes = std::set<std::string>;

// A Friday.
constexpr CalendarDate kToday{year{2027}, January, day{15}};
constexpr CalendarDate kYesterday{year{2027}, January, day{14}};

TEST(HistoryLabels, RangesBySince) {
  const Prefixes week{"今天", "昨天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
  struct Case {
    const char* since;
    std::optional<Prefixes> in_range;
    Prefixes too_new;
  };
  const Case cases[] = {
      {"today", Prefixes{"今天"}, {}},       {"yesterday", Prefixes{"昨天"}, {"今天"}},
      {"week", week, {}},                    {"all", std::nullopt, {}},
      {"Today", Prefixes{"今天"}, {}},       {"", Prefixes{"今天"}, {}},
  };
  for (const auto& c : cases) {
    const auto range = vexel::_get_chat_history_range(c.since);
    EXPECT_EQ(range.in_range_prefixes, c.in_range) << c.since;
    EXPECT_EQ(range.too_new_prefixes, c.too_new) << c.since;
  }
}

TEST(HistoryLabels, WhichNamesAreDateLabels) {
  const std::pair<const char*, bool> cases[] = {
      {"今天 10:00", true},  {"昨天", true},         {"星期日 18:20", true}, {"星期天", false},
      {"12月3日 9:00", true}, {"123月3日", false},    {"1/5 10:00", true},    {"1/", false},
      {"2026年12月30日", true}, {"202年", false},      {"9:05", true},         {"9:5", false},
      {"", false},           {"以下为新消息", false}, {"你已添加了Tom，现在可以开始聊天了。", false},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(vexel::is_history_date_label(name), label) << name;
}

TEST(HistoryLabels, NormalisationAroundToday) {
  const std::pair<const char*, const char*> cases[] = {
      {"9:05", "今天"},
      {"23:59 以后", "今天"},
      {"1月15日 08:00", "今天"},
      {"1月14日", "昨天"},
      {"1月11日 10:00", "星期一"},
      {"1月9日", "星期六"},     // six days ago: still this week
      {"1月8日", "1月8日"},     // a week ago: no weekday of this week
      {"12月3日", "12月3日"},
      {"3月3日", "3月3日"},     // still to come this year: last year's, long ago
      {"2月30日", "2月30日"},
      {"13月1日", "13月1日"},
      {"昨天 18:00", "昨天 18:00"},
      {"1/14 10:00", "1/14 10:00"},
      {"2026年12月30日", "2026年12月30日"},
  };
  for (const auto& [label, normalised] : cases) {
    EXPECT_EQ(vexel::_normalize_history_timestamp(label, kToday, kYesterday), normalised) << label;
  }
  // Early in January, last December's dates are days ago (a Saturday today).
  constexpr CalendarDate second{year{2027}, January, day{2}};
  constexpr CalendarDate first{year{2027}, January, day{1}};
  EXPECT_EQ(vexel::_normalize_history_timestamp("1月1日", second, first), "昨天");
  EXPECT_EQ(vexel::_normalize_history_timestamp("12月30日 18:00", second, first), "星期三");
  EXPECT_EQ(vexel::_normalize_history_timestamp("12月27日", second, first), "星期日");
  EXPECT_EQ(vexel::_normalize_history_timestamp("12月26日", second, first), "12月26日");
}

TEST(HistoryLabels, StateOfALabelInEachRange) {
  using S = HistoryLabelState;
  struct Case {
    const char* since;
    const char* label;
    HistoryLabelState state;
  };
  const Case cases[] = {
      {"today", "10:30", S::in_range},          {"today", "1月15日", S::in_range},
      {"today", "昨天 23:50", S::too_old},       {"today", "", S::in_range},
      {"yesterday", "10:30", S::too_new},       {"yesterday", "今天 08:00", S::too_new},
      {"yesterday", "昨天 18:00", S::in_range}, {"yesterday", "1月14日", S::in_range},
      {"yesterday", "星期三 09:00", S::too_old}, {"yesterday", "2月30日", S::too_old},
      {"week", "星期一 09:00", S::in_range},     {"week", "1月9日", S::in_range},
      {"week", "1月8日", S::too_old},            {"week", "12月5日", S::too_old},
      {"week", "1/14 10:00", S::too_old},        {"week", "2026年12月30日", S::too_old},
      {"week", "2月30日", S::too_old},           {"all", "2月30日", S::in_range},
      {"all", "2019年1月1日", S::in_range},
  };
  for (const auto& c : cases) {
    const auto range = vexel::_get_chat_history_range(c.since);
    EXPECT_EQ(vexel::_get_history_timestamp_state(c.label, range, kToday, kYesterday), c.state)
        << c.since << " " << c.label;
  }
}

}  // namespace
