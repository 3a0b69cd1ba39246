#pragma once
// The one stop signal of a component's threads.
#include <atomic>

namespace vexel {

class StopEvent {
 public:
  void set() { set_.store(true); }
  void clear() { set_.store(false); }
  bool is_set() const { return set_.load(); }
  // The flag itself, for a wait below the library (an HTTP exchange) that
  // should end early once the event is set.
  const std::atomic<bool>& flag() const { return set_; }

 private:
  std::atomic<bool> set_{false};
};

}  // namespace vexel
