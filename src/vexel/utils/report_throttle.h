#pragma once
// Lets a report that keeps coming back through once per interval (on the
// platform clock) and counts the repeats held back in between, so that a
// fault that lasts (a closed window polled three times a second) is said
// once a minute, not three times a second. Safe to use from any thread.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vexel {

class ReportThrottle {
 public:
  static constexpr double DEFAULT_INTERVAL_SECONDS = 60.0;

  explicit ReportThrottle(double interval_seconds = DEFAULT_INTERVAL_SECONDS) : interval_(interval_seconds) {}

  // Absent while `key` is held back; otherwise the number of repeats held
  // back since it was last let through (0 the first time).
  std::optional<long long> pass(const std::string& key);

  // `message`, with the repeats held back before it when there were any.
  static std::string with_repeats(const std::string& message, long long repeats);

 private:
  struct Seen {
    double at = 0;
    long long held_back = 0;
  };
  double interval_;
  std::mutex mutex_;
  std::map<std::string, Seen> seen_;
};

}  // namespace vexel
