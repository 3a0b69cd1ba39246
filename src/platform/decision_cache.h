#pragma once
// Remembers a costly decision per key for a while, on the installed clock:
// the proxy for a server, say, whose working out may fetch and run an
// auto-config script (seconds each time, up to a minute for a dead host),
// which a heartbeat every few seconds must not pay again and again. Safe to
// use from several threads; a decision is made under the lock, so threads
// asking for the same key at once wait for one decision.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"

namespace platform {

template <typename Value>
class DecisionCache {
 public:
  explicit DecisionCache(double keep_seconds) : keep_seconds_(keep_seconds) {}

  // The value decided for `key` less than `keep_seconds` ago, else a fresh
  // `decide()`, remembered. A decision that throws is not remembered.
  Value get(const std::string& key, const std::function<Value()>& decide) {
    std::lock_guard lock(mutex_);
    const double now = clock().monotonic();
    auto found = decisions_.find(key);
    if (found != decisions_.end() && now - found->second.made_at < keep_seconds_) return found->second.value;
    Value value = decide();
    decisions_[key] = Decision{value, clock().monotonic()};
    return value;
  }

 private:
  struct Decision {
    Value value;
    double made_at;
  };
  double keep_seconds_;
  std::mutex mutex_;
  std::map<std::string, Decision> decisions_;
};

}  // namespace platform
