#include "agent/monitors/tracking_retention.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/platform.h"

namespace agent {

namespace {
constexpr double SECONDS_PER_DAY = 86400.0;
}

long long tracking_day() { return static_cast<long long>(std::floor(platform::clock().wall() / SECONDS_PER_DAY)); }

Expiry expired_records(std::vector<UnseenRecord> unseen, long long today) {
  // Longest unseen first; the key keeps the order fixed among equals.
  std::sort(unseen.begin(), unseen.end(), [](const UnseenRecord& a, const UnseenRecord& b) {
    return a.unseen_since != b.unseen_since ? a.unseen_since < b.unseen_since : a.key < b.key;
  });
  Expiry expiry;
  for (std::size_t i = 0; i < unseen.size(); ++i) {
    const bool too_old = today - unseen[i].unseen_since > TRACKING_RETENTION_DAYS;
    const bool too_many = unseen.size() - i > TRACKING_MAX_UNSEEN;
    if (!too_old && !too_many) break;
    expiry.keys.push_back(unseen[i].key);
    expiry.highest_generation = std::max(expiry.highest_generation, unseen[i].generation);
  }
  return expiry;
}

}  // namespace agent
