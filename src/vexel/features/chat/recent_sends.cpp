#include "vexel/features/chat/recent_sends.h"

#include <iterator>

namespace vexel {

bool RecentSends::was_sent_recently(const std::string& key, double now) const {
  const auto it = sent_at_.find(key);
  return it != sent_at_.end() && now - it->second <= window_seconds_;
}

void RecentSends::remember(const std::string& key, double now) {
  std::erase_if(sent_at_, [&](const auto& entry) { return now - entry.second > window_seconds_; });
  sent_at_[key] = now;
}

}  // namespace vexel
