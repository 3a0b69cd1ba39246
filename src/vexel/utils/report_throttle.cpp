/*
 * Keeps, per key and under one mutex, when a report last passed and how many were held back since.
 */
#include "vexel/utils/report_throttle.h"

#include "platform/clock.h"
#include "platform/platform.h"

namespace vexel {

std::optional<long long> ReportThrottle::pass(const std::string& key) {
  const double now = platform::clock().monotonic();
  std::lock_guard lock(mutex_);
  auto [it, first] = seen_.try_emplace(key);
  Seen& seen = it->second;
  // At 60 seconds, calls at 0, 20, 40 and 60 return 0, nothing, nothing and 2.
  if (!first && now - seen.at < interval_) {
    ++seen.held_back;
    return std::nullopt;
  }
  const long long repeats = seen.held_back;
  seen = {now, 0};
  return repeats;
}

std::string ReportThrottle::with_repeats(const std::string& message, long long repeats) {
  if (repeats <= 0) return message;
  return message + " (此前又发生 " + std::to_string(repeats) + " 次)";
}

}  // namespace vexel
