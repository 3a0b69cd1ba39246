#pragma once
// Events the control plane refused for good (a 4xx that asking again would
// not change). A monitor that reports an event on every scan while it
// lasts logs such a refusal once and then stops posting that event key.
// Kept for the worker's life only: the stored tracking maps keep their
// shape, so a restarted worker asks once more. Holds the latest
// MAX_REJECTED_EVENTS keys; an older one forgotten is only asked again.
#include <cstddef>
#include <deque>
#include <set>
#include <string>

namespace agent {

class RejectedEvents {
 public:
  static constexpr std::size_t MAX_REJECTED_EVENTS = 1000;

  bool contains(const std::string& event_key) const { return keys_.count(event_key) > 0; }
  void add(const std::string& event_key) {
    if (!keys_.insert(event_key).second) return;
    order_.push_back(event_key);
    if (order_.size() > MAX_REJECTED_EVENTS) {
      keys_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  std::set<std::string> keys_;
  std::deque<std::string> order_;
};

}  // namespace agent
