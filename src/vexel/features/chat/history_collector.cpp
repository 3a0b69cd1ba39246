#include "vexel/features/chat/history_collector.h"

#include <algorithm>
#include <utility>

namespace vexel {
namespace {

constexpr const char* kTimeItem = "time";

bool is_time(const VisibleChatItem& item) { return item.kind == kTimeItem; }

// The longest k such that the last k items of `page` equal the first k of `run`.
std::size_t overlap(const std::vector<VisibleChatItem>& page, const std::vector<VisibleChatItem>& run) {
  for (std::size_t k = std::min(page.size(), run.size()); k > 0; --k) {
    if (std::equal(page.end() - static_cast<std::ptrdiff_t>(k), page.end(), run.begin())) return k;
  }
  return 0;
}

}  // namespace

HistoryCollector::HistoryCollector(ChatHistoryRange range, CalendarDate today, CalendarDate yesterday)
    : range_(std::move(range)), today_(today), yesterday_(yesterday) {}

void HistoryCollector::add_page(const std::vector<VisibleChatItem>& page) {
  const std::size_t shared = overlap(page, run_);
  run_.insert(run_.begin(), page.begin(), page.end() - static_cast<std::ptrdiff_t>(shared));
}

HistoryLabelState HistoryCollector::state_of(const std::string& label) const {
  return _get_history_timestamp_state(label, range_, today_, yesterday_);
}

std::optional<std::string> HistoryCollector::older_label() const {
  for (auto it = run_.rbegin(); it != run_.rend(); ++it) {
    if (is_time(*it) && state_of(it->name) == HistoryLabelState::too_old) return it->name;
  }
  return std::nullopt;
}

std::string HistoryCollector::oldest_label() const {
  for (const auto& item : run_) {
    if (is_time(item)) return item.name;
  }
  return "";
}

std::size_t HistoryCollector::count() const { return entries(true).size(); }

std::vector<HistoryEntry> HistoryCollector::entries(bool top_reached) const {
  // Collection starts below the newest too-old label.
  std::size_t start = 0;
  for (std::size_t i = run_.size(); i > 0; --i) {
    if (is_time(run_[i - 1]) && state_of(run_[i - 1].name) == HistoryLabelState::too_old) {
      start = i;
      break;
    }
  }
  // The label above the first item collected: the too-old one that ends
  // collection, none known yet, or none at all at the top.
  std::optional<std::string> label;
  if (start > 0) {
    label = run_[start - 1].name;
  } else if (top_reached || !range_.in_range_prefixes) {
    label = "";
  }

  // Each place in the run is one item: two equal texts under one label
  // are two messages.
  std::vector<HistoryEntry> out;
  for (std::size_t i = start; i < run_.size(); ++i) {
    const VisibleChatItem& item = run_[i];
    if (is_time(item)) {
      label = item.name;
      continue;
    }
    if (!label || state_of(*label) != HistoryLabelState::in_range) continue;
    out.push_back({item.kind, item.name, *label});
  }
  return out;
}

}  // namespace vexel
