#pragma once
// The one stop signal of a component's threads.
#include <atomic>

namespace vexel {

class StopEvent {
 public:
  void set() { set_.store(true); }
  void clear() { set_.store(false); }
  bool is_set() const { return set_.load(); }

 private:
  std::atomic<bool> set_{false};
};

}  // namespace vexel
